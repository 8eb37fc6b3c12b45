/*
 * Decides at the end of a run whether its output files stay. Those who write for a run share one
 * RunOutputs, found through a registry, and when the last of them lets go its destructor commits
 * or rolls back. Until then an output is reserved under a temporary name and then placed, dropped
 * or released, while an append runs from guardAppend to endAppend. Before a target is changed, a
 * guard records its earlier state for the roll-back.
 */
#include "io/run_outputs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <system_error>
#include <utility>

#include "common/message.h"
#include "core/file_name_codec.h"
#include "core/main_ui.h"
#include "io/file_names.h"
#include "io/file_system.h"

namespace brisvane {
namespace {

namespace fs = std::filesystem;

// Keyed by the run's address. The pointers are weak, because a shared one would keep each
// RunOutputs alive and its destructor would not settle the run.
struct Registry {
    std::mutex mutex;
    std::map<const GlobalParameters*, std::weak_ptr<RunOutputs>> runs;
};

Registry& registry() {
    static Registry runs;
    return runs;
}

// The file that a local name leads to: a link is followed to the file that it names, which may not exist yet.
QString targetOf(const QString& name) {
    if (isHdfsName(name)) return name;
    fs::path path = encodeFileName(name);
    constexpr int kLongestChain = 40;
    // The bound ends a circle of links, which would otherwise be followed forever.
    for (int links = 0; links < kLongestChain; ++links) {
        std::error_code error;
        if (!fs::is_symlink(path, error)) break;
        const fs::path next = fs::read_symlink(path, error);
        if (error) break;
        // A relative link counts from the folder that holds it: /out/a pointing to b leads to
        // /out/b.
        path = next.is_absolute() ? next : path.parent_path() / next;
    }
    return decodeFileName(path.native());
}

std::optional<std::int64_t> sizeOf(const QString& target) {
    // For HDFS the 0 only says that the file exists. It is not used as a length to cut to, since
    // HDFS targets are not marked as appended.
    if (isHdfsName(target)) return fileExists(target) ? std::optional<std::int64_t>(0) : std::nullopt;
    struct stat status {};
    if (::stat(encodeFileName(target).c_str(), &status) != 0) return std::nullopt;
    return status.st_size;
}

// The new file gets the old one's permissions, and its owner where this process may give it.
void takePermissions(const QString& from, const QString& to) {
    struct stat status {};
    if (isHdfsName(to) || ::stat(encodeFileName(from).c_str(), &status) != 0) return;
    const std::string name = encodeFileName(to);
    // When the owner may not be changed, the group alone is tried; -1 leaves the owner as it is.
    // Failing at both does not stop the output.
    static_cast<void>(::chown(name.c_str(), status.st_uid, status.st_gid) == 0 ||
                      ::chown(name.c_str(), static_cast<uid_t>(-1), status.st_gid) == 0);
    // This comes after chown, which can clear the set-user-ID and set-group-ID bits.
    static_cast<void>(::chmod(name.c_str(), status.st_mode & 07777));
}

void warnCannot(const char* what, const QString& name) {
    MainUI::addLog(LogLevel::Warning, formatMessage("WARNING cannot %1 the file '%2'", what, name));
}

}  // namespace

// With `retries` at 2 there are up to three attempts, with a pause and a warning before the second
// and the third. With 0 the first failure is final.
Status moveWithRetries(const QString& from, const QString& to, const GlobalParameters* parameters, int retries) {
    const GlobalParameters neverStopped;
    const GlobalParameters& run = parameters ? *parameters : neverStopped;
    const auto shown = [](const QString& name) {
        return isHdfsName(name) ? decodeFileName(hdfsPath(name).toStdString()) : name;
    };
    while (failed(replaceFile(from, to))) {
        if (retries-- <= 0 || !run.pause(std::chrono::seconds(1))) return Status::Failed;
        MainUI::addLog(LogLevel::Warning,
                       formatMessage("\nWARNING failed attempt to rename file '%1' to '%2'", shown(from), shown(to)));
    }
    return Status::Ok;
}

std::shared_ptr<RunOutputs> RunOutputs::of(const GlobalParameters& run) {
    Registry& runs = registry();
    const std::scoped_lock lock(runs.mutex);
    std::weak_ptr<RunOutputs>& slot = runs.runs[&run];
    // A slot just created and one whose object has gone both give null here, and both get a new
    // RunOutputs.
    auto outputs = slot.lock();
    if (!outputs) {
        outputs = std::make_shared<RunOutputs>(Private{}, run);
        slot = outputs;
    }
    return outputs;
}

RunOutputs::~RunOutputs() {
    // Without shares the outputs belong to no hosted writer, and the run's state alone decides.
    const bool succeeded = shares_ > 0 ? succeeded_ == shares_ : !run_.hasFailed();
    // With shares, each must have left with success: 2 of 3 rolls back the outputs of all three.
    if (succeeded) {
        commit();
    } else {
        rollBack();
    }
    Registry& runs = registry();
    const std::scoped_lock lock(runs.mutex);
    // Another thread may have put a new RunOutputs for the same run into the slot by now; only an
    // expired slot is erased.
    if (const auto slot = runs.runs.find(&run_); slot != runs.runs.end() && slot->second.expired()) {
        runs.runs.erase(slot);
    }
}

void RunOutputs::Share::join(const GlobalParameters& run) {
    if (outputs_) return;
    outputs_ = of(run);
    ++outputs_->shares_;
}

void RunOutputs::Share::leave(bool succeeded) {
    if (!outputs_) return;
    // Counted before the reset, which may destroy the RunOutputs and so compare the counts.
    if (succeeded) ++outputs_->succeeded_;
    outputs_.reset();
}

std::optional<QString> RunOutputs::reserve(const QString& name, const QString& suffix) {
    if (name.isEmpty()) return std::nullopt;  // no file opens under that name
    const QString target = targetOf(name);
    // A special file is written directly. Getting the name itself back tells place and drop that
    // there is nothing to move or remove.
    if (isSpecialFile(target)) return name;
    if (failed(startWriting(name, target))) return std::nullopt;
    // Of a link, the temporary file lies beside the file that it names, so that it can be moved there.
    const QString written = insertBeforeHdfsOptions(target, suffix);
    // With outputs "a" and "a_TMP" and the suffix "_TMP", the second is refused in either order:
    // its target is already a temporary name, or its temporary name is already a target.
    if (temporaryNames_.contains(target) || finalNames_.contains(written) || temporaryNames_.contains(written)) {
        MainUI::addLog(LogLevel::Error,
                       formatMessage("ERROR the output file '%1' or its temporary file '%2' has the name of another "
                                     "file that the run writes",
                                     name, written));
        // Undoes startWriting; otherwise the target would stay claimed and later outputs to it
        // would be refused.
        beingWritten_.remove(target);
        return std::nullopt;
    }
    finalNames_.insert(target);
    temporaryNames_.insert(written);
    return written;
}

// The target stays in finalNames_, so that no later temporary name can fall on it.
void RunOutputs::release(const QString& name, const QString& written) {
    beingWritten_.remove(targetOf(name));
    temporaryNames_.remove(written);
}

void RunOutputs::drop(const QString& name, const QString& written) {
    release(name, written);
    // A file that was never created also fails to be removed, so the warning depends on its still
    // being there.
    if (written != name && failed(removeFile(written)) && fileExists(written)) warnCannot("remove", written);
}

Status RunOutputs::place(const QString& name, const QString& written, int retries) {
    const QString target = targetOf(name);
    beingWritten_.remove(target);
    temporaryNames_.remove(written);
    if (written == name) return Status::Ok;  // written where it stands
    if (isFolder(target)) {
        static_cast<void>(removeFile(written));
        return Status::Failed;
    }
    // Must come before the move, because a new guard measures the target as it stands now.
    Guard& guard = guardOf(target);
    const bool exists = fileExists(target);
    if (exists) takePermissions(target, written);
    // What an earlier output of the run put there is not kept: the run would put it back.
    if (!std::exchange(guard.replaced, true) && exists) {
        // If the run creates a file and later replaces it, `replaced` is already true the second
        // time and no copy is kept; a roll-back then removes the file.
        if (failed(keepAside(guard))) {
            warnCannot("keep a copy of", target);
            static_cast<void>(removeFile(written));
            return Status::Failed;
        }
    }
    if (failed(moveWithRetries(written, target, &run_, retries))) {
        static_cast<void>(removeFile(written));
        return Status::Failed;
    }
    return Status::Ok;
}

Status RunOutputs::guardAppend(const QString& name) {
    const QString target = targetOf(name);
    if (isSpecialFile(target)) return Status::Ok;
    if (failed(startWriting(name, target))) return Status::Failed;
    finalNames_.insert(target);
    // Marks the file to be cut back to its recorded size. The guard has to be taken before the
    // first byte is appended.
    if (!isHdfsName(target)) guardOf(target).appended = true;
    return Status::Ok;
}

void RunOutputs::endAppend(const QString& name) { beingWritten_.remove(targetOf(name)); }

// A file that one output writes, under its own or a temporary name, is no other output's until it is done.
Status RunOutputs::startWriting(const QString& name, const QString& target) {
    if (beingWritten_.contains(target)) {
        MainUI::addLog(LogLevel::Error,
                       formatMessage("ERROR two actions of the run write the file '%1' at the same time", name));
        return Status::Failed;
    }
    beingWritten_.insert(target);
    return Status::Ok;
}

bool RunOutputs::isBeingWritten(const GlobalParameters& run, const QString& name) {
    // If nobody holds the run's RunOutputs, one is made for this question and destroyed at once.
    // Having no guards, it changes no file.
    return of(run)->beingWritten_.contains(targetOf(name));
}

RunOutputs::Guard& RunOutputs::guardOf(const QString& target) {
    // Later outputs to a target get its first guard, so originalSize keeps the state from before
    // the run's first change.
    for (Guard& guard : guards_) {
        if (guard.target == target) return guard;
    }
    return guards_.emplace_back(Guard{
        .target = target, .originalSize = sizeOf(target), .aside = std::nullopt, .appended = false, .replaced = false});
}

QString RunOutputs::freeTemporaryName(const QString& base) const {
    QString name = base;
    // If the base name is taken, the numbers 2, 3 and so on are added until a name is neither used
    // by the run nor present on disk.
    for (int number = 2; temporaryNames_.contains(name) || finalNames_.contains(name) || fileExists(name); ++number) {
        name = base + QString::number(number);
    }
    return name;
}

// A second name for the old file, where the file system allows it, so that the name never stands empty.
Status RunOutputs::keepAside(Guard& guard) {
    const QString aside = freeTemporaryName(insertBeforeHdfsOptions(guard.target, "_TMP_OLD"));
    // A hard link leaves the target in place until the new file replaces it. On HDFS, or where
    // linking fails, the old file is moved away instead.
    const bool kept = isHdfsName(aside)
                          ? !failed(replaceFile(guard.target, aside))
                          : ::link(encodeFileName(guard.target).c_str(), encodeFileName(aside).c_str()) == 0 ||
                                !failed(replaceFile(guard.target, aside));
    if (!kept) return Status::Failed;
    guard.aside = aside;
    temporaryNames_.insert(aside);  // no output of the run may take it
    return Status::Ok;
}

void RunOutputs::commit() {
    // The new files already stand in place, so only the old copies are left to remove. Failing at
    // that gives a warning and leaves the output valid.
    for (const Guard& guard : guards_) {
        if (guard.aside && failed(removeFile(*guard.aside))) warnCannot("remove", *guard.aside);
    }
}

// The newest change first.
void RunOutputs::rollBack() {
    for (auto guard = guards_.rbegin(); guard != guards_.rend(); ++guard) {
        bool restored = true;
        // An old copy is put back over the target. Without one, a target that did not exist before
        // is removed.
        if (guard->aside) {
            restored = !failed(replaceFile(*guard->aside, guard->target));
        } else if (!guard->originalSize) {
            restored = !failed(removeFile(guard->target));
        }
        // An old copy may itself hold appended bytes. If a file of 100 bytes grew to 150 and was
        // then replaced, the copy put back above has 150 and is cut to 100 here.
        if (guard->appended && guard->originalSize && sizeOf(guard->target) != guard->originalSize) {
            std::error_code error;
            fs::resize_file(encodeFileName(guard->target), static_cast<std::uintmax_t>(*guard->originalSize), error);
            restored = restored && !error;
        }
        // A failure is logged and the loop goes on, so that the other files are still restored.
        if (!restored) warnCannot("restore", guard->target);
    }
}

}  // namespace brisvane

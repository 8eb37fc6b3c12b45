/*
 * Reads local and HDFS files through one interface. The handle's open picks the kind by name, and
 * read repeats the kind's readSome until the buffer is full or the file ends. Local files that
 * depend on a writer are polled before they are read, so that stopping the run can end the wait.
 */
#include "io/readable_file.h"

#include <poll.h>
#include <sys/stat.h>

#include <algorithm>
#include <limits>

#include "core/file_descriptor.h"
#include "core/file_name_codec.h"
#include "core/global_parameters.h"
#include "core/main_ui.h"
#include "io/file_names.h"
#include "io/hdfs.h"

namespace brisvane {
namespace {

// A local file. On this platform its handle is a POSIX descriptor.
class Win32ReadableFile final : public ReadableFile {
public:
    // `waits`: the file has its bytes only when a writer sends them, as a pipe or a terminal has.
    Win32ReadableFile(FileDescriptor descriptor, bool waits, const GlobalParameters* run)
        : descriptor_(std::move(descriptor)), waits_(waits), run_(run) {}

    void close() override { descriptor_ = FileDescriptor(); }
    std::int64_t tell() override { return ::lseek(descriptor_.get(), 0, SEEK_CUR); }
    Status seek(std::int64_t position) override { return okIf(::lseek(descriptor_.get(), position, SEEK_SET) >= 0); }

    // Only a regular file has a size here; pipes, terminals and devices answer -1.
    std::int64_t size() override {
        struct stat status {};
        return ::fstat(descriptor_.get(), &status) == 0 && S_ISREG(status.st_mode) ? status.st_size : -1;
    }

    // A signal interrupts a read only to be tried again, unless it has stopped the run.
    Result<std::size_t> readSome(std::span<char> buffer) override {
        for (;;) {
            // Without this wait, a pipe that no writer has opened yet would read as 0 bytes, which
            // callers take for the end of the file.
            if (waits_) {
                if (const auto ready = awaitBytes(); !ready) return ready.failure();
            }
            const auto count = ::read(descriptor_.get(), buffer.data(), buffer.size());
            if (count >= 0) return static_cast<std::size_t>(count);
            // EAGAIN can still come after a successful poll, since a waiting file stays
            // non-blocking. It leads back to the wait instead of failing.
            if (errno != EINTR && errno != EAGAIN) return systemFailure();
            if (stopped()) return stopFailure();
        }
    }

private:
    static Failure stopFailure() { return {"the run was stopped"}; }
    // Without a run nothing counts as a stop.
    bool stopped() const { return run_ && !run_->isRunning(); }

    // The wait looks at the run now and then: a stop from any thread ends it, also one without a signal.
    Result<> awaitBytes() const {
        constexpr int kMillisecondsBetweenLooks = 100;
        pollfd watched{.fd = descriptor_.get(), .events = POLLIN, .revents = 0};
        for (;;) {
            if (stopped()) return stopFailure();
            // With a run, poll returns 0 after 100 ms without bytes and the loop looks at the run
            // again. Without one, -1 waits with no time limit. A hang-up of the writer also makes
            // poll return, and the read then finds the end.
            const int ready = ::poll(&watched, 1, run_ ? kMillisecondsBetweenLooks : -1);
            if (ready > 0) return {};
            if (ready < 0 && errno != EINTR) return systemFailure();
        }
    }

    FileDescriptor descriptor_;
    bool waits_;
    const GlobalParameters* run_;
};

class HdfsReadableFile final : public ReadableFile {
public:
    explicit HdfsReadableFile(HdfsFile file) : file_(std::move(file)) {}

    void close() override { file_.close(); }

    // After close there may be no file handle, so each call checks it before turning to the
    // plugin.
    std::int64_t tell() override { return file_.get() ? file_.plugin().tell(file_.get()) : -1; }
    std::int64_t size() override { return file_.get() ? file_.plugin().size(file_.get()) : -1; }
    Status seek(std::int64_t position) override {
        return okIf(file_.get() && file_.plugin().seek(file_.get(), position) == 0);
    }

    Result<std::size_t> readSome(std::span<char> buffer) override {
        // The plugin takes an int count. A buffer of 3 GiB is asked for as 2147483647 bytes, and
        // read fetches the rest in further rounds.
        const auto wanted = static_cast<int>(std::min<std::size_t>(buffer.size(), std::numeric_limits<int>::max()));
        const int count = file_.get() ? file_.plugin().read(file_.get(), buffer.data(), wanted) : -1;
        if (count < 0) return Failure{"reading from HDFS failed"};
        return static_cast<std::size_t>(count);
    }

private:
    HdfsFile file_;
};

}  // namespace

// For a buffer of 10 bytes, pieces of 4 and 6 give 10, while 4 and then the end give 4. On a
// failure the count of bytes already read is lost. An empty buffer gives 0 without touching the
// file.
Result<std::size_t> ReadableFile::read(std::span<char> buffer) {
    std::size_t total = 0;
    while (total < buffer.size()) {
        const auto count = readSome(buffer.subspan(total));
        if (!count) return count.failure();
        if (*count == 0) break;
        total += *count;
    }
    return total;
}

Status ReadableFileHandle::open(const QString& name, Access access, const GlobalParameters* run) {
    if (isHdfsName(name)) return openHdfs(hdfsPathWithOptions(name));
    // The old file goes first, so a failed open leaves the handle empty.
    releaseOwnedObject();
    // Opened so, a pipe does not wait for its writer here, where no stop could end the wait.
    FileDescriptor descriptor(encodeFileName(name), O_RDONLY | O_NONBLOCK);
    struct stat status {};
    if (!descriptor || ::fstat(descriptor.get(), &status) != 0 || S_ISDIR(status.st_mode)) return Status::Failed;
    // Regular files and block devices have their bytes at hand; all other kinds are polled.
    const bool waits = !S_ISREG(status.st_mode) && !S_ISBLK(status.st_mode);
    // Only the non-blocking flag is cleared; the other flags are read back and kept.
    if (!waits) ::fcntl(descriptor.get(), F_SETFL, ::fcntl(descriptor.get(), F_GETFL) & ~O_NONBLOCK);
    ::posix_fadvise(descriptor.get(), 0, 0, access == Access::Sequential ? POSIX_FADV_SEQUENTIAL : POSIX_FADV_RANDOM);
    file_ = std::make_unique<Win32ReadableFile>(std::move(descriptor), waits, run);
    return Status::Ok;
}

Status ReadableFileHandle::openHdfs(const QByteArray& path) {
    releaseOwnedObject();
    auto connection = hdfsConnect();
    if (!connection) return Status::Failed;
    auto* const file = connection->plugin().openRead(connection->handle(), path);
    if (!file) {
        MainUI::addLog(LogLevel::Error, "Open File for read in HDFS failed.\n");
        return Status::Failed;
    }
    // The connection moves into the file object, which needs it for every later call.
    file_ = std::make_unique<HdfsReadableFile>(HdfsFile(std::move(*connection), file, HdfsFile::Mode::Read));
    return Status::Ok;
}

}  // namespace brisvane

#pragma once

#include <QSet>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/global_parameters.h"
#include "core/status.h"

namespace brisvane {

// Replaces `to` by `from`, and tries `retries` more times, a second apart and each with a warning, unless the run
// (which may be null) is stopped.
Status moveWithRetries(const QString& from, const QString& to, const GlobalParameters* run, int retries);

// Every file that one run writes. A complete file is put in place at once, so that a later action of the run reads
// it, while what stood there is kept aside; a file that is appended to keeps its old size in mind. The run's outcome
// is settled once the last writer has let go: the old files are then dropped, or every output is put back as it was.
// Outputs that are no regular file, such as a pipe or a device, are written directly and cannot be put back. The
// failures here are logged; the caller reports its own error and decides.
class RunOutputs {
    struct Private {};

public:
    RunOutputs(Private /*only made by `of`*/, const GlobalParameters& run) : run_(run) {}
    RunOutputs(const RunOutputs&) = delete;
    RunOutputs& operator=(const RunOutputs&) = delete;
    ~RunOutputs();

    // Those of the run of these parameters: made by the first that asks, settled when the last lets go.
    static std::shared_ptr<RunOutputs> of(const GlobalParameters& run);

    // A writer of the run holds a share from init to close. The run has succeeded only when every share has been
    // given back after a success.
    class Share {
    public:
        Share() = default;
        Share(const Share&) = delete;
        Share& operator=(const Share&) = delete;
        ~Share() { leave(false); }

        void join(const GlobalParameters& run);
        void leave(bool succeeded);

    private:
        std::shared_ptr<RunOutputs> outputs_;
    };

    // The file under which a new version of `name` is written: `name` itself for what is no regular file, else the
    // name with the suffix, of a link that of the file that it leads to. Nothing when that would meet a name of
    // another output of the run, or when another output of the run writes `name` already.
    std::optional<QString> reserve(const QString& name, const QString& suffix);
    // Lets go of a reservation; the file written under it is removed.
    void drop(const QString& name, const QString& written);
    // Lets go of a reservation under which nothing was written.
    void release(const QString& name, const QString& written);
    // Moves what has been written under the reservation into place, with the old file's permissions. A failed move
    // is tried `retries` more times, a second apart, unless the run stops.
    Status place(const QString& name, const QString& written, int retries);
    // Before an append: how to cut the file back, once for each file. The file counts as being written until
    // `endAppend`. Fails, after a message, when another output of the run writes it at the moment.
    Status guardAppend(const QString& name);
    void endAppend(const QString& name);
    // Whether an output of the run is still being written under this name, so that reading it now would miss what
    // the run puts there.
    static bool isBeingWritten(const GlobalParameters& run, const QString& name);

private:
    // What the run has changed of one file.
    struct Guard {
        QString target;
        std::optional<std::int64_t> originalSize;  // none: there was no file
        std::optional<QString> aside;              // the file that was replaced, until the run ends
        bool appended = false;
        bool replaced = false;
    };

    Guard& guardOf(const QString& target);
    Status startWriting(const QString& name, const QString& target);
    QString freeTemporaryName(const QString& base) const;
    Status keepAside(Guard& guard);
    void commit();
    void rollBack();

    const GlobalParameters& run_;
    std::vector<Guard> guards_;  // in the order of the first change
    QSet<QString> finalNames_;   // every file that the run has written, or writes, by its target
    QSet<QString> temporaryNames_;
    QSet<QString> beingWritten_;  // targets
    int shares_ = 0;
    int succeeded_ = 0;
};

}  // namespace brisvane

#pragma once

#include <QString>

#include <memory>

#include "core/global_parameters.h"
#include "core/status.h"
#include "io/run_outputs.h"

namespace brisvane {

inline constexpr char kTemporarySuffix[] = "_TMP";

// Moves the name's "_TMP" file into place. It tries `retries` more times, a second apart and each with a warning,
// unless the run is stopped. The caller reports the failure. `parameters` may be null.
Status renameTmpToFinal(const QString& finalName, const GlobalParameters* parameters, int retries);

// An output of a run that is written under a temporary name, or directly where the name is no regular file. Unless
// it has been committed, what was written is removed with this object. A committed file stands in place for the rest
// of the run, which settles whether it stays (see RunOutputs).
class PendingFile {
public:
    PendingFile(const GlobalParameters& run, QString finalName, const QString& suffix = kTemporarySuffix);
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;
    ~PendingFile();

    const QString& finalName() const { return finalName_; }
    // Empty when the run refuses the name, which has been logged: no file opens under it.
    const QString& temporaryName() const { return temporaryName_; }

    // Moves the closed file into place. In a run that has failed it moves nothing, and fails.
    Status commit(int retries);
    // Lets go of the name when no file could be made under it: nothing is looked for to be removed, which on an HDFS
    // that cannot be reached would try to connect, and fail, once more.
    void abandon();

private:
    std::shared_ptr<RunOutputs> outputs_;
    const GlobalParameters& run_;
    QString finalName_;
    QString temporaryName_;
    bool settled_ = false;
};

// A file that is appended to in a run. Should the run fail, the file is cut back to the size that it had before the
// run's first append, or removed when it did not exist. No other output of the run may write it until the append is
// finished, or this object is gone.
class PendingAppend {
public:
    PendingAppend(const GlobalParameters& run, QString name);
    PendingAppend(const PendingAppend&) = delete;
    PendingAppend& operator=(const PendingAppend&) = delete;
    ~PendingAppend() { finish(); }

    // When another output of the run writes the file at the moment, which has been logged: nothing may be appended.
    bool refused() const { return refused_; }
    // The file is complete: later outputs of the run may build on it.
    void finish();

private:
    std::shared_ptr<RunOutputs> outputs_;
    QString name_;
    bool refused_ = false;
    bool finished_ = false;
};

}  // namespace brisvane

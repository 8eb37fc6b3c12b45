#pragma once

#include <QString>

#include <cstdint>

#include "core/global_parameters.h"
#include "core/status.h"

namespace brisvane {

inline constexpr char kTemporarySuffix[] = "_TMP";

// Moves the name's "_TMP" file into place. It tries `retries` more times, a second apart and each with a warning,
// unless the run is stopped. The caller reports the failure. `parameters` may be null.
Status renameTmpToFinal(const QString& finalName, const GlobalParameters* parameters, int retries);

// An output that is written under a temporary name. Unless it has been committed, it is removed with this object.
class PendingFile {
public:
    explicit PendingFile(const QString& finalName);
    PendingFile(QString finalName, QString temporaryName);
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;
    ~PendingFile();

    const QString& finalName() const { return finalName_; }
    const QString& temporaryName() const { return temporaryName_; }

    // Moves the closed file into place as renameTmpToFinal does. In a run that has failed it moves nothing, and fails.
    Status commit(const GlobalParameters& parameters, int retries);

private:
    QString finalName_;
    QString temporaryName_;
    bool committed_ = false;
};

// A local file that is appended to. Unless it has been kept, it is cut back to the size it had before, or removed when
// it did not exist, so that an append that failed leaves it as it was.
class PendingAppend {
public:
    explicit PendingAppend(QString name);
    PendingAppend(const PendingAppend&) = delete;
    PendingAppend& operator=(const PendingAppend&) = delete;
    ~PendingAppend();

    void keep() { kept_ = true; }

private:
    QString name_;
    std::int64_t oldSize_ = -1;  // none
    bool kept_ = false;
};

}  // namespace brisvane

#include "io/pending_file.h"

#include <filesystem>
#include <system_error>

#include "common/message.h"
#include "core/file_name_codec.h"
#include "core/main_ui.h"
#include "io/file_names.h"
#include "io/file_system.h"

namespace brisvane {
namespace {

QString shownName(const QString& name) {
    return isHdfsName(name) ? decodeFileName(hdfsPath(name).toStdString()) : name;
}

Status moveWithRetries(const QString& from, const QString& to, const GlobalParameters* parameters, int retries) {
    const GlobalParameters neverStopped;
    const GlobalParameters& run = parameters ? *parameters : neverStopped;
    while (failed(replaceFile(from, to))) {
        if (retries-- <= 0 || !run.pause(std::chrono::seconds(1))) return Status::Failed;
        MainUI::addLog(LogLevel::Warning, formatMessage("\nWARNING failed attempt to rename file '%1' to '%2'",
                                                        shownName(from), shownName(to)));
    }
    return Status::Ok;
}

}  // namespace

Status renameTmpToFinal(const QString& finalName, const GlobalParameters* parameters, int retries) {
    return moveWithRetries(insertBeforeHdfsOptions(finalName, kTemporarySuffix), finalName, parameters, retries);
}

PendingFile::PendingFile(const QString& finalName)
    : PendingFile(finalName, insertBeforeHdfsOptions(finalName, kTemporarySuffix)) {}

PendingFile::PendingFile(QString finalName, QString temporaryName)
    : finalName_(std::move(finalName)), temporaryName_(std::move(temporaryName)) {}

PendingFile::~PendingFile() {
    if (!committed_ && failed(removeFile(temporaryName_)) && fileExists(temporaryName_)) {
        MainUI::addLog(LogLevel::Warning, formatMessage("WARNING cannot remove the file '%1'", temporaryName_));
    }
}

Status PendingFile::commit(const GlobalParameters& parameters, int retries) {
    committed_ = !parameters.hasFailed() && !failed(moveWithRetries(temporaryName_, finalName_, &parameters, retries));
    return okIf(committed_);
}

PendingAppend::PendingAppend(QString name) : name_(std::move(name)) {
    std::error_code error;
    const auto size = std::filesystem::file_size(encodeFileName(name_), error);
    if (!error) oldSize_ = static_cast<std::int64_t>(size);
}

PendingAppend::~PendingAppend() {
    if (kept_ || isHdfsName(name_)) return;
    std::error_code error;
    if (oldSize_ < 0) {
        std::filesystem::remove(encodeFileName(name_), error);
    } else {
        std::filesystem::resize_file(encodeFileName(name_), static_cast<std::uintmax_t>(oldSize_), error);
    }
    if (error) MainUI::addLog(LogLevel::Warning, formatMessage("WARNING cannot restore the file '%1'", name_));
}

}  // namespace brisvane

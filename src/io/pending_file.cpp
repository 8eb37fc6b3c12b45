/*
 * Ties outputs to RunOutputs by object lifetime: construction reserves a name or guards an append,
 * and the destructor, or an explicit call before it, gives that claim back. The closed file must
 * precede commit, which moves it.
 */
#include "io/pending_file.h"

#include <utility>

#include "io/file_names.h"

namespace brisvane {

Status renameTmpToFinal(const QString& finalName, const GlobalParameters* parameters, int retries) {
    return moveWithRetries(insertBeforeHdfsOptions(finalName, kTemporarySuffix), finalName, parameters, retries);
}

PendingFile::PendingFile(const GlobalParameters& run, QString finalName, const QString& suffix)
    : outputs_(RunOutputs::of(run)), run_(run), finalName_(std::move(finalName)) {
    const auto reserved = outputs_->reserve(finalName_, suffix);
    // A refused name counts as settled from the start, so commit fails and the destructor drops
    // nothing.
    settled_ = !reserved;
    temporaryName_ = reserved.value_or(QString());
}

PendingFile::~PendingFile() {
    if (!settled_) outputs_->drop(finalName_, temporaryName_);
}

Status PendingFile::commit(int retries) {
    if (settled_) return Status::Failed;
    if (run_.hasFailed()) return Status::Failed;  // dropped with this object
    // Set before the move, because place removes the temporary file itself when it fails.
    settled_ = true;
    return outputs_->place(finalName_, temporaryName_, retries);
}

void PendingFile::abandon() {
    if (settled_) return;
    settled_ = true;
    outputs_->release(finalName_, temporaryName_);
}

PendingAppend::PendingAppend(const GlobalParameters& run, QString name)
    : outputs_(RunOutputs::of(run)), name_(std::move(name)) {
    refused_ = failed(outputs_->guardAppend(name_));
    // A refused append holds no claim, so finish must not end another writer's.
    finished_ = refused_;
}

void PendingAppend::finish() {
    if (std::exchange(finished_, true)) return;
    outputs_->endAppend(name_);
}

}  // namespace brisvane

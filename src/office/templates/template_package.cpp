/*
 * Copies a template zip package entry by entry into a temporary file that becomes the output only
 * at the very end. `open` checks both files and creates the package, `copyEntries` walks the
 * template and asks the caller's choice about each entry, and `finish` writes the parts held back,
 * closes the archive and commits it. Between the last two the caller may add entries through
 * `output`. Failures after `open` end in `fail`, which reports them while the run is still going.
 */
#include "office/templates/template_package.h"

#include <filesystem>
#include <system_error>

#include "common/message.h"
#include "core/file_name_codec.h"
#include "office/zip/zip_copy.h"

namespace brisvane {
namespace {

// Asks the file system instead of comparing names, so a link and its target, or two spellings of
// one path, count as the same file. An error counts as different, which lets an output that does
// not exist yet pass.
bool sameLocalFile(const QString& a, const QString& b) {
    std::error_code error;
    return std::filesystem::equivalent(encodeFileName(a), encodeFileName(b), error) && !error;
}

void report(Action& action, const TemplateMessages& messages, const QString& message) {
    if (messages.stopsRun)
        action.abortRun(message);
    else
        action.reportError(message);
}

}  // namespace

std::unique_ptr<TemplatePackage> TemplatePackage::open(Action& action, const TemplateMessages& messages,
                                                       const QString& templateName, const QString& outputName) {
    // A template that the run is still writing is not opened and is reported like one that cannot
    // be read.
    auto source = RunOutputs::isBeingWritten(*action.globalParameters(), templateName) ? std::nullopt
                                                                                       : ZipReader::open(templateName);
    if (!source) {
        report(action, messages, formatMessage(messages.cannotReadTemplate, templateName));
        return nullptr;
    }
    // Written first under a temporary name, the output would replace the template that it is copied from.
    if (sameLocalFile(templateName, outputName)) {
        report(action, messages, formatMessage(messages.sameFile, outputName));
        return nullptr;
    }
    // The constructor is private, out of reach of std::make_unique. The package keeps references
    // to the action and the messages, so both must outlive it.
    std::unique_ptr<TemplatePackage> package(new TemplatePackage(action, messages, std::move(*source), outputName));
    package->templateName_ = templateName;
    package->output_ = ZipWriter::create(package->pending_.temporaryName(), outputName);
    if (!package->output_) {
        report(action, messages, formatMessage(messages.cannotWriteOutput, outputName));
        return nullptr;
    }
    const GlobalParameters& run = *action.globalParameters();
    package->output_->stopWhen([&run] { return !run.isRunning(); });
    return package;
}

Status TemplatePackage::copyEntries(const RewriteChoice& rewriteOf) {
    // `arrived` has three states: no value when reading failed, false when there is no further
    // entry, true when standing on one. Only a false from the very first step means an empty
    // template.
    auto arrived = source_.goToFirstEntry();
    if (arrived && !*arrived) return fail(messages_.emptyTemplate);
    while (arrived && *arrived) {
        const Rewrite rewrite = rewriteOf(source_.entry().name);
        if (failed(rewrite.rewrite ? rewritePart(rewrite) : copyEntry())) return Status::Failed;
        arrived = source_.goToNextEntry();
    }
    return arrived ? Status::Ok : fail(formatMessage(messages_.cannotReadTemplate, templateName_));
}

Status TemplatePackage::rewritePart(const Rewrite& rewrite) {
    const ZipReader::Entry& entry = source_.entry();
    const QString name = QString::fromStdString(entry.name);
    if (!source_.openEntry()) return fail(formatMessage(messages_.cannotOpenPart, name));
    auto content = readCurrentZipEntry(source_);
    if (!content) return fail(formatMessage(messages_.cannotReadPart, name));
    if (!rewrite.atEnd) return writePart(entry, *content, rewrite.rewrite);
    // The entry is copied because `source_` has moved on by the time `finish` writes this part.
    // Whatever the rewrite captured by reference must still exist then.
    heldParts_.push_back({entry, std::move(*content), rewrite.rewrite});
    return Status::Ok;
}

Status TemplatePackage::writePart(const ZipReader::Entry& entry, std::string_view content, const PartRewrite& rewrite) {
    // A failure inside the rewrite itself is also reported as a failure to write this entry.
    if (failed(output_->openEntry(entry.name, copyZipFileInfo(entry.info))) || failed(rewrite(content, *output_)) ||
        failed(output_->closeEntry()))
        return failToWrite(entry.name);
    return Status::Ok;
}

Status TemplatePackage::copyEntry() {
    switch (copyZipEntry(*output_, source_)) {
        case CopyResult::Copied:
            return Status::Ok;
        case CopyResult::ReadFailed:
            return fail(formatMessage(messages_.cannotCopyRead, QString::fromStdString(source_.entry().name)));
        case CopyResult::WriteFailed:
            break;
    }
    return fail(formatMessage(messages_.cannotCopyWrite, QString::fromStdString(source_.entry().name)));
}

// In a run that has been stopped, what fails is the consequence.
Status TemplatePackage::fail(const QString& message) {
    if (action_.globalParameters()->isRunning()) report(action_, messages_, message);
    return Status::Failed;
}

Status TemplatePackage::failToWrite(const std::string& entry) {
    return fail(formatMessage(messages_.cannotWritePart, QString::fromStdString(entry)));
}

Status TemplatePackage::finish() {
    for (const HeldPart& part : heldParts_)
        if (failed(writePart(part.entry, part.content, part.rewrite))) return Status::Failed;
    // The archive must be complete before its file is moved into place; when closing fails, the
    // commit is not tried.
    if (failed(output_->close()) || failed(pending_.commit(0))) return fail(messages_.cannotCloseOutput);
    return Status::Ok;
}

bool hasSuffixIgnoringCase(const QString& path, const char* suffix) {
    return path.endsWith(QLatin1String(suffix), Qt::CaseInsensitive);
}

}  // namespace brisvane

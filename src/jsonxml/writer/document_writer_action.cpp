/*
 * Writes nested text documents by checking the settings, passing rows to the level engine and
 * moving the staged text into files. Data goes from the engine into the staging area, is converted
 * by a flush and then goes to the open file. The first flush with something to write opens that
 * file and puts the header and Prefix in front, and closing it adds the Suffix. A failed write
 * sets a flag that stops later flushes, and new files get their final names only as the last step
 * of a successful finish.
 */
#include "jsonxml/writer/document_writer_action.h"

#include "action/settings.h"
#include "core/name_collision.h"
#include "io/file_system.h"

namespace brisvane {
namespace {

QString childText(const XMLNode& node, const char* name, const char* fallback) {
    const XMLNode child = node.getChildNode(name);
    return child.isEmpty() ? QString(fallback) : child.getText();
}

}  // namespace

// The kind is held by reference, so it must outlive the action.
DocumentWriterAction::DocumentWriterAction(const XMLNode& node, GlobalParameters* parameters, const DocumentKind& kind)
    : RowWriterAction(node, parameters),
      kind_(kind),
      prefix_(childText(node, "Prefix", kind.defaultPrefix)),
      suffix_(childText(node, "Suffix", kind.defaultSuffix)),
      engine_(loadLevels(node, kind.defaultLevel, kind.defaultLevel.commaSeparated)) {}

QString DocumentWriterAction::errorHead() const {
    return formatMessage("%1ERROR writing to %2 file '%3'", kind_.lead, kind_.name, expandFile(document().fileName));
}

// The format pointer is set last, so it stays null when a check fails, and begin relies on that.
Status DocumentWriterAction::prepare() {
    if (failed(requireFileName(document().fileName, "fileName"))) return Status::Failed;
    auto floats = FloatFormat::parse(document().floatToString);
    if (!floats) {
        const char* const cause = FloatFormat::whyRefused(document().floatToString) == FloatFormat::Refusal::Above999
                                      ? "asks for a width or precision above 999"
                                      : "does not hold exactly one floating-point conversion";
        return fail(formatMessage("%1: the floatToString format '%2' %3\n", errorHead(), document().floatToString,
                                  QString(cause)));
    }
    // Numbers stand in the document as they are written.
    for (const char* bad = kind_.notInNumbers; *bad != '\0'; ++bad) {
        // The whole format string is searched, including the text around the conversion: if '<' is
        // barred, "<%g" is refused though "%g" passes.
        if (!document().floatToString.contains(QChar(*bad))) continue;
        return fail(formatMessage("%1: the floatToString format '%2' holds '%3', which a number cannot hold in %4\n",
                                  errorHead(), document().floatToString, QString(QChar(*bad)), kind_.name));
    }
    // release leaves these two flags as they are, so a new run has to clear them here.
    writeFailed_ = false;
    toldOfReplacements_ = false;
    stage_.allocate();
    itemFormat_ = &makeFormat(std::move(*floats));
    return Status::Ok;
}

Status DocumentWriterAction::begin(const OneRow& row) {
    if (!itemFormat_) return Status::Failed;  // init has failed, and said why
    // Columns of one name are said as such before the levels find that they would be written alike.
    if (failed(doCheckNameCollision(row, document().checkNameCollision, *this, {}, expandFile(document().fileName)))) {
        return Status::Failed;
    }
    return engine_.prepare(row, *this, errorHead(), *itemFormat_, stage_);
}

Status DocumentWriterAction::write(const OneRow& row) { return engine_.consume(row.cells()); }

// The order matters: ending the open records may stage more text, the flush writes it, and only
// then may the Suffix follow. The first failure skips the rest, so no new file is moved into
// place.
Status DocumentWriterAction::finish() {
    if (failed(engine_.finishOpenRecords()) || failed(flushStaged()) || failed(closeFile())) return Status::Failed;
    return putFilesInPlace();
}

// Unless the run has succeeded, what it wrote is dropped.
void DocumentWriterAction::release() {
    file_.reset();
    newFiles_.clear();
    appendedFiles_.clear();
    engine_.reset();
    stage_.release();
    itemFormat_ = nullptr;
}

Status DocumentWriterAction::flushStaged() {
    if (writeFailed_) return Status::Failed;
    // With nothing staged, a file is opened only if the document is wanted without rows; it then
    // gets its header and Prefix here.
    if (stage_.isEmpty() && !opensWithoutText()) return Status::Ok;
    if (!file_ && failed(openOutput())) return Status::Failed;
    if (stage_.isEmpty()) return Status::Ok;
    reviewText();
    if (failed(writeOut(stage_.convert()))) return Status::Failed;
    stage_.clear();
    return Status::Ok;
}

Status DocumentWriterAction::closeFile() {
    // After a failed write the Suffix is left out. The failure has already been reported, so Ok
    // here only means that nothing is left to close.
    if (!file_ || writeFailed_) {
        file_.reset();
        return Status::Ok;
    }
    const Status written = writeOut(expandString(suffix_).toStdString());
    // Moving the file out leaves the member null on each path below, so a later flush opens a new
    // output.
    const auto file = std::move(file_);
    if (failed(written)) return Status::Failed;
    if (failed(file->close({}))) return failToWrite();
    if (!appendedFiles_.empty()) appendedFiles_.back().finish();  // a later output of the run may build on it
    return Status::Ok;
}

// A value equal to the default is not saved; on loading, the missing child brings the same default
// back through childText.
void DocumentWriterAction::saveChildren(QTextStream& out, bool withSeparators) const {
    if (prefix_ != kind_.defaultPrefix) out << "\t<Prefix>" << settingsEscaped(prefix_) << "</Prefix>\n";
    if (suffix_ != kind_.defaultSuffix) out << "\t<Suffix>" << settingsEscaped(suffix_) << "</Suffix>\n";
    saveLevels(out, engine_.levels(), withSeparators);
}

void DocumentWriterAction::reviewText() {
    // The exchange comes last in the condition, so the flag is not used up before a replacement
    // has really happened.
    if (!itemFormat_ || !itemFormat_->hasReplaced() || std::exchange(toldOfReplacements_, true)) return;
    warn(
        formatMessage("%1WARNING writing to %2 file '%3': some values hold characters that %2 cannot hold; each is "
                      "written as U+FFFD\n",
                      kind_.lead, kind_.name, expandFile(document().fileName)));
}

void DocumentWriterAction::reportTooLong() {
    abortRun(formatMessage("%1ERROR writing to %2 file '%3': output buffer too small\n", kind_.lead, kind_.name,
                           expandFile(document().fileName)));
}

Status DocumentWriterAction::openOutput() {
    const QString name = outputName();
    if (document().createDir) createParentFolders(name);
    // A mode outside the two cases leaves the file null, as a refused append does, and both end in
    // the error below.
    switch (document().fileMode) {
        case DocumentSettings::FileMode::Replace:
            file_ =
                openWritableFile(newFiles_.emplace_back(*globalParameters(), name).temporaryName(), WriteMode::Replace);
            break;
        case DocumentSettings::FileMode::Append:
            if (!appendedFiles_.emplace_back(*globalParameters(), name).refused()) {
                file_ = openWritableFile(name, WriteMode::Append);
            }
            break;
    }
    if (!file_) {
        return fail(formatMessage("%1ERROR: cannot open %2 file '%3' for write\n", kind_.lead, kind_.name, name));
    }
    opened(name);
    // This text bypasses the staging area, which may already hold the text that must follow it.
    return writeOut(std::string(header()) + expandString(prefix_).toStdString());
}

// A retry goes on with the first byte that was not written.
Status DocumentWriterAction::writeOut(std::string_view bytes) {
    if (failed(file_->writeOrAsk(bytes, expandFile(document().fileName))) || failed(file_->flush())) {
        return failToWrite();
    }
    return Status::Ok;
}

Status DocumentWriterAction::failToWrite() {
    writeFailed_ = true;
    return fail(formatMessage("%1ERROR: cannot write to %2 file '%3'\n", kind_.lead, kind_.name,
                              expandFile(document().fileName)));
}

// After one move has failed, the others are not tried.
Status DocumentWriterAction::putFilesInPlace() {
    // Appended files are not handled here: they are written under their own names and finished in
    // closeFile.
    for (PendingFile& file : newFiles_) {
        if (failed(file.commit(0))) {
            return fail(formatMessage("%1ERROR: cannot rename %2 file '%3' to '%4'\n", kind_.lead, kind_.name,
                                      file.temporaryName(), file.finalName()));
        }
    }
    return Status::Ok;
}

}  // namespace brisvane

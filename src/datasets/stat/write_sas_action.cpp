/*
 * Writes rows into a SAS7BDAT file. begin() chooses the columns, makes the checks, opens the file
 * and starts the library's writer on it; write() then fills one row buffer per row at the offsets
 * that the writer gives, and finish() ends the data, closes the file and puts it in place.
 * columns_ and the writer's variables are built in the same loop, so one index serves both.
 * Numbers go out as 64-bit patterns, with the host's missing values exchanged for those of SAS,
 * and texts go out as UTF-8.
 */
#include "datasets/stat/write_sas_action.h"

#include <bit>
#include <cstring>

#include "action/settings.h"
#include "common/byte_order.h"
#include "common/utf.h"
#include "core/name_collision.h"
#include "io/file_system.h"

namespace brisvane {
namespace {

constexpr std::size_t kBufferSize = 1 << 20;
// The missing values as SAS keeps them: the ordinary one, and .A.
constexpr std::uint64_t kSasMissing = 0x7FF8FF0000000000;
// The two patterns are NaNs and are stored as integers, so that no floating-point operation can
// alter their bits.
constexpr std::uint64_t kSasMissingA = 0x7FF8BE0000000000;

}  // namespace

WriteSASAction::WriteSASAction(const XMLNode& node, GlobalParameters* parameters)
    : RowWriterAction(node, parameters),
      settings_(loadSettings<SasWriterSettings>(node)),
      widths_(StringWidths::from(node)) {}

void WriteSASAction::saveSettings(QTextStream& out, const QString& hostText) const {
    saveElement(out, hostText, 2.08, *this, settings_, widths_.markup());
}

QString WriteSASAction::errorHead() const {
    return formatMessage("ERROR writing to SAS File '%1'", expandFile(settings_.fileName));
}

Status WriteSASAction::prepare() { return requireFileName(settings_.fileName, "fileName"); }

// Sets up everything that write() relies on: columns_, file_ and writer_. The order matters, as
// the writer needs the chosen variables and an open file.
Status WriteSASAction::begin(const OneRow& row) {
    fileName_ = expandFile(settings_.fileName);
    const auto chosen = chooseSasColumns(*this, row, fileName_,
                                         {.writeAllColumns = settings_.writeAllColumns,
                                          .colWrite = settings_.colWrite,
                                          .columnNameMode = settings_.columnNameMode,
                                          .latin1 = false,
                                          .widths = widths_,
                                          .writtenAsNumber = [](const QString&) { return false; }},
                                         kSas7bdatLimits);
    if (!chosen) return Status::Failed;
    columns_.clear();
    std::vector<int> indexes;
    std::vector<Sas7bdatWriter::Variable> variables;
    for (const SasColumn& chosenColumn : *chosen) {
        const MetaType type = row.getMetaType(chosenColumn.index);
        // Whether a column is text is decided by the chooser, not by the meta type. A column that
        // is neither text nor Double is read as a key.
        const Kind kind = chosenColumn.isText ? Kind::Text : type == MetaType::Double ? Kind::Double : Kind::Key;
        columns_.push_back(
            {.index = chosenColumn.index, .kind = kind, .width = chosenColumn.width, .name = chosenColumn.name});
        // indexes, variables and columns_ grow together: entry k of each stands for the same
        // column, which write() needs to pair columns_[k] with offsets[k].
        indexes.push_back(chosenColumn.index);
        variables.push_back({.name = chosenColumn.name,
                             .label = chosenColumn.label,
                             .isText = chosenColumn.isText,
                             .width = chosenColumn.width});
    }
    // Every check comes before the file is opened, so that a refused run leaves an old file as it was.
    const std::vector<int> checked = settings_.writeAllColumns ? std::vector<int>() : indexes;
    if (failed(doCheckNameCollision(row, settings_.checkNameCollision, *this, checked, fileName_))) {
        return Status::Failed;
    }

    if (settings_.createDir) createParentFolders(fileName_);
    // The counts at the start of the file are written at its end.
    if (SasOutputFile::allowsGoingBack(fileName_)) {
        // For a file that does not allow going back, file_ stays null and the run ends in
        // failToOpen() below.
        file_ = SasOutputFile::open(*globalParameters(), fileName_, SasOutputFile::Mode::Replace, kBufferSize);
    }
    if (!file_) return failToOpen();
    writer_ = std::make_unique<Sas7bdatWriter>(variables);
    if (const readstat_error_t error = writer_->begin(*file_); error != READSTAT_OK) return failInLibrary(error);
    return Status::Ok;
}

// Fills the row buffer in place. A null buffer means that the library refused the row, and `error`
// then holds its reason.
Status WriteSASAction::write(const OneRow& row) {
    readstat_error_t error = READSTAT_OK;
    std::uint8_t* const out = writer_->beginRow(error);
    if (!out) return failInLibrary(error);
    const std::span<const Cell> cells = row.cells();
    const std::span<const std::size_t> offsets = writer_->offsets();
    for (std::size_t k = 0; k < columns_.size(); ++k) {
        const Column& column = columns_[k];
        std::uint8_t* const field = out + offsets[k];
        const Cell cell = cells[column.index];
        switch (column.kind) {
            case Kind::Double: {
                // The cell is compared as bits, because a missing value that is a NaN would
                // compare unequal even to itself.
                const auto bits = loadLittle<std::uint64_t>(cell);
                storeLittle(field, bits == kMissingDoubleBits         ? kSasMissing
                                   : bits == kTaggedMissingDoubleBits ? kSasMissingA
                                                                      : bits);
                break;
            }
            case Kind::Key: {
                const std::uint32_t key = keyIn(cell);
                // A double holds each 32-bit key exactly. Key 5, for example, is stored as 5.0,
                // whose bits are 0x4014000000000000.
                storeLittle(field, isMissingKey(key) ? kSasMissing : std::bit_cast<std::uint64_t>(double(key)));
                break;
            }
            case Kind::Text:
                // putText() has already reported the failure, so the row is just given up before
                // endRow().
                if (!putText(field, column, cell)) return Status::Failed;
                break;
        }
    }
    if (const readstat_error_t ended = writer_->endRow(); ended != READSTAT_OK) return failInLibrary(ended);
    return Status::Ok;
}

// The row comes cleared, so a short text needs no padding.
bool WriteSASAction::putText(std::uint8_t* out, const Column& column, Cell cell) {
    // Returns false after reporting a text that does not fit. Such a text is never cut here.
    const PackedUtf16String text(cell);
    if (text.units().empty()) return true;
    // Most texts are short ASCII: they go straight into the row, whose bytes behind them stay zero.
    if (text.units().size() <= static_cast<std::size_t>(column.width) &&
        narrowAscii(text.units(), reinterpret_cast<char*>(out))) {
        return true;
    }
    // narrowAscii() writes its output before it knows whether the text is ASCII, so a refused text
    // leaves stray bytes in the field. Without this clearing they would remain behind a shorter or
    // equally placed UTF-8 text.
    std::memset(out, 0, static_cast<std::size_t>(column.width));
    // One UTF-16 unit gives at most three UTF-8 bytes; a surrogate pair gives four for its two
    // units.
    text_.resize(3 * text.units().size() + 1);
    const auto size = static_cast<std::size_t>(utf16ToUtf8(text_.data(), text.units()) - text_.data());
    // The width counts bytes, not characters: "éé" has two units but four bytes, so it passes the
    // first size test for a width of 3 and is refused here.
    if (size > static_cast<std::size_t>(column.width)) {
        return !failed(
            fail(formatMessage("ERROR: writing SAS file: the SAS column '%3' is too wide (%1>%2; Content "
                               "is '",
                               static_cast<std::uint64_t>(size), column.width, QString::fromStdString(column.name)) +
                 QString::fromStdU16String(std::u16string(text.units())) + "')?"));
    }
    std::memcpy(out, text_.data(), size);
    return true;
}

Status WriteSASAction::finish() {
    // Without a writer no file was begun, so there is nothing to end.
    if (!writer_) return Status::Ok;
    // The order is fixed: the writer still has to go back to the counts at the start of the file,
    // so it ends before the file is closed, and the file is put in place only after a successful
    // close.
    if (const readstat_error_t error = writer_->end(); error != READSTAT_OK) return failInLibrary(error);
    if (failed(file_->close())) return failInLibrary(READSTAT_ERROR_WRITE);
    if (failed(file_->putInPlace())) return failToOpen();
    release();
    return Status::Ok;
}

// The writer goes before the file that it was started on. A second call finds null pointers and
// empty containers and does no harm.
void WriteSASAction::release() {
    writer_.reset();
    file_.reset();
    columns_.clear();
    text_ = {};
}

Status WriteSASAction::failToOpen() {
    return fail(formatMessage("ERROR while opening SAS file '%1' for write?", fileName_));
}

Status WriteSASAction::failInLibrary(readstat_error_t error) {
    // Asked first, because the writer's own finding about the names and labels tells the user more
    // than the library's general error text.
    if (writer_ && writer_->textsTooLong()) {
        return fail(
            formatMessage("ERROR: writing SAS file '%1': the names and labels of the columns are too long "
                          "together for rows this wide, or for so many columns?",
                          fileName_));
    }
    return fail(formatMessage("ERROR while writing SAS file '%1':%2", fileName_,
                              QString::fromLatin1(readstat_error_message(error))));
}

}  // namespace brisvane

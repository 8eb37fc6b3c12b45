/*
 * Writes chosen columns of incoming rows into one Parquet file, a numbered series, or a file for
 * each value of a split column. `begin` settles the columns and the split, `write` asks `fileFor`
 * where a row belongs, and `finish` closes what is still open. Files grow under temporary names:
 * `closeFile` gathers the completed ones in `closed_`, and `finish` renames them once the closing
 * has succeeded. `current_` serves the plain, by-size and sorted cases, `files_` with `byValue_`
 * the unsorted split. `release` drops the files and lookups of the run.
 */
#include "datasets/parquet/write_parquet_action.h"

#include "action/column_choice.h"
#include "action/settings.h"
#include "core/name_collision.h"
#include "io/file_names.h"
#include "io/file_system.h"

namespace brisvane {
namespace {

using KeyStorage = ParquetWriterSettings::KeyStorage;

constexpr int kRenameRetries = 4;
constexpr std::int64_t kMiB = 1 << 20;
// Upper bound of the page size: 2^20 KiB is 2^30 bytes, which still fits a 32-bit signed integer.
constexpr int kLargestPageSize = 1 << 20;  // KiB

// The letter that the engine gets for a column, or one that it refuses. Only doubles, keys and texts are written:
// a column of any other letter holds cells that are none of these.
char parquetType(MetaType type, KeyStorage keyStorage) {
    constexpr char kRefused = '?';
    switch (letterOf(type)) {
        case 'F':
        case 'S':
        case 'U':
            return letterOf(type);
        case 'K':
            switch (keyStorage) {
                case KeyStorage::UnsignedInt32:
                    return 'K';
                case KeyStorage::Int32:
                    return 'I';
                case KeyStorage::Int64:
                    return 'L';
            }
            // Reached when the setting holds a number that is none of the three storages, since
            // the inner switch has no default.
            return kRefused;
        default:
            return kRefused;
    }
}

}  // namespace

WriteParquetAction::WriteParquetAction(const XMLNode& node, GlobalParameters* parameters)
    : RowWriterAction(node, parameters),
      settings_(loadSettings<ParquetWriterSettings>(node)),
      columnNames_(fromXMLSL(node)) {}

void WriteParquetAction::saveSettings(QTextStream& out, const QString& hostText) const {
    QString list;
    if (!columnNames_.isEmpty()) {
        QTextStream listOut(&list);
        toXML(columnNames_, listOut);
        listOut << '\n';
    }
    saveElement(out, hostText, 2.08, *this, settings_, list);
}

QString WriteParquetAction::errorHead() const {
    return formatMessage("\nERROR writing to Parquet File '%1'", expandFile(settings_.file));
}

// These two start afresh here because `release` leaves them alone; without the reset a second run
// would go on with the segment numbers of the first.
Status WriteParquetAction::prepare() {
    segment_ = 0;
    toldOfSurrogates_ = false;
    if (settings_.file.isEmpty()) return fail("No filename?");
    return requireFileName(settings_.file, "file");
}

// The columns come first because the collision check reads `columns_`. A split by value opens no
// file yet, as the file name depends on the value of a row; in the other modes `fileFor` relies on
// `current_` being open from here on.
Status WriteParquetAction::begin(const OneRow& row) {
    if (failed(chooseColumns(row))) return Status::Failed;
    if (failed(doCheckNameCollision(row, settings_.checkNameCollision, *this, columns_, expandFile(settings_.file)))) {
        return Status::Failed;
    }
    if (settings_.split == Split::ByValue) return bindSplit(row);
    current_ = openNextFile({});
    return okIf(current_ != nullptr);
}

// Fills `columns_`, `chosenNames_` and `letters_` in the same order, so that index i means the
// same column in each, and gives `cells_` the matching size for `write` to fill. A column of a
// refused type is not reported here: its '?' goes on to the engine in `openNextFile`.
Status WriteParquetAction::chooseColumns(const OneRow& row) {
    const auto columns = settings_.writeAllColumns ? std::optional(allColumns(row))
                                                   : requireColumns(*this, row, columnNames_, errorHead());
    if (!columns) return Status::Failed;
    columns_ = *columns;
    chosenNames_.clear();
    letters_.clear();
    for (const int column : columns_) {
        chosenNames_ << row.colName(column);
        letters_ += parquetType(row.getMetaType(column), settings_.keyStorage);
    }
    cells_.resize(columns_.size());
    return Status::Ok;
}

Status WriteParquetAction::bindSplit(const OneRow& row) {
    const QString head = formatMessage("\nERROR writing to Parquet file '%1'", expandFile(settings_.file));
    const auto column = requireColumn(*this, row, settings_.splitVar, head, "for split");
    if (!column) return Status::Failed;
    splitColumn_ = *column;
    splitOnKey_ = row.getMetaType(splitColumn_) == MetaType::Key;
    // Only the first sort column counts: rows with equal split values stand together just when the
    // split column leads the sort. This picks between one open file at a time and one open file
    // per value.
    sorted_ = !row.sortInfos().empty() && row.sortInfos().front() == splitColumn_;
    splitValue_.clear();
    if (!sorted_) {
        warn(
            "\nWARNING writing to Parquet file: The table to split is not sorted on the split variable: The number "
            "of splits (i.e. the number of files) is limited to the maximum number of simultaneous opened file "
            "allowed by the OS and by the available RAM memory.\n");
    }
    return Status::Ok;
}

Status WriteParquetAction::write(const OneRow& row) {
    bool stopped = false;
    OutputFile* const file = fileFor(row, stopped);
    // No file with `stopped` still false means that the split value is missing: the row is left
    // out and the run goes on.
    if (!file) return okIf(!stopped);
    const std::span<const Cell> cells = row.cells();
    // Puts the cells in the order of `columns_`, which is the order of the names and letters that
    // the engine was opened with.
    for (std::size_t i = 0; i < columns_.size(); ++i) cells_[i] = cells[columns_[i]];
    if (failed(file->engine.addRow(cells_))) {
        return fail(formatMessage("Cannot write to file '%1'.\n%2", file->pending.finalName(), file->engine.reason()));
    }
    return Status::Ok;
}

// Finds the file for a row, opening or closing files on the way. `stopped` is set when one of
// these fails, and tells a failure from a row that belongs nowhere.
WriteParquetAction::OutputFile* WriteParquetAction::fileFor(const OneRow& row, bool& stopped) {
    const auto opened = [&](std::unique_ptr<OutputFile> file) {
        stopped = file == nullptr;
        return file;
    };
    if (settings_.split != Split::ByValue) {
        // A segment holds at least one row.
        const parquet::ParquetWriter& engine = current_->engine;
        // The size is looked at before the row is added, so a segment may end above the limit.
        // With a `segmentSize` of 100 the limit is 104,857,600 bytes: a file at just that position
        // takes the row, one a byte further is closed first.
        if (settings_.split == Split::BySize && engine.rows() > 0 &&
            engine.filePosition() > std::int64_t{settings_.segmentSize} * kMiB) {
            if (failed(closeFile(std::move(current_)))) {
                stopped = true;
                return nullptr;
            }
            current_ = opened(openNextFile({}));
        }
        return current_.get();
    }

    const bool missing = splitOnKey_ ? isMissingKey(row.colAsKey(splitColumn_)) : row.col(splitColumn_).isNull();
    if (missing) return nullptr;
    // A view owns no bytes, so what has to outlast this row, `splitValue_` or a key of `byValue_`,
    // is a copy made with `toByteArray`.
    const QByteArrayView value = row.colForHash(splitColumn_);
    if (sorted_) {
        // In a sorted table a changed value means that the previous file is complete. The test of
        // `current_` covers the first row with a value, when there is no file to compare with or
        // to close.
        if (current_ && value == splitValue_) return current_.get();
        if (current_ && failed(closeFile(std::move(current_)))) {
            stopped = true;
            return nullptr;
        }
        splitValue_ = value.toByteArray();
        current_ = opened(openNextFile(namePartOf(row)));
        return current_.get();
    }
    const QByteArray key = value.toByteArray();
    if (const auto found = byValue_.find(key); found != byValue_.end()) return files_[found->second].get();
    auto file = opened(openNextFile(namePartOf(row)));
    if (!file) return nullptr;
    // The size before the `push_back` is the index that the new file gets. Indices stay right as
    // `files_` grows, and these files stay open until `finish`.
    byValue_.emplace(key, files_.size());
    files_.push_back(std::move(file));
    return files_.back().get();
}

// A key in five digits at least; a text as one piece of a file name.
QString WriteParquetAction::namePartOf(const OneRow& row) const {
    // Key 42 gives "00042", and 1234567 stays as it is.
    if (splitOnKey_) return QString("%1").arg(row.colAsKey(splitColumn_), 5, 10, QChar('0'));
    return encodeFileNamePiece(row.col(splitColumn_));
}

// Makes the final name, refuses one already used in this run, and opens the engine on the
// temporary name. A null result means that the run has been aborted, with the reason told.
std::unique_ptr<WriteParquetAction::OutputFile> WriteParquetAction::openNextFile(const QString& namePart) {
    QString name = expandFile(settings_.file);
    const qsizetype at = extensionStart(name);
    if (settings_.split == Split::BySize) {
        // The first segments are numbered 000 and 001; number 1000 simply takes a fourth digit.
        name.insert(at, QString("%1").arg(segment_++, 3, 10, QChar('0')));
    } else if (settings_.split == Split::ByValue) {
        name.insert(at, namePart);
    }
    // A table that is not sorted as it says would open a value's file again, and lose what it holds.
    if (opened_.contains(name)) {
        abortRun(formatMessage("\nERROR writing to Parquet file '%1': the table is not sorted on '%2'\n", name,
                               settings_.splitVar));
        return nullptr;
    }
    opened_.insert(name);
    if (settings_.createDir) createParentFolders(name);

    auto file = std::make_unique<OutputFile>(*globalParameters(), name);
    const QString& temporaryName = file->pending.temporaryName();
    if (temporaryName.isEmpty()) {  // the run has refused the name, and said why
        abortRunLogged();
        return nullptr;
    }
    // A page size of 0 or less becomes 1 KiB, and the default of 64 gives 65,536 bytes. The
    // products are taken in 64 bits.
    const std::int64_t pageSize = std::int64_t{std::clamp(settings_.pageSize, 1, kLargestPageSize)} * 1024;
    const Status opened =
        file->engine.open(temporaryName, chosenNames_, letters_, pageSize, std::int64_t{settings_.rowGroupSize} * kMiB);
    // A file that could not be made is not looked for again to be removed: where HDFS cannot be reached, that would
    // try to connect twice more, and say so each time.
    if (!file->engine.isOpen()) file->pending.abandon();
    if (failed(opened)) {
        abortRun(formatMessage("Cannot open file '%1' for write.", temporaryName));
        return nullptr;
    }
    return file;
}

// Completes a file. It is moved into place only at the end, when the whole run has succeeded.
Status WriteParquetAction::closeFile(std::unique_ptr<OutputFile> file) {
    // The engine is closed first, since its last writes can still fail. A file that fails here
    // does not reach `closed_`, so `finish` does not rename it.
    if (failed(file->engine.close())) {
        return fail(formatMessage("Cannot write to file '%1'.\n%2", file->pending.finalName(), file->engine.reason()));
    }
    // `std::exchange` runs only for a file with replaced surrogates, so the first such file gives
    // the warning and later ones stay silent. The flag must be read before the engine is replaced
    // below.
    if (file->engine.replacedSurrogates() && !std::exchange(toldOfSurrogates_, true)) {
        warn(
            formatMessage("\nWARNING writing to Parquet file '%1': some texts hold lone surrogates, which UTF-8 cannot "
                          "hold; each is written as U+FFFD\n",
                          file->pending.finalName()));
    }
    file->engine = {};  // lets go of its memory
    closed_.push_back(std::move(file));
    return Status::Ok;
}

// Closes everything before the first rename: if a file cannot be completed, none of this run has
// been moved into place.
Status WriteParquetAction::finish() {
    if (current_ && failed(closeFile(std::move(current_)))) return Status::Failed;
    // Those of an unsorted split: the last opened is moved first.
    for (auto file = files_.rbegin(); file != files_.rend(); ++file) {
        if (failed(closeFile(std::move(*file)))) return Status::Failed;
    }
    Status status = Status::Ok;
    // A failed rename does not end the loop, so the remaining files still get their final names;
    // the failure is kept in `status` and stops the run afterwards.
    for (const auto& file : closed_) {
        PendingFile& pending = file->pending;
        if (failed(pending.commit(kRenameRetries))) {
            reportError(formatMessage("\nERROR cannot rename Parquet file '%1' to '%2'", pending.temporaryName(),
                                      pending.finalName()));
            status = Status::Failed;
        }
    }
    if (failed(status)) globalParameters()->runState = RunState::Stop;
    return status;
}

// Destroys the file objects, including those that `finish` has renamed but kept in `closed_`, and
// empties `opened_`, so that the next run may use the same names again.
void WriteParquetAction::release() {
    current_.reset();
    closed_.clear();
    opened_.clear();
    files_.clear();
    byValue_.clear();
    columns_.clear();
    cells_.clear();
}

}  // namespace brisvane

/*
 * Gathers the workbooks to read, then steps through them until one opens. make() either expands
 * the file name or reads input pin 0 to its end, and openNext() advances the list and leaves
 * opening and waiting to openOrWait(). The sheet names run parallel to the files, so the position
 * in files_ also finds the name for the current workbook.
 */
#include "office/excel_reader/workbook_list.h"

#include "action/missing_file.h"

namespace brisvane {
namespace {

// The column of that name on the pin's row, or the first column for an empty name. -1 when it has none.
int columnOf(const OneRow& row, const QString& name) { return name.isEmpty() ? 0 : row.getIndexOfColumn(name); }

}  // namespace

WorkbookList::WorkbookList(FileList files, QStringList sheetNames, const Source& source)
    : files_(std::move(files)),
      sheetNames_(std::move(sheetNames)),
      abortIfMissing_(source.abortIfMissing),
      timeOut_(source.timeOut) {}

std::optional<WorkbookList> WorkbookList::make(Action& action, const Source& source) {
    if (!source.fromPin) return WorkbookList(FileList::matching(action, source.fileName), {}, source);

    const OneRow* row = action.getNextRowFromInPin(0);
    if (!row) {
        if (source.abortIfMissing) {
            action.abortRun("ERROR: Cannot read the name of the Excel file on input pin??");
        } else {
            action.warn("Warning: empty input pin??");
        }
        return std::nullopt;
    }
    const int fileColumn = columnOf(*row, source.fileColumn);
    // Without a sheet column, 0 merely gets through the check below; the loop then never reads
    // that column.
    const int sheetColumn = source.sheetColumn ? row->getIndexOfColumn(*source.sheetColumn) : 0;
    for (const auto& [column, name] :
         {std::pair{fileColumn, source.fileColumn}, {sheetColumn, source.sheetColumn.value_or("")}}) {
        // A name that is not on the pin gives -1. The default first column fails too when the row
        // has no columns, as 0 >= 0.
        if (column < 0 || column >= row->numberOfColumns()) {
            action.abortRun(formatMessage("ERROR: Column '%1' not found on input pin??", name));
            return std::nullopt;
        }
    }

    QStringList files;
    QStringList sheets;
    // Starts with the row already taken above to look up the columns; fetching another first would
    // lose that workbook.
    for (; row; row = action.getNextRowFromInPin(0)) {
        files << row->col(fileColumn);
        if (source.sheetColumn) sheets << action.expandString(row->col(sheetColumn));
    }
    return WorkbookList(FileList::named(action, files), std::move(sheets), source);
}

WorkbookList::Next WorkbookList::openNext(Action& action, const std::function<bool(const QString& path)>& tryToOpen) {
    const MissingFilePolicy policy{
        .formatName = "Excel", .abortIfMissing = abortIfMissing_, .timeOut = timeOut_, .attemptsPerSecond = 4};
    // Only a skipped file leads to another round. On Opened the list stays at that file, so
    // currentPath() and sheetNameFromPin() refer to it.
    while (files_.advance()) {
        switch (openOrWait(action, files_, policy, tryToOpen)) {
            case OpenOutcome::Opened:
                return Next::Opened;
            case OpenOutcome::Stopped:
                return Next::Stopped;
            case OpenOutcome::Skipped:
                break;
        }
    }
    return Next::NoneLeft;
}

}  // namespace brisvane

/*
 * Turns column names into indexes into a row. The two `require` functions treat an absent name as
 * an error that aborts the run, while the other two take what the row has. The list versions build
 * on the single steps.
 */
#include "action/column_choice.h"

#include <numeric>

namespace brisvane {

std::optional<int> requireColumn(Action& action, const OneRow& row, const QString& name, const QString& errorHead,
                                 const char* purpose) {
    const int column = row.getIndexOfColumn(name);
    if (column >= 0) return column;
    action.abortRun(formatMessage("%1: cannot find column '%2' %3\n", errorHead, name, purpose));
    return std::nullopt;
}

std::vector<int> allColumns(const OneRow& row) {
    std::vector<int> columns(row.numberOfColumns());
    std::iota(columns.begin(), columns.end(), 0);
    return columns;
}

std::optional<std::vector<int>> requireColumns(Action& action, const OneRow& row, const QStringList& names,
                                               const QString& errorHead) {
    std::vector<int> columns;
    for (const QString& name : names) {
        if (const auto column = requireColumn(action, row, name, errorHead, "to write")) columns.push_back(*column);
    }
    // A name that was not found added no index, so a shorter result means a failure that has
    // already been reported. An empty list of names succeeds with no columns.
    if (std::ssize(columns) != names.size()) return std::nullopt;
    return columns;
}

std::vector<int> columnsAmong(const OneRow& row, const QStringList& names) {
    std::vector<int> columns = allColumns(row);
    // Erasing from the full list keeps the row's order: columns A, B, C with the names C, A give
    // 0, 2.
    std::erase_if(columns, [&](int column) { return !names.contains(row.colName(column)); });
    return columns;
}

}  // namespace brisvane

/*
 * Keeps a file's column names and types, puts them on a row, and compares a later file's columns
 * with those of the first. Names and types share their index, so both lists must have the same
 * length, which `add` preserves. The comparison stops at the first difference it meets.
 */
#include "action/table_columns.h"

namespace brisvane {

void TableColumns::add(const QString& name, MetaType type) {
    names << name;
    metas.push_back({type});
}

void TableColumns::declareOn(OneRow& row) const {
    row.setNumberOfColumns(count());
    row.setColName(names);
    row.setMetaData(metas);
}

Status requireSameColumns(Action& action, const TableColumns& first, const TableColumns& later, const QString& path,
                          const ColumnMismatchWording& wording) {
    // Equal counts are established first, so that the loop below can use one index for both files.
    if (first.count() != later.count()) {
        // With 5 columns in the first file and 7 in the later one, `laterCountFirst` gives 7!=5,
        // otherwise 5!=7.
        const auto [left, right] =
            wording.laterCountFirst ? std::pair(later.count(), first.count()) : std::pair(first.count(), later.count());
        return action.fail(formatMessage("Error: The %4 file '%3' does have the right number of columns (%1!=%2)", left,
                                         right, path, wording.formatName));
    }

    const QString head = formatMessage("An error occurred while initializing the '%1' Action \n", wording.actionName);
    // Goes from the last column to the first, so if columns 1 and 3 differ, the message is about
    // 3. Columns are compared by position: the same names in another order do not match.
    for (int column = first.count() - 1; column >= 0; --column) {
        if (first.names[column] != later.names[column]) {
            return action.fail(
                head + formatMessage("The name of the column %1 do not match in first file and file '%2' ('%3'!='%4'",
                                     column, path, first.names[column], later.names[column]));
        }
        // Reached only when the names agree, so one name is enough for the message. The later
        // file's type is given first here, then the first file's.
        if (first.metas[column].type != later.metas[column].type) {
            return action.fail(
                head + formatMessage(
                           "The Meta-type of the column '%3' do not match in first file and file '%4' (type: %1!=%2)",
                           letterOf(later.metas[column].type), letterOf(first.metas[column].type), first.names[column],
                           path));
        }
    }
    return Status::Ok;
}

}  // namespace brisvane

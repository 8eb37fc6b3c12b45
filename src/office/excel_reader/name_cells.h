#pragma once

#include <QStringList>

#include "common/cells.h"
#include "core/one_row.h"

namespace brisvane {

// The cells of "outputFilenames": the workbook's path and the sheet's name, for all rows of a sheet.
class NameCells {
public:
    void set(QStringView path, QStringView sheetName) {
        path_ = OwnedTextCell(path);
        sheetName_ = OwnedTextCell(sheetName);
    }

    // They go to this column and the next.
    void putInto(OneRow& row, int column) const {
        row.setCol(column, path_.cell());
        row.setCol(column + 1, sheetName_.cell());
    }

private:
    OwnedTextCell path_;
    OwnedTextCell sheetName_;
};

// Names the first `columnCount` columns of `row` by the texts that it holds, where `fromHeader` says that it holds the
// header row, or else "C0", "C1", ...; an empty text also gives "C" and the position. The extra columns of
// "outputFilenames" follow.
inline void nameColumns(OneRow& row, int columnCount, bool fromHeader, bool outputFilenames) {
    QStringList names;
    for (int column = 0; column < columnCount; ++column) {
        const QString text = fromHeader ? row.col(column) : QString();
        names << (text.isEmpty() ? QString("C%1").arg(column) : text);
    }
    if (outputFilenames)
        names << "_FileNames"
              << "_SheetNames";
    row.setColName(names);
}

}  // namespace brisvane

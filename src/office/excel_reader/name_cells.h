#pragma once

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

}  // namespace brisvane

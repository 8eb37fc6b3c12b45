#pragma once

#include <QString>

#include "core/one_row.h"

namespace brisvane {

// The settings that the writers' row filter has. Each writer saves them at its own place.
struct RowFilterSettings {
    bool writeAllRows = true;
    QString testCol;
    QString testValue;

    template <class Visitor>
    void visit(Visitor& setting) {
        setting("writeAllRows", writeAllRows);
        setting("testCol", testCol);
        setting("testValue", testValue);
    }
};

// Lets those rows through whose text in one column is exactly a given text. A missing value counts as empty.
class RowFilter {
public:
    // Lets every row through.
    RowFilter() = default;
    RowFilter(int column, const QString& value) : column_(column), value_(value.toStdU16String()) {}

    bool accepts(const OneRow& row) const { return column_ < 0 || matches(row); }

private:
    bool matches(const OneRow& row) const;

    int column_ = -1;
    std::u16string value_;
};

}  // namespace brisvane

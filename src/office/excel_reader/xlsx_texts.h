#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/cell.h"
#include "core/row_buffer.h"
#include "markup/dom.h"

namespace brisvane {

// Decodes the _xHHHH_ escapes of a workbook's texts in place, each standing for one UTF-16 unit; an escaped
// underscore, _x005F_, keeps the seven units after it as they stand. Answers the new number of units.
std::size_t unescapeExcelText(char16_t* units, std::size_t count);

// A text of the tree, unescaped, as a cell where it lies: nothing is copied.
Cell excelCellInPlace(const char16_t* treeText);

// The texts and CDATA sections of an element, joined in document order. Nothing when it has none.
std::optional<std::u16string> joinedText(DomNode element);
// The text of a shared or inline string: its "t", or the "t" of each of its runs, all joined; phonetic runs are left
// out. Nothing when there is neither.
std::optional<std::u16string> stringItemText(DomNode item);

// What a number format shows of a date: nothing (0), the date (1), the time (2) or both (3). Letters in quotes, after
// a backslash or in brackets are literal texts, colours or locales, apart from the elapsed times [h], [mm], [ss].
int dateKindOfFormat(std::u16string_view code);
// The kind of a built-in number format.
int dateKindOfBuiltInFormat(int number);

// A day serial as a date text: "yyyyMMdd" (kind 1), "hh:mm:ss" (kind 2) or both (kind 3), rounded to the second.
// Nothing outside the years 1 to 9999.
std::optional<Cell> serialDateCell(RowBuffer& buffer, double serial, int kind, bool date1904);
// Milliseconds since 1970 in UTC, rounded to the second; nothing outside the years 1 to 9999.
std::optional<std::int64_t> serialToEpochMilliseconds(double serial, bool date1904);

// Lookups for the hot path of a sheet's cells, which a call of the tree's general ones would dominate. Attribute
// names compare exactly; element names, which are letters, without case. Null or the empty node when there is none.
inline const char16_t* attributeNamed(DomNode node, std::u16string_view name) {
    const DomNodeData* const data = node.data();
    if (!data) return nullptr;
    for (int i = 0; i < data->attributeCount; ++i) {
        const char16_t* const candidate = data->attributes[i].name;
        std::size_t k = 0;
        while (k < name.size() && candidate[k] == name[k]) ++k;
        if (k == name.size() && candidate[k] == 0) return data->attributes[i].value;
    }
    return nullptr;
}

inline DomNode childNamed(DomNode node, std::u16string_view name) {
    const DomNodeData* const data = node.data();
    if (!data) return {};
    for (int i = 0; i < data->childCount; ++i) {
        DomNodeData* const child = data->children[i];
        if (child->nameLength != name.size()) continue;
        std::size_t k = 0;
        while (k < name.size() && (child->name[k] | 0x20) == (name[k] | 0x20)) ++k;
        if (k == name.size()) return DomNode(child);
    }
    return {};
}

// A decimal integer at the start of a tree text; `fallback` without digits.
std::int64_t leadingNumber(const char16_t* treeText, std::int64_t fallback);

}  // namespace brisvane

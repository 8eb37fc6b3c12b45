#pragma once

#include <vector>

#include "core/cell.h"

namespace brisvane {

struct MetaInfo {
    // A column may carry any other letter too; its cells are texts then.
    enum class MetaTypeColumn : char { Text = 'U', Double = 'F', Key = 'K' };

    MetaTypeColumn type = MetaTypeColumn::Text;
    int detail = -1;  // belongs to the application; actions only hand it on
};

using MetaType = MetaInfo::MetaTypeColumn;

constexpr char letterOf(MetaType type) { return static_cast<char>(type); }
constexpr bool holdsText(MetaType type) { return type != MetaType::Double && type != MetaType::Key; }

constexpr Cell missingCellOf(MetaType type) {
    if (holdsText(type)) return kMissingTextCell;
    return type == MetaType::Double ? kMissingDoubleCell : kMissingKeyCell;
}

// The indexes of the columns on which a table is sorted, the most significant first.
using SortInfos = std::vector<int>;

}  // namespace brisvane

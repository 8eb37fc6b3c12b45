#pragma once

#include <QString>

#include <optional>
#include <span>
#include <utility>

#include "jsonxml/writer/output_levels.h"

namespace brisvane {

// What a document format makes of the items of its levels. The level engine does the rest.
class ItemFormat {
public:
    // How an item of a type takes its columns; nothing for a type that the format does not have.
    virtual std::optional<ItemShape> shapeOf(int type) const = 0;
    // The texts written around each value of a column, made once for a run.
    virtual ColumnTexts textsOf(const OutputItem& item, QStringView columnName) const = 0;
    // What is wrong with an item among those of its level, as the end of an error message; empty when nothing is.
    virtual QString problemOf(const OutputItem& item) const = 0;
    // Two prepared columns of an item whose names would meet where the format needs them distinct, by position.
    virtual std::optional<std::pair<std::size_t, std::size_t>> clashOf(const OutputItem& /*item*/) const {
        return std::nullopt;
    }
    // Writes an item of the columns' shapes. A failure has been reported.
    virtual Status write(OutputItem& item, std::span<const Cell> cells) = 0;

protected:
    ~ItemFormat() = default;
};

}  // namespace brisvane

#pragma once

#include <QByteArray>
#include <QStringList>

#include <array>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/meta_info.h"
#include "core/packed_utf16_string.h"

namespace brisvane {

// The row that stands on a pin: the table's columns, and a cell for each. It owns no value.
class OneRow {
public:
    // Room for the text of a number.
    using NumberText = std::array<char16_t, 32>;

    // Columns that stay keep their name, type and cell. New ones are nameless texts that hold the missing value.
    void setNumberOfColumns(int count);
    // The two list forms set the leading columns.
    void setColName(const QStringList& names);
    void setColName(int column, const QString& name);
    void setMetaData(const std::vector<MetaInfo>& metas);
    void setMetaType(int column, MetaType type);
    void setSortInfos(SortInfos sortInfos);

    int numberOfColumns() const { return static_cast<int>(cells_.size()); }
    // The first column of exactly this name, or -1.
    int getIndexOfColumn(const QString& name) const;
    const QString& colName(int column) const { return columns_->names[column]; }
    MetaType getMetaType(int column) const { return columns_->metas[column].type; }
    const SortInfos& sortInfos() const { return columns_->sortInfos; }
    QStringList getColNamesDeep() const { return columns_->names; }
    std::vector<MetaInfo> getMetaDataDeep() const { return columns_->metas; }
    SortInfos getSortInfosDeep() const { return sortInfos(); }

    // Valid until the number of columns changes.
    std::span<Cell> getAllColForWrite() { return cells_; }
    std::span<const Cell> cells() const { return cells_; }
    void setCol(int column, Cell cell) { cells_[column] = cell; }

    // Takes over the columns and the cells' addresses. Cheap enough for every row.
    void copyFrom(const OneRow& other) {
        if (columns_ != other.columns_) columns_ = other.columns_;
        cells_ = other.cells_;
    }

    // A cell of any type as text; null when it is missing. A double has the fewest digits that identify it.
    QString col(int column) const;
    // The same without allocating: the view points into the cell or into `scratch`.
    std::optional<std::u16string_view> col(int column, NumberText& scratch) const;
    // The missing double when the cell is missing, or is a text that is not a number.
    double colAsDouble(int column) const;
    // The missing key unless the cell holds a whole number that a key can hold.
    std::uint32_t colAsKey(int column) const;
    // Bytes that are equal exactly when two cells of the column are; never empty. They point into the cell.
    QByteArrayView colForHash(int column) const;

private:
    struct Columns {
        QStringList names;
        std::vector<MetaInfo> metas;
        SortInfos sortInfos;
    };

    Columns& ownColumns();

    std::shared_ptr<Columns> columns_ = std::make_shared<Columns>();  // shared with copies until one changes them
    std::vector<Cell> cells_;
};

}  // namespace brisvane

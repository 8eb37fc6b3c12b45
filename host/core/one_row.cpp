#include "core/one_row.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace brisvane {
namespace {

template <class Number, class... Format>
std::u16string_view numberText(OneRow::NumberText& scratch, Number number, Format... format) {
    std::array<char, std::tuple_size_v<OneRow::NumberText>> digits;
    char* const end = std::to_chars(digits.begin(), digits.end(), number, format...).ptr;
    return {scratch.begin(), std::copy(digits.begin(), end, scratch.begin())};
}

// People read these texts and compare with them: 100000, not 1e+05.
std::u16string_view doubleText(OneRow::NumberText& scratch, double number) {
    if (std::isnan(number)) return u"nan";
    const bool everyday = std::abs(number) >= 1e-5 && std::abs(number) < 1e16;
    return everyday ? numberText(scratch, number, std::chars_format::fixed) : numberText(scratch, number);
}

}  // namespace

OneRow::Columns& OneRow::ownColumns() {
    if (columns_.use_count() > 1) columns_ = std::make_shared<Columns>(*columns_);
    return *columns_;
}

void OneRow::setNumberOfColumns(int count) {
    Columns& columns = ownColumns();
    columns.names.resize(count);
    columns.metas.resize(count);
    cells_.resize(count, kMissingTextCell);
}

void OneRow::setColName(const QStringList& names) {
    std::copy_n(names.begin(), std::min<qsizetype>(names.size(), numberOfColumns()), ownColumns().names.begin());
}

void OneRow::setColName(int column, const QString& name) { ownColumns().names[column] = name; }

void OneRow::setMetaData(const std::vector<MetaInfo>& metas) {
    std::copy_n(metas.begin(), std::min(metas.size(), cells_.size()), ownColumns().metas.begin());
}

void OneRow::setMetaType(int column, MetaType type) { ownColumns().metas[column].type = type; }

void OneRow::setSortInfos(SortInfos sortInfos) { ownColumns().sortInfos = std::move(sortInfos); }

int OneRow::getIndexOfColumn(const QString& name) const { return static_cast<int>(columns_->names.indexOf(name)); }

QString OneRow::col(int column) const {
    if (holdsText(getMetaType(column))) return qStringFromBytes(cells_[column]);
    NumberText scratch;
    const auto text = col(column, scratch);
    return text ? QStringView(*text).toString() : QString();
}

std::optional<std::u16string_view> OneRow::col(int column, NumberText& scratch) const {
    const Cell cell = cells_[column];
    switch (getMetaType(column)) {
        case MetaType::Key:
            if (keyIn(cell) == kMissingKey) return std::nullopt;
            return numberText(scratch, keyIn(cell));
        case MetaType::Double:
            if (isMissingDouble(doubleIn(cell))) return std::nullopt;
            return doubleText(scratch, doubleIn(cell));
        default:
            const PackedUtf16String text(cell);
            if (text.isMissing()) return std::nullopt;
            return text.units();
    }
}

double OneRow::colAsDouble(int column) const {
    const Cell cell = cells_[column];
    switch (getMetaType(column)) {
        case MetaType::Key:
            return isMissingKey(keyIn(cell)) ? missingDouble() : keyIn(cell);
        case MetaType::Double:
            return doubleIn(cell);
        default:
            bool isNumber = false;
            const double number = QStringView(PackedUtf16String(cell).units()).toDouble(&isNumber);
            return isNumber ? number : missingDouble();
    }
}

std::uint32_t OneRow::colAsKey(int column) const {
    if (getMetaType(column) == MetaType::Key) return keyIn(cells_[column]);
    const double number = colAsDouble(column);
    const bool fits = number >= 0 && number < kMissingKey && number == std::floor(number);
    return fits ? static_cast<std::uint32_t>(number) : kMissingKey;
}

QByteArrayView OneRow::colForHash(int column) const {
    const auto* bytes = static_cast<const char*>(cells_[column]);
    switch (getMetaType(column)) {
        case MetaType::Key:
            return {bytes, sizeof(std::uint32_t)};
        case MetaType::Double:
            return {bytes, sizeof(double)};
        default:
            const std::size_t units = PackedUtf16String(bytes).units().size();
            return {bytes, static_cast<qsizetype>(PackedUtf16String::prefixBytes(units) + 2 * units)};
    }
}

}  // namespace brisvane

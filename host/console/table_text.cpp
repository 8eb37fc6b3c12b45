#include "console/table_text.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <optional>

namespace brisvane {
namespace {

using namespace std::string_view_literals;

constexpr auto kMissing = "\\N"sv;
constexpr auto kTaggedMissing = "-nan"sv;
// Each character of the first is written as a backslash and its partner in the second.
constexpr auto kEscaped = "\\\t\n\r\0"sv;
constexpr auto kEscapeLetters = "\\tnr0"sv;

// Each text stands alone, and U+FEFF at its start is a character like any other.
constexpr auto kConversionFlags = QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom;

void appendText(std::string& out, QStringView text) {
    QStringEncoder encoder(QStringEncoder::Utf8, kConversionFlags);
    const std::size_t start = out.size();
    out.resize(start + encoder.requiredSpace(text.size() + 1));
    out.resize(encoder.appendToBuffer(out.data() + start, text) - out.data());

    const auto mayNeedEscape = [](unsigned char byte) { return byte < ' ' || byte == '\\'; };
    if (std::ranges::none_of(std::string_view(out).substr(start), mayNeedEscape)) return;
    const std::string plain = out.substr(start);
    out.resize(start);
    for (const char byte : plain) {
        const std::size_t escape = kEscaped.find(byte);
        if (escape != std::string_view::npos) out += '\\';
        out += escape != std::string_view::npos ? kEscapeLetters[escape] : byte;
    }
}

void appendDouble(std::string& out, double number) {
    if (isMissingDouble(number)) {
        out += kMissing;
    } else if (std::isnan(number)) {
        out += std::bit_cast<std::uint64_t>(number) == kTaggedMissingDoubleBits ? kTaggedMissing : "nan";
    } else {
        std::array<char, 32> digits;
        out.append(digits.begin(), std::to_chars(digits.begin(), digits.end(), number).ptr);
    }
}

void appendCell(std::string& out, const OneRow& row, int column) {
    OneRow::NumberText scratch;
    if (row.getMetaType(column) == MetaType::Double) {
        appendDouble(out, row.colAsDouble(column));
    } else if (const auto text = row.col(column, scratch)) {
        appendText(out, *text);
    } else {
        out += kMissing;
    }
}

// The field up to the next tab, which is taken off the line too.
std::string_view takeField(std::string_view& line) {
    const std::string_view field = line.substr(0, line.find('\t'));
    line.remove_prefix(std::min(field.size() + 1, line.size()));
    return field;
}

int countFields(std::string_view line) { return static_cast<int>(std::ranges::count(line, '\t')) + 1; }

std::optional<Cell> parseText(std::string_view field, RowBuffer& cells) {
    char* const bytes = static_cast<char*>(cells.alloc(field.size()));
    char* end = bytes;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] != '\\') {
            *end++ = field[i];
            continue;
        }
        const std::size_t escape = ++i < field.size() ? kEscapeLetters.find(field[i]) : std::string_view::npos;
        if (escape == std::string_view::npos) return std::nullopt;
        *end++ = kEscaped[escape];
    }
    if (end == bytes) return kEmptyTextCell;

    QStringDecoder decoder(QStringDecoder::Utf8, kConversionFlags);
    auto* const units = static_cast<QChar*>(cells.alloc(sizeof(QChar) * decoder.requiredSpace(end - bytes)));
    const QStringView text(units, decoder.appendToBuffer(units, QByteArrayView(bytes, end)));
    if (decoder.hasError()) return std::nullopt;
    return bytesFromQString(cells, text);
}

template <class Number>
std::optional<Cell> parseNumber(std::string_view field, RowBuffer& cells) {
    auto* const number = static_cast<Number*>(cells.alloc(sizeof(Number)));
    const auto [end, error] = std::from_chars(field.begin(), field.end(), *number);
    if (error != std::errc() || end != field.end()) return std::nullopt;
    return number;
}

std::optional<Cell> parseCell(std::string_view field, MetaType type, RowBuffer& cells) {
    if (field == kMissing) return missingCellOf(type);
    if (type == MetaType::Key) return parseNumber<std::uint32_t>(field, cells);
    if (type != MetaType::Double) return parseText(field, cells);
    if (field == kTaggedMissing) return &kTaggedMissingDoubleBits;
    return parseNumber<double>(field, cells);
}

}  // namespace

void appendTitleLine(std::string& out, const OneRow& row) {
    for (int column = 0; column < row.numberOfColumns(); ++column) {
        if (column > 0) out += '\t';
        appendText(out, row.colName(column));
        out += {':', letterOf(row.getMetaType(column))};
    }
    out += '\n';
}

void appendRowLine(std::string& out, const OneRow& row) {
    for (int column = 0; column < row.numberOfColumns(); ++column) {
        if (column > 0) out += '\t';
        appendCell(out, row, column);
    }
    out += '\n';
}

Result<> parseTitleLine(std::string_view line, OneRow& row) {
    RowBuffer names;
    row.setNumberOfColumns(line.empty() ? 0 : countFields(line));
    for (int column = 0; column < row.numberOfColumns(); ++column) {
        const std::string_view title = takeField(line);
        const std::size_t colon = title.rfind(':');
        const bool typed = colon != std::string_view::npos;
        const auto name = parseText(title.substr(0, colon), names);
        if (!name || (typed && colon + 2 != title.size())) {
            return Failure{"'" + QString::fromUtf8(title) + "' is not a name, a colon and a type letter"};
        }
        row.setColName(column, qStringFromBytes(*name));
        row.setMetaType(column, typed ? static_cast<MetaType>(title.back()) : MetaType::Text);
    }
    return {};
}

Result<> parseRowLine(std::string_view line, OneRow& row, RowBuffer& cells) {
    const int columns = row.numberOfColumns();
    const int fields = columns == 0 && line.empty() ? 0 : countFields(line);
    if (fields != columns) return Failure{QString("%1 cells for %2 columns").arg(fields).arg(columns)};
    for (int column = 0; column < columns; ++column) {
        const std::string_view field = takeField(line);
        const auto cell = parseCell(field, row.getMetaType(column), cells);
        if (!cell) {
            return Failure{"'" + QString::fromUtf8(field) + "' does not fit the column '" + row.colName(column) + "'"};
        }
        row.setCol(column, *cell);
    }
    return {};
}

}  // namespace brisvane

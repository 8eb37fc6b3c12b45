#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "common/float_format.h"
#include "core/one_row.h"
#include "core/status.h"

namespace brisvane {

// How a column's cells are written. Columns of any other type are texts.
enum class CellKind : char { Key = 'K', Double = 'F', Date = 'd', Formula = 'o', Text = 'U' };

struct CellFormats {
    FloatFormat floatFormat;
    bool noNans = true;
    bool textsAreFormulas = false;
    QString dateFormat;  // of Qt, for the texts of date columns
};

// The rows of a worksheet as SpreadsheetML. They are staged as UTF-8 in one buffer, which is handed to the sink
// whenever it fills; no row is held, and a cell takes no memory of its own unless it is a date.
class SheetText {
public:
    enum class Outcome { Ok, WriteFailed, TooLarge };
    using Sink = std::function<Status(std::string_view)>;

    // Whatever fits here fits too when it is counted in UTF-16 units in a buffer of 4 MiB.
    static constexpr std::size_t kStagingBytes = 3 * 2097151;

    SheetText(CellFormats formats, Sink sink);

    // The cells of each row, by kind, at A, B, C and on. A cell that is left out leaves its column empty.
    void setColumns(std::vector<CellKind> kinds);

    [[nodiscard]] Outcome writeRow(std::int64_t number, const OneRow& row, std::span<const int> columns);
    // Texts, never formulas.
    [[nodiscard]] Outcome writeTitleRow(std::int64_t number, const QStringList& names);
    // Markup of the sheet around its rows.
    [[nodiscard]] Outcome writeRaw(std::string_view markup);
    [[nodiscard]] Outcome flush();

private:
    // Makes room for `bytes`, flushing if need be.
    bool makeRoom(std::size_t bytes, Outcome& outcome);
    Outcome writeCell(const OneRow& row, int column, std::size_t position, std::string_view number);
    Outcome writeText(std::size_t position, std::string_view number, std::u16string_view text, bool formula);
    void putCellStart(std::size_t position, std::string_view number);
    void put(std::string_view piece) {
        std::memcpy(cursor_, piece.data(), piece.size());
        cursor_ += piece.size();
    }

    CellFormats formats_;
    Sink sink_;
    std::vector<char> staging_;
    char* cursor_;
    char* end_;
    std::vector<CellKind> kinds_;
    struct CellStart {
        std::array<char, 10> bytes;  // `<c r="AB`
        std::size_t length;
    };
    std::vector<CellStart> cellStarts_;
    std::string spans_;
};

}  // namespace brisvane

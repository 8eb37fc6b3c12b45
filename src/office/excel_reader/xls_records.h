#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace brisvane {

// The records of an .xls workbook stream, read for what FreeXL gets wrong: the day of a date after 2100-02-28
// (FreeXL counts 2100, 2200 and 2300 as leap years), an error cell (which it gives as the integer 1), and a number
// whose format shows one field of a date or time (mmm, dd, ss, h), which it takes for a plain number.
class XlsRecords {
public:
    // A stream of a version that this does not read mends nothing.
    explicit XlsRecords(std::string stream);

    bool date1904() const { return date1904_; }

    // Reads the cells of the sheet at that position, counted as FreeXL counts them, of `sheetCount` sheets.
    void selectSheet(int index, int sheetCount);

    struct Cell {
        bool error;             // an error cell; else a number in a format that shows a date or time
        std::uint8_t dateKind;  // 1 the date, 2 the time, 3 both
        double serial;
    };
    // The cell of the selected sheet, when it is one of those; else null.
    const Cell* cellAt(std::int64_t row, int column) const;

private:
    struct Sheet {
        std::uint32_t offset;  // of its first record in the stream
        bool isWorksheet;
    };
    void readWorkbookPart();
    void readSheet(std::uint32_t offset);
    void addNumber(std::uint16_t row, std::uint16_t column, std::uint16_t style, double value);

    std::string stream_;
    bool biff8_ = false;
    bool date1904_ = false;
    std::vector<std::uint8_t> styleDateKinds_;  // of each cell style
    std::vector<Sheet> sheets_;
    std::unordered_map<std::uint64_t, Cell> cells_;
};

}  // namespace brisvane

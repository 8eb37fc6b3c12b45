#pragma once

#include <string>
#include <string_view>

// The fixed parts of a new workbook of one sheet, and the pieces that an update uses too.
namespace brisvane {

inline constexpr char kNewSheetPart[] = "xl/worksheets/sheet1.xml";

// The number formats that "dateFormatExcel" chooses from, by index.
inline constexpr int kDateFormatIds[] = {164, 165, 166, 22, 14, 15, 16, 17, 18, 19, 20, 21};

// The entries before the sheet, in the order in which they are written. The workbook part follows at the end.
std::string newContentTypes();
std::string newPackageRelationships();
std::string newWorkbookRelationships();
std::string newStyles(int dateFormatId);

// The start of a worksheet, up to and with "<sheetData>", and its end after the rows.
std::string_view freshSheetHead();
std::string_view defaultSheetTail();

// The workbook part, with the name escaped and the defined name element, if any, complete.
std::string newWorkbook(const std::string& escapedSheetName, const std::string& definedNameElement);

}  // namespace brisvane

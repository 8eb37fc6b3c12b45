#pragma once

#include <string>

// Workbooks made and read by other programs, for the tests of the workbook writer.
namespace brisvane {

// Each sheet as "== name", then its rows with tabs between the cells, as openpyxl reads them; then each defined name
// as "name=reference", with "@sheet index" for a name of one sheet.
std::string workbookAsText(const std::string& file);
// The cached values of the formulas in place of the formulas.
std::string workbookValuesAsText(const std::string& file);

// Each entry as "name date method", then "damaged: name" for each entry that fails its checksum.
std::string zipListing(const std::string& file);

// What LibreOffice shows of every sheet, each sheet's rows as lines of CSV after "== number".
std::string libreOfficeSheets(const std::string& file);

// The workbook of sheets "Data" (3 rows) and "Other", and a defined name "Items", as each program saves it.
void makeOpenpyxlWorkbook(const std::string& file);
void makeLibreOfficeWorkbook(const std::string& file);
// Laid out as Excel writes its parts: the sheets "Uses" and "Defines" with sheetIds 1 and 3, "Defines" first in
// the package, shared strings, a calculation chain and a calcId.
void makeExcelWorkbook(const std::string& file);

}  // namespace brisvane

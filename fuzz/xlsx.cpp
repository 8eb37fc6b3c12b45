// An XLSX workbook from any bytes, read by readExcel and listed by readExcelSheets as a flow in this process: the
// zip archive through the entry source, the workbook's structure, its shared strings and styles, and the rows of a
// sheet with their cells decoded. The input is the archive, or the contents of its parts (see writePackage); its size
// picks the reader's modes, so that every byte of a seed stays part of the workbook.

#include <QString>

#include <string>

#include "fuzz_support.h"

using namespace brisvane;

namespace {

constexpr std::initializer_list<const char*> kWorkbookParts = {
    "xl/workbook.xml",          "xl/_rels/workbook.xml.rels", "xl/sharedStrings.xml", "xl/styles.xml",
    "xl/worksheets/sheet1.xml", "xl/worksheets/sheet2.xml",   "[Content_Types].xml"};

// Row modes 0 to 3, column modes 0 to 2, the sheet by position or by name, with or without a header, dates by
// style or every styled number as a date, formulas or values.
std::string readerSettings(std::size_t choice) {
    const auto next = [&choice](std::size_t count) {
        const std::size_t value = choice % count;
        choice /= count;
        return std::to_string(value);
    };
    std::string settings = " rowMode='" + next(4) + "' columnMode='" + next(3) + "' sheetMode='" + next(2) + "'";
    settings += " firstLineContainsColumnNames='" + next(2) + "' allisDT='" + next(2) + "'";
    settings += " readFormulas='" + next(2) + "' dropEmptyLine='" + next(2) + "' mergeByName='" + next(2) + "'";
    return settings +
           " sheetIdx='2' sheetName='Sheet1' rowStart1='2' rowStart2='3' rowStart3='1' rowNumber='40'"
           " columnStart1='B' columnStart2='AA' outputFilenames='1' abortIfMissing='0' bufferSize='1'";
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::initialise(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::FlowRunner runner;
    fuzz::clearScratchFolder();
    const std::string path = fuzz::writePackage("book.xlsx", fuzz::textOf({data, size}), kWorkbookParts).toStdString();
    runner.run("<readExcel idx='1' fileName='" + path + "'" + readerSettings(size) +
               "/><printTable idx='2' from='1'/><readExcelSheets idx='3' fileName='" + path +
               "'/><printTable idx='4' from='3'/>");
    return 0;
}

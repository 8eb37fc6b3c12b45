// An XLS workbook of any bytes, read by readExcelOld and listed by readExcelSheets as a flow in this process. The
// size of the input picks the reader's modes, so that every byte of a seed stays part of the workbook.

#include <QString>

#include <string>

#include "fuzz_support.h"

using namespace brisvane;

namespace {

// Row modes 0 to 3, column modes 0 to 2, the sheet by position or by name, with or without a header.
std::string readerSettings(std::size_t choice) {
    const auto next = [&choice](std::size_t count) {
        const std::size_t value = choice % count;
        choice /= count;
        return std::to_string(value);
    };
    std::string settings = " rowMode='" + next(4) + "' columnMode='" + next(3) + "' sheetMode='" + next(2) + "'";
    settings += " firstLineContainsColumnNames='" + next(2) + "' ecc='" + next(5) + "'";
    return settings +
           " sheetIdx='1' sheetName='Sheet1' rowStart1='0' rowStart2='2' rowStart3='1' rowNumber='40'"
           " columnStart1='A' columnStart2='C' outputFilenames='1' abortIfMissing='0'";
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::initialise(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::FlowRunner runner;
    fuzz::clearScratchFolder();
    const std::string path = fuzz::writeScratchFile("book.xls", fuzz::textOf({data, size})).toStdString();
    runner.run("<readExcelOld idx='1' fileName='" + path + "'" + readerSettings(size) +
               "/><printTable idx='2' from='1'/><readExcelSheets idx='3' fileName='" + path +
               "'/><printTable idx='4' from='3'/>");
    return 0;
}

// The workbook writer updating a workbook of any bytes: a sheet added, or one found by name or number and written
// afresh, replaced from a row on or appended to, with a defined name over the rows. The first byte chooses how; the
// rest is the workbook, or the contents of its parts (see writePackage).

#include <QString>

#include "fuzz_support.h"

using namespace brisvane;

namespace {

constexpr char kRows[] =
    "Name:U\tValue:F\tWhen:U\n"
    "a & <b>\t1.5\t2024-02-29\n"
    "=SUM(B1:B2)\t-1e300\t\n"
    "\t\t1999-12-31\n";

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::initialise(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    static fuzz::FlowRunner runner;
    const std::uint8_t how = data[0];
    const QString& folder = fuzz::scratchFolder();

    fuzz::clearScratchFolder();
    const QString source = fuzz::writePackage("source.xlsx", fuzz::textOf({data + 1, size - 1}),
                                              {"xl/workbook.xml", "xl/_rels/workbook.xml.rels", "[Content_Types].xml",
                                               "xl/worksheets/sheet1.xml", "xl/worksheets/sheet2.xml"});
    const QString rows = fuzz::writeScratchFile("rows.tsv", kRows);
    const char* const startRows[] = {"1", "3", "0", "-2"};
    const std::string actions =
        "<readTable idx='1' file='" + rows.toStdString() + "'/>" + "<writeExcel idx='2' from='1' mode='" +
        (how & 1 ? "3" : "4") + "' fileNameSource='" + source.toStdString() + "' fileNameDestination='" +
        (folder + "/output.xlsx").toStdString() + "' sheetMode='" + std::to_string(how >> 1 & 3) + "' sheetIdx='" +
        std::to_string(how >> 3 & 3) + "' sheetName='" + (how & 32 ? "Sheet1" : "Data") + "' startRow='" +
        startRows[how >> 6] +
        "' namedRange='Rows' createIfNotExists='0' ToDate='When' dateFormat='yyyy-MM-dd' ToFormula='Name'/>";
    runner.run(actions);
    return 0;
}

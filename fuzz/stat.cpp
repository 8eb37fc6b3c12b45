// A statistical data set of any bytes, read by readStat as a flow in this process: the first byte chooses the
// format (SAS7BDAT, SPSS .sav and .por, Stata .dta) and whether value labels and variable labels are used; the rest
// is the file.

#include <QString>

#include <array>
#include <string>

#include "fuzz_support.h"

using namespace brisvane;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::initialise(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    static fuzz::FlowRunner runner;
    static constexpr std::array<const char*, 4> kExtensions = {".sas7bdat", ".sav", ".por", ".dta"};
    const std::uint8_t how = data[0];
    const int format = how & 3;
    fuzz::clearScratchFolder();
    const QString path =
        fuzz::writeScratchFile(QString("data") + kExtensions[format], fuzz::textOf({data + 1, size - 1}));
    runner.run("<readStat idx='1' fileFormat='" + std::to_string(format) + "' extractLabels='" +
               std::to_string(how >> 2 & 1) + "' columnNamefromLabel='" + std::to_string(how >> 3 & 1) +
               "' fileName='" + path.toStdString() + "'/><printTable idx='2' from='1'/>");
    return 0;
}

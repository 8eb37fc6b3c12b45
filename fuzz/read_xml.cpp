// An XML file of any bytes, read by readXML with its default settings as a flow in this process: once as records
// at "a/b" with a nested level, and once as the whole document a record. An input that begins as gzip does is read
// as a packed file.

#include "fuzz_support.h"

using namespace brisvane;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::initialise(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::FlowRunner runner;
    fuzz::clearScratchFolder();
    const std::string path = fuzz::writeDocumentFile("input.xml", {data, size}).toStdString();
    runner.run("<readXML idx='1' fileName='" + path +
               "'><Level initialPath='a'><e path='id'/><e path='c'/><e path='c[1]/k'/><e path='c?'/></Level>"
               "<Level initialPath='c'><e path=''/><e path='k'/></Level></readXML><printTable idx='2' from='1'/>"
               "<readXML idx='3' fileName='" +
               path + "'><e path='b/c'/><e path='b[1]'/></readXML><printTable idx='4' from='3'/>");
    return 0;
}

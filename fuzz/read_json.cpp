// A JSON file of any bytes, read by readJSON with its default settings as a flow in this process: once as records
// under "a" with a nested level, once as the whole document a record, and once a document a line. An input that
// begins as gzip does is read as a packed file.

#include "fuzz_support.h"

using namespace brisvane;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::initialise(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::FlowRunner runner;
    fuzz::clearScratchFolder();
    const std::string path = fuzz::writeDocumentFile("input.json", {data, size}).toStdString();
    runner.run("<readJSON idx='1' fileName='" + path +
               "'><Level initialPath='a'><e path='id'/><e path='name'/><e path='list/[1]'/></Level>"
               "<Level initialPath='list'><e path=''/><e path='k'/></Level></readJSON><printTable idx='2' from='1'/>"
               "<readJSON idx='3' fileName='" +
               path +
               "'><e path='[0]/id'/><e path='[1]/list/[0]'/></readJSON><printTable idx='4' from='3'/>"
               "<readJSON idx='5' fileName='" +
               path + "' oneJSONPerRow='1'><e path='id'/><e path='a'/></readJSON><printTable idx='6' from='5'/>");
    return 0;
}

// The template writers on a template of any bytes: the copy of the package with its parts rewritten, as the document
// filler (text and picture markers), the table inserter and the chart report do it. The first byte chooses the
// writer and whether the template is taken as a Word document, a presentation or a workbook; the rest is the template,
// or the contents of its parts (see writePackage).

#include <QString>

#include "fuzz_support.h"

using namespace brisvane;

namespace {

// A few rows whose values need escaping, line breaks and blanks kept.
constexpr char kRows[] =
    "City:U\tValue:F\tPicture:U\ttemplateFile:U\twordFile:U\n"
    "Antwerpen & <Gent>\t12.5\t%1/picture.png\t%1/%2\t%1/%3\n"
    " K\xc3\xb6ln \\n am \"Rhein\"\r\n\t-3\t%1/picture.png\t%1/%2\t%1/%3\n"
    "\t\t\t%1/%2\t%1/%3\n";

std::string actionsFor(int writer, const QString& folder, const QString& templateName, const QString& outputName) {
    const std::string table = (folder + "/rows.tsv").toStdString();
    const std::string read = "<readTable idx='1' file='" + table + "'/>";
    const std::string templatePath = (folder + '/' + templateName).toStdString();
    const std::string outputPath = (folder + '/' + outputName).toStdString();
    switch (writer) {
        case 0:
            return read +
                   "<writeDoc idx='2' from='1'><text><c>City</c><c>Value</c></text>"
                   "<image><c>Picture</c></image></writeDoc>";
        case 1:
            return read + "<writeDocTable idx='2' from='1' template='" + templatePath + "' output='" + outputPath +
                   "'><v markerName='T1' colWidths='2400,1600' styleID='TableGrid'/></writeDocTable>";
        default:
            return read + "<writeReport idx='2' from='1' nPinIn='1' template='" + templatePath + "' output='" +
                   outputPath +
                   "'><Chart type='0' name='sales'><axis pinIdx='0'>City</axis><axis pinIdx='0'>Value</axis>"
                   "</Chart></writeReport>";
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::initialise(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    static fuzz::FlowRunner runner;
    const int writer = data[0] % 3;
    // The chart report fills workbooks too; the other two take any template that is not Word as a presentation.
    const int kind = data[0] / 3 % 3;
    const QString extension = kind == 0 ? ".docx" : kind == 1 ? ".pptx" : ".xlsx";
    const QString templateName = "template" + extension;
    const QString outputName = "output" + extension;
    const QString& folder = fuzz::scratchFolder();

    fuzz::clearScratchFolder();
    const std::string_view bytes = fuzz::textOf({data + 1, size - 1});
    if (kind == 0) {
        (void)fuzz::writePackage(
            templateName, bytes,
            {"word/document.xml", "word/_rels/document.xml.rels", "word/charts/chart1.xml", "[Content_Types].xml"});
    } else if (kind == 1) {
        (void)fuzz::writePackage(templateName, bytes,
                                 {"ppt/slides/slide1.xml", "ppt/slides/_rels/slide1.xml.rels", "ppt/charts/chart1.xml",
                                  "[Content_Types].xml"});
    } else {
        (void)fuzz::writePackage(
            templateName, bytes,
            {"xl/worksheets/sheet1.xml", "xl/sharedStrings.xml", "xl/charts/chart1.xml", "[Content_Types].xml"});
    }
    (void)fuzz::writeScratchFile("picture.png", "\x89PNG\r\n\x1a\n");
    (void)fuzz::writeScratchFile("rows.tsv",
                                 QString::fromUtf8(kRows).arg(folder, templateName, outputName).toStdString());
    runner.run(actionsFor(writer, folder, templateName, outputName));
    return 0;
}

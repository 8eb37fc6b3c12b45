/*
 * Builds small Office packages whose charts hold tagged series, runs a flow over them that reads
 * two tables and writes a report, and compares the output parts with the expected XML. The fixture
 * writes the tables and loads the flow; a test then judges the status table, the log and the
 * output package. The expected strings depend on the fixture's rows and on the order of the axis
 * elements, so a change to either must be carried into them.
 */
#include <gmock/gmock.h>

#include "office/templates/chart_series.h"
#include "office/templates/package_fixtures.h"
#include "support/flow_test.h"
#include "support/shell.h"

namespace brisvane {
namespace {

const std::string kChartHead =
    "<c:chartSpace xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\">"
    "<c:chart><c:plotArea>";
const std::string kChartTail = "</c:plotArea></c:chart></c:chartSpace>";

// The first series is tagged with a lower-case d and extra blanks, yet the definition named Sales
// must match it. It holds references, an empty literal and a cached value, so each of these forms
// of former data is seen to be replaced. The second series has no tag.
const std::string kBarSeries =
    "<c:barChart><c:ser><c:tx><c:v>[[KEMdata  Sales ]]</c:v></c:tx><c:errBars><c:plus><c:numRef><c:f>S!B1</c:f>"
    "</c:numRef></c:plus><c:minus><c:numLit/></c:minus></c:errBars><c:cat><c:strRef><c:f>S!A1:A3</c:f><c:strCache>"
    "<c:ptCount val=\"1\"/><c:pt idx=\"0\"><c:v>old</c:v></c:pt></c:strCache></c:strRef></c:cat><c:val><c:numRef>"
    "<c:f>S!B1:B3</c:f></c:numRef></c:val></c:ser><c:ser><c:tx><c:v>kept</c:v></c:tx><c:val><c:numRef><c:f>S!C1"
    "</c:f></c:numRef></c:val></c:ser></c:barChart>";

class WriteReport : public FlowTest {
protected:
    // Pin 0 has the categories and error bars, pin 1 the values.
    FlowOutcome write(const std::string& templateName, const std::string& charts, int pins = 2) {
        return run(*flow(templateName, "out-" + templateName, charts, pins));
    }
    // Returns the flow loaded but not run, for a test that must change its parameters first. It
    // writes both tables on each call, so an a.tsv or b.tsv that a test made before is
    // overwritten.
    std::unique_ptr<Flow> flow(const std::string& templateName, const std::string& output, const std::string& charts,
                               int pins = 2) {
        // The second row has an empty name, so it is a point without a category. The third has
        // characters that XML must escape and, under minus, a text that is no number.
        writeFile("a.tsv", "name:U\tplus:F\tminus:U\nNorth\t1\t2\n\t3\t4\nA & <B>\t5\tabc\n");
        // This table has one row more than the other. Next to the categories, just its rows 0 and
        // 2 give points: row 1 has an empty name, and row 3 has none.
        writeFile("b.tsv", "amount:U\n10\n-\n 0.0 \n12\n");
        return load(
            "<readTable idx='1' file='a.tsv'/><readTable idx='2' file='b.tsv'/><writeReport idx='3' "
            "from='1,2' nPinIn='" +
            std::to_string(pins) + "' template='" + templateName + "' output='" + output + "'>" + charts +
            "</writeReport><printTable idx='4' from='3'/>");
    }
};

// The position of an axis decides its role, whatever its pin: categories, values, plus errors,
// minus errors. The values come from the other table and are matched to the categories by row
// number.
const std::string kSales =
    "<Chart type='0' name='Sales'><axis pinIdx='0'>name</axis><axis pinIdx='1'>amount</axis>"
    "<axis pinIdx='0'>plus</axis><axis pinIdx='0'>minus</axis></Chart>";

TEST_F(WriteReport, FillsTheTaggedSeriesOfEveryPackageKind) {
    // A count covers the whole column while points are written just for rows with a category, so
    // the error bars say 3 and the values 4, yet both list the indexes 0 and 2. In row 2 both abc
    // and the padded 0.0 turn into 0.
    const std::string filled =
        "<c:barChart><c:ser><c:tx><c:v></c:v></c:tx><c:errBars><c:plus><c:numLit><c:ptCount val=\"3\"/><c:pt "
        "idx=\"0\"><c:v>1</c:v></c:pt><c:pt idx=\"2\"><c:v>5</c:v></c:pt></c:numLit></c:plus><c:minus><c:numLit>"
        "<c:ptCount val=\"3\"/><c:pt idx=\"0\"><c:v>2</c:v></c:pt><c:pt idx=\"2\"><c:v>0</c:v></c:pt></c:numLit>"
        "</c:minus></c:errBars><c:cat><c:strLit><c:ptCount val=\"3\"/><c:pt idx=\"0\"><c:v>North</c:v></c:pt><c:pt "
        "idx=\"2\"><c:v>A &amp; &lt;B&gt;</c:v></c:pt></c:strLit></c:cat><c:val><c:numLit><c:ptCount val=\"4\"/>"
        "<c:pt idx=\"0\"><c:v>10</c:v></c:pt><c:pt idx=\"2\"><c:v>0</c:v></c:pt></c:numLit></c:val></c:ser>"
        "<c:ser><c:tx><c:v>kept</c:v></c:tx>";
    for (const std::string folder : {"xl", "ppt", "word"}) {
        const std::string name = folder == "xl" ? "t.xlsx" : folder == "ppt" ? "t.pptx" : "t.docx";
        makePackage(name, {{"[Content_Types].xml", kContentTypesHead + "</Types>"},
                           {folder + "/charts/chart1.xml", kChartHead + kBarSeries + kChartTail},
                           {folder + "/other.xml", "<x>[[KEMData Sales]]</x>"}});
        const FlowOutcome outcome = write(name, kSales);
        EXPECT_THAT(outcome, Gives("WriteReportStatus:U\nok\n")) << name;
        EXPECT_THAT(entryOf("out-" + name, folder + "/charts/chart1.xml"), HasSubstr(filled)) << name;
        EXPECT_EQ(entryOf("out-" + name, folder + "/other.xml"), "<x>[[KEMData Sales]]</x>");
    }
}

// Type 13 gives its three axes to the x values, the y values and the bubble sizes, in this order.
// The elements start out empty, and the row with the empty x value is left out of all three.
TEST_F(WriteReport, BubbleSizesAndDefaultKinds) {
    const std::string bubble =
        "<c:bubbleChart><c:ser><c:tx><c:v>[[kemdata B]]</c:v></c:tx><c:xVal></c:xVal><c:yVal></c:yVal>"
        "<c:bubbleSize></c:bubbleSize></c:ser></c:bubbleChart>";
    makePackage("t.xlsx", {{"xl/charts/chart1.xml", kChartHead + bubble + kChartTail}});
    const FlowOutcome outcome =
        write("t.xlsx",
              "<Chart type='13' name='B'><axis pinIdx='0'>name</axis><axis pinIdx='0'>plus</axis><axis "
              "pinIdx='0'>minus</axis></Chart>");
    EXPECT_TRUE(outcome.succeeded);
    EXPECT_THAT(entryOf("out-t.xlsx", "xl/charts/chart1.xml"),
                HasSubstr("<c:xVal><c:strLit><c:ptCount val=\"3\"/><c:pt idx=\"0\"><c:v>North</c:v></c:pt><c:pt "
                          "idx=\"2\"><c:v>A &amp; &lt;B&gt;</c:v></c:pt></c:strLit></c:xVal><c:yVal><c:numLit>"
                          "<c:ptCount val=\"3\"/><c:pt idx=\"0\"><c:v>1</c:v></c:pt><c:pt idx=\"2\"><c:v>5</c:v>"
                          "</c:pt></c:numLit></c:yVal><c:bubbleSize><c:numLit><c:ptCount val=\"3\"/><c:pt "
                          "idx=\"0\"><c:v>2</c:v></c:pt><c:pt idx=\"2\"><c:v>0</c:v></c:pt></c:numLit>"
                          "</c:bubbleSize>"));
}

// A series whose definition names no column keeps its data, and loses its tag like every bound series.
TEST_F(WriteReport, ASeriesWithoutColumnsKeepsItsData) {
    makePackage("t.xlsx", {{"xl/charts/chart1.xml", kChartHead + kBarSeries + kChartTail}});
    EXPECT_THAT(write("t.xlsx", "<Chart type='0' name='Sales'/>"), Gives("WriteReportStatus:U\nok\n"));
    std::string expected = kChartHead + kBarSeries + kChartTail;
    // The literal must match the one in kBarSeries: if find returned npos, erase would throw
    // std::out_of_range.
    expected.erase(expected.find("[[KEMdata  Sales ]]"), std::string_view("[[KEMdata  Sales ]]").size());
    EXPECT_EQ(entryOf("out-t.xlsx", "xl/charts/chart1.xml"), expected);
}

// A definition names columns for every role of its type; a series reads only those of the roles that it has.
TEST_F(WriteReport, OnlyTheRolesOfTheSeriesAreFilled) {
    // Without categories each row gives a point, so all four are here where the bar chart has two.
    // The lone minus sign in row 1 and the 0.0 in row 2 both become 0.
    const std::string values =
        "<c:val><c:numLit><c:ptCount val=\"4\"/><c:pt idx=\"0\"><c:v>10</c:v></c:pt><c:pt idx=\"1\"><c:v>0</c:v>"
        "</c:pt><c:pt idx=\"2\"><c:v>0</c:v></c:pt><c:pt idx=\"3\"><c:v>12</c:v></c:pt></c:numLit></c:val>";
    const std::string pie =
        "<c:pieChart><c:ser><c:tx><c:v>[[KEMData Sales]]</c:v></c:tx><c:val><c:numRef><c:f>S!B1"
        "</c:f></c:numRef></c:val></c:ser></c:pieChart>";
    makePackage("t.xlsx", {{"xl/charts/chart1.xml", kChartHead + pie + kChartTail}});
    // One error bar axis names a column that does not exist, the other a pin beyond the two. The
    // run still succeeds, since a series without error bars has no use for either.
    const std::string unknownErrorBars =
        "<Chart type='0' name='Sales'><axis pinIdx='0'>name</axis><axis pinIdx='1'>amount</axis>"
        "<axis pinIdx='0'>nope</axis><axis pinIdx='5'>nope</axis></Chart>";
    EXPECT_THAT(write("t.xlsx", unknownErrorBars), Gives("WriteReportStatus:U\nok\n"));
    EXPECT_EQ(
        entryOf("out-t.xlsx", "xl/charts/chart1.xml"),
        kChartHead + "<c:pieChart><c:ser><c:tx><c:v></c:v></c:tx>" + values + "</c:ser></c:pieChart>" + kChartTail);
}

// Every tag of a series leaves the report, however many its name holds.
TEST_F(WriteReport, EveryTagOfASeriesIsRemoved) {
    std::string twoTags = kBarSeries;
    twoTags.replace(twoTags.find("[[KEMdata  Sales ]]"), std::string_view("[[KEMdata  Sales ]]").size(),
                    "[[KEMData Sales]] and [[kemdata Sales]]");
    makePackage("t.pptx", {{"ppt/charts/chart1.xml", kChartHead + twoTags + kChartTail}});
    EXPECT_THAT(write("t.pptx", kSales), Gives("WriteReportStatus:U\nok\n"));
    const std::string chart = entryOf("out-t.pptx", "ppt/charts/chart1.xml");
    EXPECT_THAT(chart, HasSubstr("<c:ser><c:tx><c:v> and </c:v></c:tx><c:errBars><c:plus><c:numLit>"));
    EXPECT_THAT(chart, Not(HasSubstr("KEMData")));
    // First and last occurrence agree, so there is one plus element: two tags must not fill the
    // series twice.
    EXPECT_EQ(chart.find("<c:plus>"), chart.rfind("<c:plus>"));
}

// The template's name is expanded before its kind is known.
TEST_F(WriteReport, ATemplateNamedThroughAVariable) {
    makePackage("t.docx", {{"word/charts/chart1.xml", kChartHead + kBarSeries + kChartTail}});
    // Here loading is kept apart from running, because the variable has to be set in between;
    // write() would run the flow at once.
    const auto report = flow("${tpl}", "out.docx", kSales);
    report->parameters().variables["tpl"] = "t.docx";
    EXPECT_THAT(run(*report), Gives("WriteReportStatus:U\nok\n"));
    EXPECT_THAT(entryOf("out.docx", "word/charts/chart1.xml"), HasSubstr("<c:pt idx=\"0\"><c:v>North</c:v>"));
}

TEST_F(WriteReport, CharactersThatXmlCannotHoldAreReplacedWithOneWarning) {
    makePackage("t.xlsx", {{"xl/charts/chart1.xml", kChartHead + kBarSeries + kChartTail}});
    writeFile("a.tsv", "name:U\tv:U\na\x01\t1\nb\x02\t2\n");
    const FlowOutcome outcome =
        run("<readTable idx='1' file='a.tsv'/><writeReport idx='2' from='1' template='t.xlsx' output='o.xlsx'>"
            "<Chart type='0' name='Sales'><axis pinIdx='0'>name</axis><axis pinIdx='0'>v</axis></Chart>"
            "</writeReport>");
    EXPECT_TRUE(outcome.succeeded && outcome.warned);
    EXPECT_EQ(outcome.log,
              "2 \nWARNING writing to report file 'o.xlsx': some values hold characters that XML cannot hold; each is "
              "written as U+FFFD\n|");
    // EF BF BD is U+FFFD in UTF-8. The letter before it stays, so the character is replaced and
    // not the whole value.
    EXPECT_THAT(entryOf("o.xlsx", "xl/charts/chart1.xml"),
                HasSubstr("<c:pt idx=\"0\"><c:v>a\xEF\xBF\xBD</c:v></c:pt><c:pt idx=\"1\"><c:v>b\xEF\xBF\xBD</c:v>"));
}

TEST(ChartValues, ZeroOrNotANumber) {
    for (const char16_t* zero : {u"", u"0", u"-0", u"0.", u"0.000", u".0", u"+", u"-", u"abc", u"x1"})
        EXPECT_TRUE(isZeroOrNotNumber(zero)) << QString::fromStdU16String(zero).toStdString();
    // The beginning of a text decides, so 12abc is a number while x1 above is not. The text 00 is
    // listed here too, so the check is no plain comparison of the parsed value with 0.
    for (const char16_t* number : {u"12", u"0.5", u"-3.2", u"05", u"00", u"12abc", u"+.5"})
        EXPECT_FALSE(isZeroOrNotNumber(number)) << QString::fromStdU16String(number).toStdString();
}

TEST_F(WriteReport, Failures) {
    makePackage("t.xlsx", {{"xl/charts/chart1.xml", kChartHead + kBarSeries + kChartTail}});
    // A ZIP file has its directory at the end, so its first 200 bytes cannot be opened as a
    // package.
    writeFile("cut.xlsx", readFile("t.xlsx").substr(0, 200));
    const std::string missing =
        "<Chart type='0' name='Sales'><axis pinIdx='0'>nope</axis><axis pinIdx='1'>amount</axis></Chart>";
    // Each case differs in one point from a run that would succeed. There is no t.xls in the
    // folder, yet its message is about the extension, so the kind is judged before the file is
    // read. Without charts the run fails because the template's tag then has no definition.
    const struct {
        std::string templateName;
        std::string charts;
        int pins;
        std::string message;
    } cases[] = {
        {"t.xlsx", "", 2, "1 \nERROR: The template file 't.xlsx' contains a new un-initialized tag named 'Sales'\n|"},
        {"t.xlsx", missing, 2, "1 \nERROR: cannot find column 'nope' on input pin 0.\n|"},
        {"t.xlsx", kSales, 0, "1 \nERROR: nPinIn must be 1 or more, not 0\n|"},
        {"t.xlsx", "<Chart type='15' name='Sales'/>", 2, "the chart 'Sales' has the unknown type 15"},
        {"t.xlsx", kSales, 1, "the chart 'Sales' reads the input pin 1, which it does not have"},
        {"t.xls", kSales, 2, "has unknown extention type (not .xlsx, .pptx, .docx)"},
        {"none.xlsx", kSales, 2, "1 \nERROR: cannot read Report Template file none.xlsx\n|"},
        {"cut.xlsx", kSales, 2, "1 \nERROR: cannot read Report Template file cut.xlsx\n|"},
    };
    for (const auto& [templateName, charts, pins, message] : cases) {
        const FlowOutcome outcome = write(templateName, charts, pins);
        EXPECT_THAT(outcome, FailsWith(message)) << message;
        EXPECT_THAT(outcome.table, Not(HasSubstr("ok"))) << message;
        // A failed run must leave no output file, not even a partial one. The cases share the
        // folder, so a leftover would also fail those after it.
        EXPECT_THAT(filesIn(), ElementsAre("a.tsv", "b.tsv", "cut.xlsx", "t.xlsx")) << message;
    }
}

TEST_F(WriteReport, ATemplateWithoutTagsIsCopied) {
    makePackage("t.docx", {{"word/charts/chart1.xml", kChartHead + kChartTail}, {"word/a.xml", "<a/>"}});
    const FlowOutcome outcome = write("t.docx", kSales);
    EXPECT_TRUE(outcome.succeeded);
    EXPECT_EQ(outcome.log, "2 \nwarning: couldn't find any tag to replace ([[KEMData <reference>]]) in file t.docx|");
    EXPECT_EQ(entriesOf("out-t.docx"), "word/charts/chart1.xml\nword/a.xml\n");
}

TEST_F(WriteReport, SavesItsSettings) {
    EXPECT_EQ(save("<writeReport idx='1'/>"),
              "<writeReport idx='1' minVersion='2.08'  nPinIn='1' output='' template=''>\n</writeReport>\n");
    // Saving has to reproduce this text exactly, so it already has the saved layout and escapes.
    // The empty axis is kept too: roles go by position, so dropping one would shift any that
    // follow.
    const std::string all =
        "<writeReport idx='1' minVersion='2.08'  nPinIn='2' output='o&amp;.xlsx' template='&gt;t.xlsx'>\n"
        "  <Chart type='13' name='B'>\n    <axis pinIdx='0'>x</axis>\n    <axis pinIdx='1'>y</axis>\n"
        "    <axis pinIdx='0'>size</axis>\n  </Chart>\n"
        "  <Chart type='1' name='C'>\n    <axis pinIdx='0'>a</axis>\n    <axis pinIdx='0'></axis>\n  </Chart>\n"
        "</writeReport>\n";
    EXPECT_EQ(save(all), all);
}

}  // namespace
}  // namespace brisvane

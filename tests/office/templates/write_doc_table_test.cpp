#include <gmock/gmock.h>

#include "office/templates/package_fixtures.h"
#include "office/templates/write_doc_table_action.h"
#include "support/flow_test.h"
#include "support/shell.h"

namespace brisvane {
namespace {

const std::string kNormalStyle =
    "<w:style w:type=\"table\" w:default=\"1\" w:styleId=\"TableNormal\"><w:name w:val=\"Normal Table\"/></w:style>";

class WriteDocTable : public FlowTest {
protected:
    // Each table feeds one pin of the action, in order.
    FlowOutcome write(const std::vector<std::string>& tables, const std::string& settings) {
        std::string flow;
        std::string from;
        for (std::size_t i = 0; i < tables.size(); ++i) {
            const std::string n = std::to_string(i + 1);
            writeFile("in" + n + ".tsv", tables[i]);
            flow += "<readTable idx='" + n + "' file='in" + n + ".tsv'/>";
            from += (i ? "," : "") + n;
        }
        return run(flow + "<writeDocTable idx='9' from='" + from + "' template='t.docx' output='o.docx' " + settings);
    }
};

TEST_F(WriteDocTable, PutsEachPinsTableAtItsMarker) {
    makePackage("t.docx",
                wordParts("<w:p><w:r><w:t>%T1%</w:t></w:r></w:p>"
                          "<w:p w:rsidR=\"1\"><w:pPr><w:jc w:val=\"center\"/></w:pPr><w:r><w:rPr><w:b/></w:rPr>"
                          "<w:t>Before %T2% after</w:t></w:r></w:p><w:p><w:r><w:t>%T3% and %T1%</w:t></w:r></w:p>",
                          "", kNormalStyle));
    const FlowOutcome outcome =
        write({"a:U\tb:F\tc:K\nx & <y>\t1.5\t7\n two\\r\\nlines \t\\N\t\\N\n", "n:U\n1\n2\n", "e:U\n"},
              "><v markerName='T1' colWidths='' styleID='TableGrid'/>"
              "<v markerName='T2' colWidths='100' styleID='x&amp;y&lt;' includeHeaders='0'/>"
              "<v markerName='T3' colWidths='' styleID=''/></writeDocTable>");
    EXPECT_TRUE(outcome.succeeded);
    EXPECT_TRUE(outcome.warned);
    EXPECT_EQ(outcome.log, "2 WARNING reading table on input pin 2: Input table is empty?|");
    EXPECT_EQ(docxBlocksOf("o.docx"),
              "table Table Grid\n  a / b / c\n  x & <y> / 1.5 / 7\n   two|lines  /  / \n"
              "p \n"  // the marker's paragraph, opened again
              "p Before \ntable Normal Table\n  1\n  2\np  after\n"
              "p %T3% and \ntable Table Grid\n  a / b / c\n  x & <y> / 1.5 / 7\n   two|lines  /  / \np \n");
    const std::string document = entryOf("o.docx", "word/document.xml");
    EXPECT_THAT(document, HasSubstr("<w:gridCol w:w=\"3333\"/><w:gridCol w:w=\"3333\"/><w:gridCol w:w=\"3333\"/>"));
    EXPECT_THAT(document, HasSubstr("<w:tcW w:w=\"3333\" w:type=\"dxa\"/>"));
    EXPECT_THAT(document, HasSubstr("<w:tblStyle w:val=\"x&amp;y&lt;\"/>"));
    // The properties of the paragraph and of the run come back behind the table.
    EXPECT_THAT(document, HasSubstr("</w:tbl><w:p w:rsidR=\"1\"><w:pPr><w:jc w:val=\"center\"/></w:pPr><w:r><w:rPr>"
                                    "<w:b/></w:rPr><w:t xml:space=\"preserve\"> after</w:t>"));
    EXPECT_THAT(
        entryOf("o.docx", "word/styles.xml"),
        HasSubstr(kNormalStyle + "<w:style w:type=\"table\" w:styleId=\"TableGrid\"><w:name w:val=\"Table Grid\"/>"));
}

TEST_F(WriteDocTable, Widths) {
    makePackage("t.docx", wordParts("<w:p><w:r><w:t>%T1%</w:t></w:r></w:p>"));
    const std::string table = "a:U\tb:U\tc:U\td:U\te:U\n1\t2\t3\t4\t5\n";
    const FlowOutcome outcome = write({table}, "><v markerName='T1' colWidths='10,20,' styleID=''/></writeDocTable>");
    EXPECT_TRUE(outcome.succeeded);
    EXPECT_EQ(outcome.log,
              "2 Warning reading table on input pin 0: Number of columns of input table does not match number of "
              "widths given?|");
    EXPECT_THAT(entryOf("o.docx", "word/document.xml"),
                HasSubstr("<w:gridCol w:w=\"10\"/><w:gridCol w:w=\"20\"/><w:gridCol w:w=\"\"/><w:gridCol "
                          "w:w=\"10\"/><w:gridCol w:w=\"20\"/>"));
}

TEST_F(WriteDocTable, StylesPartsThatKeepTheirTableStyles) {
    const std::string other = "<w:style w:type=\"table\" w:styleId=\"Mine\"><w:name w:val=\"Mine\"/></w:style>";
    for (const std::string& styles : {other, kNormalStyle + other}) {
        makePackage("t.docx", wordParts("<w:p><w:r><w:t>%T1%</w:t></w:r></w:p>", "", styles));
        EXPECT_TRUE(write({"a:U\n1\n"}, "/>").succeeded);
        EXPECT_THAT(entryOf("o.docx", "word/styles.xml"), Not(HasSubstr("TableGrid")));
    }
}

TEST_F(WriteDocTable, Failures) {
    makePackage("t.docx", wordParts("<w:p><w:r><w:t>%T1%</w:t></w:r></w:p>"));
    writeFile("bad.docx", "PK\5\6 broken");
    const std::pair<std::string, std::string> cases[] = {
        {"template='t.docx' output='o.docx'><v markerName='A'/><v markerName='A'/></writeDocTable>",
         "1 ERROR : Marker 'A' on pin 1 already exists. All markers must be different.\n|"},
        {"template='bad.docx' output='o.docx'/>", "1 ERROR: cannot read Report Template file bad.docx\n|"},
        {"template='t.docx' output='t.docx'/>", "1 ERROR: the output file 't.docx' is the template itself.\n|"},
        {"template='t.docx' output='no/such/o.docx'/>", "1 ERROR: Cannot write Report file 'no/such/o.docx'.\n|"},
        {"template='' output='o.docx'/>", "1 No Template File?|"},
        {"template='t.docx' output=''/>", "1 No Output File?|"},
    };
    writeFile("in.tsv", "a:U\n1\n");
    for (const auto& [settings, message] : cases) {
        const std::string pins = settings.find("<v") == std::string::npos ? "1" : "1,2";
        const FlowOutcome outcome =
            run("<readTable idx='1' file='in.tsv'/><readTable idx='2' file='in.tsv'/>"
                "<writeDocTable idx='9' from='" +
                pins + "' " + settings);
        EXPECT_FALSE(outcome.succeeded) << settings;
        EXPECT_THAT(outcome.log, HasSubstr(message)) << settings;
        EXPECT_THAT(filesIn(), ElementsAre("bad.docx", "in.tsv", "t.docx")) << settings;
    }
}

TEST_F(WriteDocTable, SavesItsSettings) {
    EXPECT_EQ(save("<writeDocTable idx='1'/>"),
              "<writeDocTable idx='1' minVersion='2.2' template='' output=''>\n"
              " <v markerName='T1' colWidths='' styleID=''/>\n</writeDocTable>\n");
    const std::string all =
        "<writeDocTable idx='1' minVersion='2.2' template='t&amp;.docx' output='o.docx' processCR='0' "
        "processLF='1'>\n <v markerName='A' colWidths='1,2' styleID='S' includeHeaders='0'/>\n"
        " <v markerName='B' colWidths='' styleID=''/>\n</writeDocTable>\n";
    EXPECT_EQ(save(all), all);
}

}  // namespace
}  // namespace brisvane

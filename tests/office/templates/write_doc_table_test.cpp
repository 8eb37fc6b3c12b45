/*
 * Runs the writeDocTable action on small templates and checks the document that comes out, the log
 * and the files left behind. A test makes t.docx, then write() stores the tables as TSV files,
 * builds a flow of one reader for each table and one writer, and runs it; o.docx is then read back
 * by python-docx, LibreOffice or as raw XML. Expected texts use the block format of the package
 * fixtures, where "p" is a paragraph, "table" a table and "|" a break. Log messages count input
 * pins from 0, so the third table is pin 2.
 */
#include <gmock/gmock.h>

#include "office/templates/package_fixtures.h"
#include "office/templates/write_doc_table_action.h"
#include "support/flow_test.h"
#include "support/shell.h"

namespace brisvane {
namespace {

// The default table style. With this alone in the styles part, the output gains a "TableGrid"
// style right behind it; with another table style present, nothing is added.
const std::string kNormalStyle =
    "<w:style w:type=\"table\" w:default=\"1\" w:styleId=\"TableNormal\"><w:name w:val=\"Normal Table\"/></w:style>";

class WriteDocTable : public FlowTest {
protected:
    // Each table feeds one pin of the action, in order.
    FlowOutcome write(const std::vector<std::string>& tables, const std::string& settings) {
        // The template must already stand in t.docx. `settings` ends the start tag that is left
        // open here, so it is either "/>" or "><v .../></writeDocTable>". Without "v" elements the
        // action has one marker, T1.
        std::string flow;
        std::string from;
        // Readers are numbered from 1 and listed in the order of the tables: three tables give
        // in1.tsv to in3.tsv and from='1,2,3'. The writer is 9, so up to eight tables keep the
        // numbers distinct.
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
    // Three positions of a marker: alone in its paragraph, in the middle of a formatted run, and
    // two markers in one run, of which T1 appears for the second time.
    makePackage("t.docx",
                wordParts("<w:p><w:r><w:t>%T1%</w:t></w:r></w:p>"
                          "<w:p w:rsidR=\"1\"><w:pPr><w:jc w:val=\"center\"/></w:pPr><w:r><w:rPr><w:b/></w:rPr>"
                          "<w:t>Before %T2% after</w:t></w:r></w:p><w:p><w:r><w:t>%T3% and %T1%</w:t></w:r></w:p>",
                          "", kNormalStyle));
    // In the TSV, \r\n inside a value is a line end and \N is a null. The line end becomes one
    // break in the cell, and the nulls become empty cells.
    const FlowOutcome outcome =
        write({"a:U\tb:F\tc:K\nx & <y>\t1.5\t7\n two\\r\\nlines \t\\N\t\\N\n", "n:U\n1\n2\n", "e:U\n"},
              "><v markerName='T1' colWidths='' styleID='TableGrid'/>"
              "<v markerName='T2' colWidths='100' styleID='x&amp;y&lt;' includeHeaders='0'/>"
              "<v markerName='T3' colWidths='' styleID=''/></writeDocTable>");
    // A table with no rows is no failure: the run succeeds with a warning, and %T3% stays in the
    // text.
    EXPECT_TRUE(outcome.succeeded);
    EXPECT_TRUE(outcome.warned);
    EXPECT_EQ(outcome.log, "2 WARNING reading table on input pin 2: Input table is empty?|");
    // A marker at the start of its paragraph leaves no empty paragraph before the table, but the
    // paragraph is opened again behind it. T1 is used twice and gives two tables. Table 2 has
    // includeHeaders='0', so its heading "n" is absent. In "   two|lines" two spaces come from the
    // reader and the third from the value.
    EXPECT_EQ(docxBlocksOf("o.docx"),
              "table Table Grid\n  a / b / c\n  x & <y> / 1.5 / 7\n   two|lines  /  / \n"
              "p \n"  // the marker's paragraph, opened again
              "p Before \ntable Normal Table\n  1\n  2\np  after\n"
              "p %T3% and \ntable Table Grid\n  a / b / c\n  x & <y> / 1.5 / 7\n   two|lines  /  / \np \n");
    const std::string document = entryOf("o.docx", "word/document.xml");
    // Without given widths the three columns share the same width, which is repeated in the cells.
    EXPECT_THAT(document, HasSubstr("<w:gridCol w:w=\"3333\"/><w:gridCol w:w=\"3333\"/><w:gridCol w:w=\"3333\"/>"));
    EXPECT_THAT(document, HasSubstr("<w:tcW w:w=\"3333\" w:type=\"dxa\"/>"));
    // The style name x&y< comes from the settings and must be escaped again for the attribute. No
    // such style exists, so python-docx reports the default "Normal Table" above.
    EXPECT_THAT(document, HasSubstr("<w:tblStyle w:val=\"x&amp;y&lt;\"/>"));
    // The properties of the paragraph and of the run come back behind the table.
    EXPECT_THAT(document, HasSubstr("</w:tbl><w:p w:rsidR=\"1\"><w:pPr><w:jc w:val=\"center\"/></w:pPr><w:r><w:rPr>"
                                    "<w:b/></w:rPr><w:t xml:space=\"preserve\"> after</w:t>"));
    // The template's styles part had the default style only, so the style that T1 asks for is
    // added directly behind it.
    EXPECT_THAT(
        entryOf("o.docx", "word/styles.xml"),
        HasSubstr(kNormalStyle + "<w:style w:type=\"table\" w:styleId=\"TableGrid\"><w:name w:val=\"Table Grid\"/>"));
}

// Word puts runs inside insertions, links, content controls, fields, smart tags and custom XML. The marker's table
// closes them all, with the run and the paragraph, and opens them again behind it.
TEST_F(WriteDocTable, AMarkerInsideTheElementsOfItsParagraph) {
    // LibreOffice shows a field's own value, the document's title, in place of the text that the field holds.
    const struct {
        // Markup put directly before and after the run that holds the marker. The last container
        // nests three elements, which must be closed in reverse order and opened again in the
        // first.
        std::string open;
        std::string close;
        bool textShown = true;
    } containers[] = {
        {"<w:ins w:id=\"1\" w:author=\"A\" w:date=\"2024-01-01T00:00:00Z\">", "</w:ins>"},
        {"<w:hyperlink w:anchor=\"top\" w:history=\"1\">", "</w:hyperlink>"},
        {"<w:sdt><w:sdtPr><w:alias w:val=\"Box\"/><w:id w:val=\"5\"/><w:text/></w:sdtPr><w:sdtEndPr/><w:sdtContent>",
         "</w:sdtContent></w:sdt>"},
        {"<w:fldSimple w:instr=\" TITLE \">", "</w:fldSimple>", false},
        {"<w:smartTag w:uri=\"urn:schemas-microsoft-com:office:smarttags\" w:element=\"place\"><w:smartTagPr>"
         "<w:attr w:name=\"a\" w:val=\"b\"/></w:smartTagPr>",
         "</w:smartTag>"},
        {"<w:customXml w:element=\"note\">", "</w:customXml>"},
        {"<w:sdt><w:sdtContent><w:hyperlink w:anchor=\"top\"><w:ins w:id=\"2\" w:author=\"A\">",
         "</w:ins></w:hyperlink></w:sdtContent></w:sdt>"},
    };
    // The ampersand and angle brackets show that cell text is escaped in the part and reads back
    // unchanged.
    const std::string table = "a:U\tb:K\nx & <y>\t1\n";
    const std::string blocks = "table\n  a / b\n  x & <y> / 1\n";
    // python-docx and LibreOffice write the same runs with different attributes and properties, so
    // the markers are tried in both forms.
    for (const bool resaved : {false, true}) {
        std::vector<std::string> outputs;
        for (const auto& container : containers) {
            makeWordDocument("t.docx", {"Before %T1% after", "%T1%"}, resaved);
            // Finds a whole run holding the marker. "<w:r" must be followed by a space or ">",
            // which keeps "<w:rPr>" out, and the lookahead stops the match from running past a
            // "</w:r>" into the next run. Both paragraphs match, so both runs get wrapped.
            patchWordDocument("t.docx", "(<w:r(?:\\s[^>]*)?>(?:(?!</w:r>).)*?%T1%.*?</w:r>)",
                              container.open + "\\1" + container.close);
            // The number is the index of the container, so o0.docx belongs to containers[0], as
            // the check of the LibreOffice text relies on.
            const std::string output = "o" + std::to_string(outputs.size()) + ".docx";
            EXPECT_TRUE(write({table}, "/>").succeeded) << container.open;
            // Each run writes o.docx, so the result is set aside before the next one.
            std::filesystem::rename("o.docx", output);
            // The first marker splits its paragraph into two around the table. The second is
            // alone, so its table follows directly on "p  after" and one empty paragraph closes
            // the document.
            EXPECT_EQ(wordBlocksOf(output), "p Before \n" + blocks + "p  after\n" + blocks + "p \n") << container.open;
            outputs.push_back(output);
        }
        // LibreOffice starts slowly, so all outputs of a pass are converted in one call and told
        // apart by their "== name" lines.
        const std::string shown = libreOfficeTextOf(outputs);
        for (std::size_t i = 0; i < outputs.size(); ++i) {
            const bool text = containers[i].textShown;
            const std::string cells = "a\nb\nx & <y>\n1\n";
            // LibreOffice prints one line for each cell. For the field the lines of "Before " and
            // " after" are expected empty, as the field's own value takes their place.
            EXPECT_THAT(shown, HasSubstr("== o" + std::to_string(i) + ".txt\n" + (text ? "Before \n" : "\n") + cells +
                                         (text ? " after\n" : "\n") + cells + "\n"))
                << containers[i].open << (resaved ? ", saved by LibreOffice" : "");
        }
    }
}

// Tracked changes of formatting hold properties inside the properties.
TEST_F(WriteDocTable, PropertiesComeBackWhole) {
    // The inner "w:pPr" ends before the outer one. Taking the first "</w:pPr>" as the end would
    // cut the properties short and leave broken XML behind the table.
    const std::string paragraph =
        "<w:pPr><w:jc w:val=\"center\"/><w:pPrChange w:id=\"8\" w:author=\"A\" w:date=\"2024-01-01T00:00:00Z\">"
        "<w:pPr><w:jc w:val=\"left\"/></w:pPr></w:pPrChange></w:pPr>";
    // The same nesting for the properties of a run.
    const std::string run =
        "<w:rPr><w:b/><w:rPrChange w:id=\"7\" w:author=\"A\" w:date=\"2024-01-01T00:00:00Z\"><w:rPr><w:i/></w:rPr>"
        "</w:rPrChange></w:rPr>";
    makeWordDocument("t.docx", {"Before %T1% after", "field %T1%"});
    // Puts the paragraph's properties before the run and the run's properties inside it, ahead of
    // its text, where the format wants them. Only the paragraph beginning with "Before" matches.
    patchWordDocument("t.docx", "<w:p>(<w:r>)(<w:t>Before)", "<w:p>" + paragraph + "\\1" + run + "\\2");
    // Moves the second marker into a field instruction. The new "<w:t>" at the end pairs with the
    // "</w:t>" already there, which leaves an empty text.
    patchWordDocument("t.docx", "<w:t>field %T1%", "<w:instrText>field %T1%</w:instrText><w:t>");
    const FlowOutcome outcome = write({"a:U\nx\n"}, "/>");
    EXPECT_TRUE(outcome.succeeded);
    // The marker in the instruction is reported and left alone, while the same marker in the first
    // paragraph is still filled.
    EXPECT_EQ(outcome.log,
              "2 Warning writing table on input pin 0: the marker '%T1%' does not stand in the text of a paragraph, "
              "and is left as it is|");
    // The last "p " is empty because wordBlocksOf does not count instruction text.
    EXPECT_EQ(wordBlocksOf("o.docx"), "p Before \ntable\n  a\n  x\np  after\np \n");
    EXPECT_THAT(entryOf("o.docx", "word/document.xml"),
                HasSubstr("</w:tbl><w:p>" + paragraph + "<w:r>" + run + "<w:t xml:space=\"preserve\"> after</w:t>"));
    EXPECT_THAT(libreOfficeTextOf({"o.docx"}), HasSubstr("Before \na\nx\n after\n"));
}

// The marker is found as the template's writer escaped it, quotation marks and all.
TEST_F(WriteDocTable, FindsMarkersWhoseNamesMustBeEscaped) {
    for (const bool resaved : {false, true}) {
        makeWordDocument("t.docx", {"%R&D<1>%", "%say \"it's\"%"}, resaved);
        // The names are escaped once more for the settings' own XML: R&amp;D&lt;1&gt; there means
        // the marker %R&D<1>% in the text.
        const FlowOutcome outcome = write({"a:U\nx\n", "b:U\ny\n"},
                                          "><v markerName='R&amp;D&lt;1&gt;' colWidths='' styleID=''/>"
                                          "<v markerName='say &quot;it&apos;s&quot;' colWidths='' styleID=''/>"
                                          "</writeDocTable>");
        EXPECT_TRUE(outcome.succeeded && outcome.log.empty()) << outcome.log;
        EXPECT_EQ(wordBlocksOf("o.docx"), "table\n  a\n  x\np \ntable\n  b\n  y\np \n") << resaved;
    }
}

// A part whose name is not ASCII is found by its name's UTF-8 mark, which the copy keeps.
TEST_F(WriteDocTable, APictureNamedInUtf8IsFoundInTheCopy) {
    makeWordDocument("t.docx", {"%T1%"});
    // Adds a picture part with a relationship to it, and a content type for "png" if there is
    // none. A Python bytes literal cannot hold "ä", so the relationship is written as a string and
    // encoded. zipfile marks a name that is not ASCII as UTF-8.
    outputOf("/usr/bin/python3 -",
             "import zipfile\n"
             "with zipfile.ZipFile('t.docx') as z: entries = [(i, z.read(i)) for i in z.infolist()]\n"
             "with zipfile.ZipFile('t.docx', 'w') as z:\n"
             "    for info, data in entries:\n"
             "        if info.filename == 'word/_rels/document.xml.rels':\n"
             "            data = data.replace(b'</Relationships>', '<Relationship Id=\"rIdP\" Type=\"http://"
             "schemas.openxmlformats.org/officeDocument/2006/relationships/image\" Target=\"media/bild\u00e4.png\"/>"
             "</Relationships>'.encode())\n"
             "        if info.filename == '[Content_Types].xml' and b'\"png\"' not in data:\n"
             "            data = data.replace(b'</Types>', b'<Default Extension=\"png\" ContentType=\"image/png\"/>"
             "</Types>')\n"
             "        z.writestr(info, data)\n"
             "    z.writestr('word/media/bild\u00e4.png', b'png')\n");
    EXPECT_TRUE(write({"a:U\nx\n"}, "/>").succeeded);
    EXPECT_EQ(wordBlocksOf("o.docx"), "table\n  a\n  x\np \n");
    // python-docx follows the relationship to its part, which works only if the name in the copy
    // still equals the UTF-8 target. C3 A4 is "ä" in UTF-8.
    EXPECT_EQ(outputOf("/usr/bin/python3 -c \"import docx; print(docx.Document('o.docx').part.rels['rIdP'].target_part."
                       "partname)\""),
              "/word/media/bild\xC3\xA4.png\n");
}

// A field's result is the field's own text, which its next update replaces: a table there would be lost.
TEST_F(WriteDocTable, AMarkerInTheResultOfAFieldStays) {
    // The field opens before the first marker and ends after the second, so both stand in its
    // result, though in different paragraphs. The third is outside.
    makeWordDocument("t.docx", {"%T1% in a field", "later %T1% again", "%T1%"});
    // The pieces before \1 begin the field, give its instruction and separate it from its result,
    // which makes the marker's run the start of that result.
    patchWordDocument("t.docx", "(<w:r><w:t>%T1% in a field</w:t></w:r>)",
                      "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText xml:space=\"preserve\"> "
                      "QUOTE \"x\" </w:instrText></w:r><w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>\\1");
    // The field ends in a later paragraph.
    patchWordDocument("t.docx", "(<w:r><w:t>later %T1% again</w:t></w:r>)",
                      "\\1<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>");
    const FlowOutcome outcome = write({"a:U\nx\n"}, "/>");
    EXPECT_TRUE(outcome.succeeded);
    // Two markers stay, yet one warning is logged for them, and the run succeeds.
    EXPECT_EQ(outcome.log,
              "2 Warning writing table on input pin 0: the marker '%T1%' stands in the result of a field, and is left "
              "as it is|");
    // Only the marker behind the field's end becomes a table.
    EXPECT_EQ(wordBlocksOf("o.docx"), "p %T1% in a field\np later %T1% again\ntable\n  a\n  x\np \n");
    EXPECT_THAT(libreOfficeTextOf({"o.docx"}), HasSubstr("%T1% in a field\nlater %T1% again\na\nx\n"));
}

TEST_F(WriteDocTable, CharactersThatXmlCannotHoldAreReplacedWithOneWarning) {
    makePackage("t.docx", wordParts("<w:p><w:r><w:t>%T1%</w:t></w:r></w:p>"));
    // One bad character in the heading, one raw in a value and one written as \0, which the TSV
    // reader turns into a NUL.
    const FlowOutcome outcome = write({"a\x01:U\na\x02\nb\\0\n"}, "/>");
    EXPECT_TRUE(outcome.succeeded && outcome.warned);
    EXPECT_EQ(outcome.log,
              "2 \nWARNING writing to Word file 'o.docx': some values hold characters that XML cannot hold; each is "
              "written as U+FFFD\n|");
    // EF BF BD is U+FFFD in UTF-8. The heading is replaced like the values.
    EXPECT_EQ(wordBlocksOf("o.docx"), "table\n  a\xEF\xBF\xBD\n  a\xEF\xBF\xBD\n  b\xEF\xBF\xBD\np \n");
}

TEST_F(WriteDocTable, Widths) {
    makePackage("t.docx", wordParts("<w:p><w:r><w:t>%T1%</w:t></w:r></w:p>"));
    const std::string table = "a:U\tb:U\tc:U\td:U\te:U\n1\t2\t3\t4\t5\n";
    // "10,20," counts as three widths, the last one empty. Five columns start over after the
    // third, giving 10, 20, empty, 10, 20; the mismatch is a warning and no failure.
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
    // Any table style besides the default one, alone or after it, keeps the part as it is.
    for (const std::string& styles : {other, kNormalStyle + other}) {
        makePackage("t.docx", wordParts("<w:p><w:r><w:t>%T1%</w:t></w:r></w:p>", "", styles));
        EXPECT_TRUE(write({"a:U\n1\n"}, "/>").succeeded);
        EXPECT_THAT(entryOf("o.docx", "word/styles.xml"), Not(HasSubstr("TableGrid")));
    }
}

TEST_F(WriteDocTable, Failures) {
    makePackage("t.docx", wordParts("<w:p><w:r><w:t>%T1%</w:t></w:r></w:p>"));
    // Begins with the signature of a zip's end record, but no such record follows.
    writeFile("bad.docx", "PK\5\6 broken");
    // Each case pairs the rest of the writer's start tag, with its children, with text that the
    // log must hold.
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
        // The case with two "v" elements needs two tables; the others have the single default
        // marker and one table.
        const std::string pins = settings.find("<v") == std::string::npos ? "1" : "1,2";
        const FlowOutcome outcome =
            run("<readTable idx='1' file='in.tsv'/><readTable idx='2' file='in.tsv'/>"
                "<writeDocTable idx='9' from='" +
                pins + "' " + settings);
        EXPECT_FALSE(outcome.succeeded) << settings;
        EXPECT_THAT(outcome.log, HasSubstr(message)) << settings;
        // The names are the same after each failure: no output and no leftover of a half-written
        // one, and the template is still there.
        EXPECT_THAT(filesIn(), ElementsAre("bad.docx", "in.tsv", "t.docx")) << settings;
    }
}

TEST_F(WriteDocTable, SavesItsSettings) {
    // A new action saves one default marker T1, and leaves out processCR and processLF, which
    // appear below once they are set.
    EXPECT_EQ(save("<writeDocTable idx='1'/>"),
              "<writeDocTable idx='1' minVersion='2.2' template='' output=''>\n"
              " <v markerName='T1' colWidths='' styleID=''/>\n</writeDocTable>\n");
    const std::string all =
        "<writeDocTable idx='1' minVersion='2.2' template='t&amp;.docx' output='o.docx' processCR='0' "
        "processLF='1'>\n <v markerName='A' colWidths='1,2' styleID='S' includeHeaders='0'/>\n"
        " <v markerName='B' colWidths='' styleID=''/>\n</writeDocTable>\n";
    // Reading and saving again must give the same text, with attribute order, escaping and line
    // ends.
    EXPECT_EQ(save(all), all);
}

}  // namespace
}  // namespace brisvane

/*
 * Runs the writeDoc action on Word and PowerPoint templates and checks the filled files, the log
 * and the files left on disk. A table's row names a template and an output in its templateFile and
 * wordFile columns and yields one document. Columns listed under "text" replace markers such as
 * %Name% in the text, and those under "image" replace the targets of relationships by stored or
 * linked pictures. Most tests make a template, call write() and read the result through the
 * package fixtures; two call the helpers for extensions and markup directly.
 */
#include <gmock/gmock.h>

#include "office/templates/markup_text.h"
#include "office/templates/package_fixtures.h"
#include "office/templates/write_doc_action.h"
#include "support/flow_test.h"
#include "support/full_disk.h"
#include "support/shell.h"

namespace brisvane {
namespace {

// The text goes in as markup, so a "&" must be given as "&amp;".
std::string paragraph(const std::string& text) { return "<w:p><w:r><w:t>" + text + "</w:t></w:r></w:p>"; }

const std::string kImageType = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image";

// The target is markup as well. A picture column takes effect where the target names it, so
// templates here use a column name such as "Photo" as the target.
std::string relationship(const std::string& id, const std::string& target) {
    return "<Relationship Id=\"" + id + "\" Type=\"" + kImageType + "\" Target=\"" + target + "\"/>";
}

// The least slide tree that holds one text; slideParts puts "p:sld" around it.
std::string slideText(const std::string& text) {
    return "<p:cSld><p:spTree><p:sp><p:txBody><a:p><a:r><a:t>" + text +
           "</a:t></a:r></a:p></p:txBody></p:sp>"
           "</p:spTree></p:cSld>";
}

class WriteDoc : public FlowTest {
protected:
    // `settings` continues the start tag and must end the element, as "/>" or with children and
    // "</writeDoc>".
    FlowOutcome write(const std::string& table, const std::string& settings) {
        return feed(table, "<writeDoc " + settings);
    }
};

TEST_F(WriteDoc, ReplacesTextMarkersInTheBody) {
    // Covers several markers in one text, one alone, one cut over two runs, and one in a text
    // whose outer spaces are kept.
    makePackage("t.docx", wordParts(paragraph("%Name%, %City% and %Name% again: %Name%") + paragraph("%Notes%") +
                                    "<w:p><w:r><w:t>x %Na</w:t></w:r><w:r><w:t>me%</w:t></w:r></w:p>" +
                                    "<w:p><w:r><w:t xml:space=\"preserve\">at %Name% </w:t></w:r></w:p>"));
    // In the TSV \r\n, \r and \n are line ends, while \\n is a backslash followed by "n". The name
    // has spaces at both ends, which must survive.
    const std::string table =
        "Name:U\tCity:U\tNotes:U\ttemplateFile:U\twordFile:U\n"
        " Ann & <Bob> \tParis\tone\\r\\ntwo\\rthree\\nfour\\\\nfive\tt.docx\tout.docx\n";
    // The action passes its input on unchanged.
    EXPECT_THAT(write(table, "><text><c>City</c><c>Name</c><c>Notes</c></text></writeDoc>"), Gives(table));
    // By default each line end in a value, CR LF as one, becomes a break, and a backslash with "n"
    // stays as text: hence three breaks and then "four\nfive".
    EXPECT_EQ(wordTextOf("out.docx"),
              " Ann & <Bob> , Paris and  Ann & <Bob>  again:  Ann & <Bob> \n"
              "one|two|three|four\\nfive\n"
              "x %Name%\n"  // a marker cut in two stays
              "at  Ann & <Bob>  \n");
    EXPECT_THAT(entryOf("out.docx", "word/document.xml"), HasSubstr("&amp; &lt;Bob&gt;"));
    EXPECT_THAT(docxBlocksOf("out.docx"), HasSubstr("\np one|two|three|four\\nfive\n"));

    // The reverse setting: line ends are no longer breaks, but the two characters \n are, so only
    // "four|five" has one. The XML parser turns the remaining CR and CR LF into plain line ends.
    EXPECT_TRUE(write(table, "processCR='0' processLF='1'><text><c>Notes</c></text></writeDoc>").succeeded);
    EXPECT_THAT(wordTextOf("out.docx"), HasSubstr("\none\ntwo\nthree\nfour|five\n"));  // as XML reads CR
}

// A marker stands in the part as the part's writer escaped it: python-docx escapes "&", "<" and ">", LibreOffice the
// quotation marks too.
TEST_F(WriteDoc, FindsMarkersWhoseNamesMustBeEscaped) {
    const std::string markers = "%R&D% %a<b>% %say \"hi\"% %it's%";
    // The picture column sits in the same table, so one set of settings serves both the text check
    // and the relationship check below.
    const std::string table =
        "R&D:U\ta<b>:U\tsay \"hi\":U\tit's:U\tPic&Co:U\ttemplateFile:U\twordFile:U\n"
        "1\t2\t3\t4\tp.png\tt.docx\tout.docx\n";
    const std::string settings =
        "><text><c>R&amp;D</c><c>a&lt;b&gt;</c><c>say \"hi\"</c><c>it's</c></text><image><c>Pic&amp;Co</c></image>"
        "</writeDoc>";
    writeFile("p.png", "PNG");
    for (const bool resaved : {false, true}) {
        // Written by python-docx and then also by LibreOffice, since the two escape quotation
        // marks differently and the markers must be found in both.
        makeWordDocument("t.docx", {markers}, resaved);
        EXPECT_THAT(write(table, settings), Gives(table)) << resaved;
        EXPECT_EQ(wordTextOf("out.docx"), "1 2 3 4\n") << resaved;
    }
    // In a relationship the column Pic&Co appears escaped as well.
    makePackage("t.docx", wordParts(paragraph("x"), relationship("rId1", "Pic&amp;Co")));
    EXPECT_THAT(write(table, settings), Gives(table));
    EXPECT_THAT(entryOf("out.docx", "word/_rels/document.xml.rels"),
                HasSubstr(relationship("rId1", "media/__Kemo_img1.png")));
}

TEST_F(WriteDoc, FillsEverySlide) {
    makePackage("t.pptx", slideParts({slideText("%Name% at %City%"), slideText("%Name%")}));
    // The first value holds the two characters \n, the second a real CR LF.
    const std::string table = "Name:U\tCity:U\ttemplateFile:U\twordFile:U\na\\\\nb & c\tx\\r\\ny\tt.pptx\to.pptx\n";
    EXPECT_TRUE(write(table, "processLF='1'><text><c>Name</c><c>City</c></text></writeDoc>").succeeded);
    // In a slide, processLF turns \n into a bare carriage return and not into a break element, and
    // real line ends stay as they are. entryOf gives raw bytes, so the CR is still visible here.
    EXPECT_THAT(entryOf("o.pptx", "ppt/slides/slide1.xml"), HasSubstr("<a:t>a\rb &amp; c at x\r\ny</a:t>"));
    EXPECT_THAT(entryOf("o.pptx", "ppt/slides/slide2.xml"), HasSubstr("<a:t>a\rb &amp; c</a:t>"));
}

TEST_F(WriteDoc, StoresPicturesWithTheirContentTypes) {
    // Covers a lower and an upper case extension, and a file without one whose folder name has a
    // dot.
    writeFile("pics/a.png", "PNG bytes");
    writeFile("pics/b.JPG", "JPG bytes");
    writeFile("pics/c.jpg", "jpg bytes");
    writeFile("pics.d/raw", "raw bytes");
    // The third relationship repeats Photo, without a type and with a separate end tag, to show
    // that neither matters.
    makePackage("t.docx", wordParts(paragraph("x"), relationship("rId1", "Photo") + relationship("rId2", "Logo") +
                                                        "<Relationship Id=\"rId3\" Target=\"Photo\"></Relationship>"));
    const std::string table =
        "Photo:U\tLogo:U\ttemplateFile:U\twordFile:U\npics/a.png\tpics/b.JPG\tt.docx\tout.docx\n"
        "pics/c.jpg\tpics.d/raw\tt.docx\tout2.docx\n";
    EXPECT_TRUE(write(table, "><text></text><image><c>Photo</c><c>Logo</c></image></writeDoc>").succeeded);

    // Pictures are numbered by relationship and not by file: Photo is used twice and is stored as
    // img1 and img3, with Logo as img2 between them.
    EXPECT_THAT(
        entryOf("out.docx", "word/_rels/document.xml.rels"),
        HasSubstr(relationship("rId1", "media/__Kemo_img1.png") + relationship("rId2", "media/__Kemo_img2.JPG") +
                  "<Relationship Id=\"rId3\" Target=\"media/__Kemo_img3.png\"></Relationship>"));
    // An upper case extension is kept as it is, whereas "jpg" in lower case becomes "jpeg".
    EXPECT_EQ(entryOf("out.docx", "word/media/__Kemo_img2.JPG"), "JPG bytes");
    // The Default for "jpg" also covers ".JPG", because extensions in content types are compared
    // without regard to case.
    const std::string types = entryOf("out.docx", "[Content_Types].xml");
    EXPECT_THAT(types, HasSubstr("<Default Extension=\"jpeg\" ContentType=\"image/jpeg\"/><Default Extension=\"png\" "
                                 "ContentType=\"image/png\"/><Default Extension=\"jpg\" ContentType=\"image/jpeg\"/>"));
    // The content types come first in the template but last in the output, behind the pictures
    // whose types they have to name.
    EXPECT_EQ(entriesOf("out.docx"),
              "_rels/.rels\nword/document.xml\nword/_rels/document.xml.rels\nword/media/__Kemo_img1.png\n"
              "word/media/__Kemo_img2.JPG\nword/media/__Kemo_img3.png\n[Content_Types].xml\n");

    // The second row starts its numbers at 1 again.
    EXPECT_EQ(entryOf("out2.docx", "word/media/__Kemo_img1.jpeg"), "jpg bytes");
    // A Default needs an extension, so a picture without one gets an Override for its own part
    // name.
    EXPECT_THAT(entryOf("out2.docx", "[Content_Types].xml"),
                HasSubstr("<Override PartName=\"/word/media/__Kemo_img2\" ContentType=\"application/octet-stream\"/>"));
}

TEST_F(WriteDoc, NumbersThePicturesOfAllSlides) {
    writeFile("p.gif", "GIF");
    // Here the target is a path with an extension, ../media/Photo.jpg, and the column Photo still
    // matches.
    makePackage("t.pptx", slideParts({slideText("a"), slideText("b")}, relationship("rId2", "../media/Photo.jpg")));
    EXPECT_TRUE(write("Photo:U\ttemplateFile:U\twordFile:U\np.gif\tt.pptx\to.pptx\n",
                      "><text/><image><c>Photo</c></image></writeDoc>")
                    .succeeded);
    // The count runs on over the slides: slide 1 takes img1 and slide 2 img2, so they don't
    // overwrite each other in the shared media folder. The extension is that of the new file, not
    // the template's ".jpg".
    EXPECT_THAT(entryOf("o.pptx", "ppt/slides/_rels/slide2.xml.rels"),
                HasSubstr(relationship("rId2", "../media/__Kemo_img2.gif")));
    EXPECT_EQ(entryOf("o.pptx", "ppt/media/__Kemo_img1.gif"), "GIF");
    EXPECT_THAT(entryOf("o.pptx", "[Content_Types].xml"),
                HasSubstr("<Default Extension=\"gif\" ContentType=\"image/gif\"/>"));
}

TEST_F(WriteDoc, LinksPictures) {
    makePackage("t.docx", wordParts(paragraph("x"), relationship("rId1", "Photo")));
    // After C++ and TSV escaping the values are C:\pics\my photo&.png and \\server\pics\a b.png.
    const std::string table =
        "Photo:U\ttemplateFile:U\twordFile:U\nC:\\\\pics\\\\my photo&.png\tt.docx\ta.docx\n"
        "\\\\\\\\server\\\\pics\\\\a b.png\tt.docx\tb.docx\n";
    EXPECT_TRUE(write(table, "inlineImg='0'><text/><image><c>Photo</c></image></writeDoc>").succeeded);
    // A path with a drive becomes a file URL with the space as %20; the "&" is escaped for XML
    // only.
    EXPECT_THAT(entryOf("a.docx", "word/_rels/document.xml.rels"),
                HasSubstr("Target=\"file:///C:/pics/my%20photo&amp;.png\" TargetMode=\"External\"/>"));
    // A network path just gets forward slashes and keeps its space.
    EXPECT_THAT(entryOf("b.docx", "word/_rels/document.xml.rels"),
                HasSubstr("Target=\"//server/pics/a b.png\" TargetMode=\"External\"/>"));
    // Linked pictures are not copied into the package.
    EXPECT_THAT(entriesOf("a.docx"), Not(HasSubstr("media")));
}

TEST(PictureExtension, ComesFromTheFileNameAlone) {
    // Only a dot behind the last slash or backslash counts, and not one that begins the name. "x."
    // has nothing after its dot, and a quotation mark in the extension gives none, as it would end
    // the attribute that the name is written into.
    const std::pair<const char*, const char*> cases[] = {
        {"x.jpg", ".jpeg"}, {"x.JPG", ".JPG"}, {"a/b.png", ".png"}, {"a.d/raw", ""},          {"a\\.hidden", ""},
        {"x.", ""},         {"x.p\"g", ""},    {"x.png/../y", ""},  {"C:\\a\\b.gif", ".gif"},
    };
    for (const auto& [path, extension] : cases) EXPECT_EQ(pictureExtension(path), extension) << path;
}

// Every unit that XML cannot hold, a lone surrogate among them, becomes U+FFFD; what XML holds stays.
TEST(MarkupText, CharactersThatXmlCannotHoldBecomeReplacementCharacters) {
    // The literals are split after \x01 because a following "b" would be read as another hex
    // digit. D83D DE00 is a proper surrogate pair, one character outside the BMP, and becomes the
    // four bytes F0 9F 98 80.
    const std::pair<std::u16string_view, std::string> cases[] = {
        {u"a\x01"
         u"b\x1F\xFFFE\xFFFF",
         "a\xEF\xBF\xBD"
         "b\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {u"\xD800x\xDC00", "\xEF\xBF\xBDx\xEF\xBF\xBD"},
        {u"\t\n\r\xD83D\xDE00 <&>\"", "\t\n\r\xF0\x9F\x98\x80 &lt;&amp;&gt;\""},
    };
    for (const auto& [text, markup] : cases) {
        std::string out;
        // The result tells whether anything was replaced, which is compared with whether the
        // expected markup holds U+FFFD.
        EXPECT_EQ(appendMarkupText(out, text, {}), markup.find("\xEF\xBF\xBD") != std::string::npos) << markup;
        EXPECT_EQ(out, markup);
    }
}

TEST_F(WriteDoc, CharactersThatXmlCannotHoldAreReplacedWithOneWarning) {
    makePackage("t.docx", wordParts(paragraph("%Name%")));
    // Row one has two such characters, a raw one and a NUL written as \0, and row two has another.
    const std::string table =
        "Name:U\ttemplateFile:U\twordFile:U\na\x01"
        "b\\0c\tt.docx\to1.docx\nd\x02\tt.docx\to2.docx\n";
    const FlowOutcome outcome = write(table, "><text><c>Name</c></text></writeDoc>");
    EXPECT_TRUE(outcome.succeeded && outcome.warned);
    // Three replacements in two files give one warning, which names the first file.
    EXPECT_EQ(outcome.log,
              "2 \nWARNING writing to file 'o1.docx': some values hold characters that XML cannot hold; each is "
              "written as U+FFFD\n|");
    EXPECT_EQ(wordTextOf("o1.docx"),
              "a\xEF\xBF\xBD"
              "b\xEF\xBF\xBD"
              "c\n");
    EXPECT_EQ(wordTextOf("o2.docx"), "d\xEF\xBF\xBD\n");
}

TEST_F(WriteDoc, CopiesATemplateWithoutMarkers) {
    makePackage("t.docx", wordParts(paragraph("%Name%")));
    EXPECT_TRUE(write("templateFile:U\twordFile:U\nt.docx\to.docx\n", "/>").succeeded);
    EXPECT_EQ(wordTextOf("o.docx"), "%Name%\n");
    // unzip prints the dates as yyyymmdd.hhmmss, awk picks that column for the XML and
    // relationship entries, and sort -u folds equal ones. An entry with another date would add a
    // second line.
    EXPECT_EQ(outputOf("unzip -Z -T o.docx | awk 'NR>1 && $NF ~ /xml|rels/ {print $(NF-1)}' | sort -u"),
              "20250101.000000\n");  // the template's dates are kept
}

TEST_F(WriteDoc, FailuresStopTheRunAndLeaveNoDocument) {
    makePackage("t.docx", wordParts(paragraph("x"), relationship("rId1", "Photo")));
    // A zip with no entries, which opens but holds no document.
    makePackage("empty.docx", {});
    // Starts like a zip entry, with nothing valid behind it.
    writeFile("garbage.docx", "PK\3\4 not a zip at all");
    // A zip's directory stands at its end, so the first 300 bytes are entries without one.
    writeFile("cut.docx", readFile("t.docx").substr(0, 300));
    const std::pair<std::string, std::string> cases[] = {
        {"Photo:U\ttemplateFile:U\nx\tt.docx\n", "1 \nERROR: cannot find column 'wordFile' on input pin\n|"},
        {"Photo:U\ttemplateFile:U\twordFile:U\nx\tnone.docx\to.docx\n",
         "1 \nERROR: cannot read Report Template file none.docx\n|"},
        {"Photo:U\ttemplateFile:U\twordFile:U\nx\tgarbage.docx\to.docx\n", "cannot read Report Template file"},
        {"Photo:U\ttemplateFile:U\twordFile:U\nx\tempty.docx\to.docx\n",
         "1 \nERROR: cannot read Report Template file empty.docx\n|"},
        {"Photo:U\ttemplateFile:U\twordFile:U\nx\tcut.docx\to.docx\n", "1 \nERROR:"},
        {"Photo:U\ttemplateFile:U\twordFile:U\nx\tt.docx\tt.docx\n",
         "1 \nERROR: the output file 't.docx' is the template itself.\n|"},
        {"Photo:U\ttemplateFile:U\twordFile:U\nnone.png\tt.docx\to.docx\n",
         "1 \nERROR: cannot open the file 'none.png'\n|"},
        {"Photo:U\ttemplateFile:U\twordFile:U\nx\tt.docx\tno/such/folder/o.docx\n",
         "1 \nERROR: Cannot write Ouput file 'no/such/folder/o.docx'.\n|"},
    };
    // Taken before the cases run and compared after each, so a partial output or a temporary file
    // would show.
    const std::string files = testing::PrintToString(filesIn());
    for (const auto& [table, message] : cases) {
        const FlowOutcome outcome = write(table, "><text/><image><c>Photo</c></image></writeDoc>");
        EXPECT_THAT(outcome, FailsWith(message)) << table;
        EXPECT_EQ(testing::PrintToString(filesIn()), files) << table;
    }
}

TEST_F(WriteDoc, AFullDiskIsAnError) {
    std::string noise;
    // The product wraps at 32 bits and its top five bits give 0 to 31, which % 26 folds onto
    // letters: i = 0, 1, 2, 3 give "athb". The text is the same in every run.
    for (unsigned i = 0; i < 100000; ++i) noise += static_cast<char>('a' + (i * 2654435761U >> 27) % 26);
    makePackage("t.docx", wordParts(paragraph(noise + "%Name%")));
    const std::string table = "Name:U\ttemplateFile:U\twordFile:U\nn\tt.docx\to.docx\n";
    // Set up after the template is written, so that the template itself is complete.
    const FullDisk disk(2000);
    EXPECT_THAT(write(table, "><text><c>Name</c></text></writeDoc>"), FailsWith("1 \nERROR"));
    // The partly written output must be gone.
    EXPECT_THAT(filesIn(), ElementsAre("t.docx"));
}

TEST_F(WriteDoc, WritesNothingWithoutFiles) {
    // In this mode not even the template is opened: t.docx was never made, yet the run succeeds
    // and passes the table on.
    noFileMode = true;
    const std::string table = "templateFile:U\twordFile:U\nt.docx\to.docx\n";
    EXPECT_THAT(write(table, "/>"), Gives(table));
    EXPECT_THAT(filesIn(), IsEmpty());
}

TEST_F(WriteDoc, SavesItsSettings) {
    EXPECT_EQ(save("<writeDoc idx='1'/>"), "<writeDoc idx='1' minVersion='2.43'/>\n");
    // Saved with minVersion 2.44 because of inlineImg; the two other forms here give 2.43.
    const std::string all =
        "<writeDoc idx='1' minVersion='2.44' output='o&amp;' template='t' processCR='0' processLF='1' "
        "inlineImg='0'>\n<text><c>A</c></text>\n<image><c>B&lt;</c></image>\n</writeDoc>\n";
    EXPECT_EQ(save(all), all);
    // Columns directly under the action are read as text columns and saved in a "text" element,
    // with an empty "image" beside it.
    EXPECT_EQ(save("<writeDoc idx='1'><c>A</c></writeDoc>"),
              "<writeDoc idx='1' minVersion='2.43'>\n<text><c>A</c></text>\n<image></image>\n</writeDoc>\n");
}

}  // namespace
}  // namespace brisvane

/*
 * Runs the readXML and readJSON actions in small flows and compares the table, the outcome flags
 * and the log that they leave. Most tests write their input with writeFile, run an action with
 * read, or with feed where it takes rows from an input table, and check the result with Gives or
 * FailsWith; save checks how settings are written back. In the expected tables \N is a missing
 * cell, which differs from an empty one. In the expected logs a bar ends each entry, and the entry
 * starts with a digit: 1 for errors, 2 for warnings.
 */
#include <filesystem>
#include <thread>

#include "support/flow_test.h"
#include "support/shell.h"

namespace brisvane {
namespace {

using namespace std::string_literals;

using XmlReader = FlowTest;
using JsonReader = FlowTest;

TEST_F(XmlReader, GivesARowForEachCombinationOfLevels) {
    writeFile("a.xml",
              "<?xml version='1.0'?>\n<list>\n <r><id>1</id><items><item>a</item><item>b</item></items></r>\n"
              " <r><id>2</id></r>\n <r><id>3</id><items><item><x>y</x></item></items></r>\n</list>\n");
    // The inner level multiplies the rows: record 1 holds two items and gives two rows, while
    // record 2 holds none and still gives one, with the item missing. The item of record 3 holds
    // an element but no text of its own, so its cell is missing too.
    EXPECT_THAT(read("<readXML fileName='a.xml'><Level initialPath='list'><e path='id'/></Level>"
                     "<Level initialPath='items'><e name='item' path=''/></Level></readXML>"),
                Gives("id:U\titem:U\n1\ta\n1\tb\n2\t\\N\n3\t\\N\n"));

    writeFile("b.xml", "<d><r><a><b>b1</b><b>b2</b></a></r><r><a/><a><b>b3</b><b>b4</b></a></r></d>");
    // The path "b?" asks whether b is there and gives 1 or 0. The first record has one a with two
    // b, the second an empty a and one with two b, which makes 2 + 1 + 2 = 5 rows. The empty a has
    // no third level, so both the subtag and the value are missing in its row.
    EXPECT_THAT(read("<readXML fileName='b.xml' outputSubTags='1'><Level initialPath='d'/>"
                     "<Level><e name='a' path='b?'/></Level><Level initialPath=''><e name='b' path=''/></Level>"
                     "</readXML>"),
                Gives("Level 1 Subtag:U\tLevel 2 Subtag:U\ta:U\tLevel 3 Subtag:U\tb:U\n"
                      "r\ta\t1\tb\tb1\nr\ta\t1\tb\tb2\nr\ta\t0\t\\N\t\\N\nr\ta\t1\tb\tb3\nr\ta\t1\tb\tb4\n"));
}

TEST_F(XmlReader, GivesEachColumnItsValueWhereTwoPathsMeet) {
    writeFile("m.xml", "<l><r k='v'><a>x</a></r></l>");
    // The attribute k is found by the same kind of path as the child a, and a leading slash
    // changes nothing. Six columns meet on two values here, so a lookup that served only one
    // column for each value would leave cells missing.
    EXPECT_THAT(read("<readXML fileName='m.xml' outputSubTags='1'><Level initialPath='l'><e name='1' path='a'/>"
                     "<e name='2' path='/a'/><e name='3' path='k'/><e name='4' path='/k'/><e name='5' path='a?'/>"
                     "<e name='6' path='/a?'/></Level></readXML>"),
                Gives("Level 1 Subtag:U\t1:U\t2:U\t3:U\t4:U\t5:U\t6:U\nr\tx\tx\tv\tv\t1\t1\n"));
}

TEST_F(XmlReader, FindsTheFirstChildOfEachNameInAnyOrderOfColumns) {
    // Columns mostly follow the children; where they do not, where one is missing, or where a name repeats, each still
    // finds the first child.
    writeFile("o.xml",
              "<l><r><a>1</a><b>2</b><c>3</c></r><r><b>4</b><a>5</a><a>6</a><c>7</c></r><r><c>8</c><A>9</A></r>"
              "<r><a>10</a><x>11</x><c>12</c></r><r><b>13</b><a>14</a><b>15</b></r><r b='16'><a>17</a><c>18</c></r>"
              "<r><a>19</a><c>20</c><c>21</c></r></l>");
    // Record 2 shows that the first a wins (5, not 6) although b comes before it. Record 3 has no
    // a but an A, and both columns take its 9. In record 6 the column b is filled from the
    // attribute, 16. The path "c[0]" is the first c, so its column must equal the column c in each
    // row.
    EXPECT_THAT(read("<readXML fileName='o.xml'><Level initialPath='l'><e path='a'/><e path='b'/><e path='c'/>"
                     "<e name='A' path='A'/><e name='c2' path='c[0]'/></Level></readXML>"),
                Gives("a:U\tb:U\tc:U\tA:U\tc2:U\n1\t2\t3\t1\t3\n5\t4\t7\t5\t7\n9\t\\N\t8\t9\t8\n10\t\\N\t12\t10\t12\n"
                      "14\t13\t\\N\t14\t\\N\n17\t16\t18\t17\t18\n19\t\\N\t20\t19\t20\n"));
    // An exact spelling has no precedence over document order: the column A takes 1 from the child
    // a, which comes first, and not 2 from the child A.
    writeFile("c.xml", "<l><r><a>1</a><A>2</A></r></l>");
    EXPECT_THAT(read("<readXML fileName='c.xml'><Level initialPath='l'><e path='a'/><e name='A' path='A'/></Level>"
                     "</readXML>"),
                Gives("a:U\tA:U\n1\t1\n"));
}

// The child in turn gives its text at once only when it has the column's name as written and a short text; whatever
// else it holds, the cell is the one that the lookup by name gives.
TEST_F(XmlReader, GivesTheChildInTurnTheValueThatItsNameFinds) {
    // Each long text repeats a letter of its own, so a cell that is cut short or filled from its
    // neighbour shows in the comparison.
    const std::string text125(125, 'p');
    const std::string text127(127, 'q');
    const std::string text300(300, 'r');
    writeFile("t.xml", "<l><r b='5' d='6'><a/><b/><c></c><d>t</d><e><![CDATA[z]]></e><f>" + text125 + "</f><g>" +
                           text127 + "</g><h>" + text300 + "</h><i><x>1</x></i></r></l>");
    // The self-closed a gives a missing cell, while c, with a start and an end tag, gives an empty
    // one. Two children share their name with an attribute: b is empty and the cell takes the
    // attribute's 5, but d has a text, and its t wins over the attribute's 6. The second level
    // takes the child i alone, so there is one row.
    EXPECT_THAT(read("<readXML fileName='t.xml' readClearTags='1'><Level initialPath='l'><e path='a'/><e path='b'/>"
                     "<e path='c'/><e path='d'/><e path='e'/><e path='f'/><e path='g'/><e path='h'/><e path='i/x'/>"
                     "</Level><Level subtagName='i'><e path='x'/></Level></readXML>"),
                Gives("a:U\tb:U\tc:U\td:U\te:U\tf:U\tg:U\th:U\ti/x:U\tx:U\n\\N\t5\t\tt\tz\t" + text125 + "\t" +
                      text127 + "\t" + text300 + "\t1\t1\n"));
    // An object or an array has no text of its own but is present, so a, b and e give empty cells
    // and not missing ones. A null gives the word null, and the escape in f is decoded.
    writeFile("t.json", R"([{"a":{"x":1},"b":[1,2],"c":"","d":null,"e":{},"f":"\u00e9"}])");
    EXPECT_THAT(read("<readJSON fileName='t.json'><e path='a'/><e path='b'/><e path='c'/><e path='d'/><e path='e'/>"
                     "<e path='f'/></readJSON>"),
                Gives("a:U\tb:U\tc:U\td:U\te:U\tf:U\n\t\t\tnull\t\t\xC3\xA9\n"));
}

// The two-byte character is moved through the offsets 0 to 20 of its text, and a four-byte one
// follows at varying distances. With ascii = 9 the text is nine x, the first character, two y (9 %
// 7), four z (9 % 5) and the second character. A decoder that handles runs of ASCII in blocks thus
// meets the end of a run at many positions.
TEST_F(XmlReader, DecodesUtf8WhereverACharacterBeyondAsciiFalls) {
    std::string document = "<l>";
    std::string damaged = "<l>";
    std::string rows = "a:U\n";
    for (std::size_t ascii = 0; ascii <= 20; ++ascii) {
        const std::string start = std::string(ascii, 'x') + "\xC3\xA9" + std::string(ascii % 7, 'y');
        const std::string end = std::string(ascii % 5, 'z') + "\xF0\x9F\x98\x80";
        document += "<r><a>" + start + end + "</a></r>";
        // The bad byte stands between the two halves, so dropping it alone gives exactly the rows
        // of the undamaged document. A decoder that also dropped a neighbour would lose a letter
        // or a whole character.
        damaged += "<r><a>" + start + "\xFF" + end + "</a></r>";
        rows += start + end + "\n";
    }
    writeFile("u.xml", document + "</l>");
    EXPECT_THAT(read("<readXML fileName='u.xml'><Level initialPath='l'><e path='a'/></Level></readXML>"), Gives(rows));
    // A byte that UTF-8 does not allow is dropped wherever it falls, and said once.
    writeFile("d.xml", damaged + "</l>");
    const FlowOutcome dropped =
        read("<readXML fileName='d.xml' encoding='UTF-8'><Level initialPath='l'><e path='a'/></Level></readXML>");
    EXPECT_TRUE(dropped.succeeded);
    EXPECT_EQ(dropped.table, rows);
    // The 21 damaged records make a single entry. The pattern has to match the whole log, and its
    // wildcard cannot cross a bar, so a second warning would fail here.
    EXPECT_THAT(dropped.log, testing::MatchesRegex("2 invalid character found in file '[^|]*d.xml'\\|"));
}

TEST_F(XmlReader, SavesItsSettingsInTheirOrder) {
    // An action without settings still gets minVersion, an empty fileName and one empty level.
    // Other settings are not written while they have their defaults.
    EXPECT_EQ(save("<readXML/>"),
              "<readXML minVersion='2.08' fileName=''>\n <Level initialPath=''>\n </Level>\n</readXML>\n");
    const std::string changed =
        "<readXML minVersion='2.93' encoding='UTF-8' colXML='c' fromInputPin='1' iconvDiscardUnconvertible='0' "
        "bufferSize='2' fileName='f' readHTML='1' zeroBased='0' tagNameSummary='0' abortIfMissing='0' "
        "addColBefore='1'>\n <Level initialPath='a' subtagName='b'>\n  <e path='x'/>\n  <e name='n' path='y' "
        "tagName='1'/>\n </Level>\n</readXML>\n";
    // The text is its own expected result, so a setting that is lost on loading, or written in
    // another place, breaks the comparison. A new setting needs an entry in the text above, at the
    // position where it is saved.
    EXPECT_EQ(save(changed), changed);
    // Columns placed directly in the action are saved inside a level with an empty path. The
    // repeated column is kept twice, not merged.
    EXPECT_EQ(save("<readXML><e path='p'/><e path='p'/></readXML>"),
              "<readXML minVersion='2.08' fileName=''>\n <Level initialPath=''>\n  <e path='p'/>\n  <e path='p'/>\n"
              " </Level>\n</readXML>\n");
}

TEST_F(XmlReader, ReadsHtmlTablesWhereTbodyIsOptional) {
    writeFile("t.html",
              "<!DOCTYPE html><html><body><table><tbody><tr><td>a<br>1</td><td>x &copy;</td></tr>"
              "<tr><td>b</td><td>y</td></tr></tbody></table></body></html>");
    // The first cell gives only the a before the line break, not the 1 after it, and the entity
    // stays as it was written. Both paths below must lead to these same rows, whether or not they
    // name tbody.
    const std::string rows = "c1:U\tc2:U\na\tx &copy;\nb\ty\n";
    for (const std::string path : {"html/body/table/tbody", "html/body/table"}) {
        EXPECT_THAT(read("<readXML new='1' fileName='t.html'><Level initialPath='" + path +
                         "'><e name='c1' path='td[1]'/><e name='c2' path='td[2]'/></Level></readXML>"),
                    Gives(rows));
    }
    // The indexes of this HTML file count from 1, as td[1] and td[2] above show, so [0] is refused
    // instead of being taken for the first cell.
    EXPECT_THAT(read("<readXML new='1' fileName='t.html'><e path='td[0]'/></readXML>"),
                FailsWith("ReadXML error: [0] indexes are forbidden when using 1-based-indexes"));
    // With the extension in capitals the index [0] is not refused. No file of that name was
    // written, so the check says only that the failure, if there is one, has another reason.
    EXPECT_THAT(read("<readXML new='1' fileName='t.HTML'><e path='td[0]'/></readXML>"), Not(FailsWith("[0]")));
}

TEST_F(XmlReader, ClosesHtmlElementsThatAreLeftOpen) {
    writeFile("o.html",
              "<html><body><table><tr><td>a<td><b>b</b><tr><th>c<td>d</table><p>after<p>more</p>"
              "<ul><li>x<li><p>y<li>z</ul><dl><dt>t<dd>u<dt>v</dl><select><option>1<option>2</select></body></html>");
    const auto rows = [](const std::string& path, const std::string& columns) {
        return "<readXML new='1' fileName='o.html'><Level initialPath='" + path + "'>" + columns + "</Level></readXML>";
    };
    // The paths [1] and [2] choose children by position whatever their names, so th and td serve
    // alike in the second row. The second cell of the first row has its text inside b, not
    // directly, and comes out empty.
    EXPECT_THAT(read(rows("html/body/table", "<e name='c1' path='[1]'/><e name='c2' path='[2]'/>")),
                Gives("c1:U\tc2:U\na\t\nc\td\n"));
    // Three li give three rows only if each one ends where the next begins. The second has its
    // text inside p, so its own text is missing and the column p finds y.
    EXPECT_THAT(read(rows("html/body/ul", "<e name='item' path=''/><e name='p' path='p'/>")),
                Gives("item:U\tp:U\nx\t\\N\n\\N\ty\nz\t\\N\n"));
    // The body has six children: the table, two p, the list, the dl and the select. Only the two p
    // have a text of their own. That "more" gets its own row shows that the second p closed the
    // first one instead of nesting in it.
    EXPECT_THAT(read(rows("html/body", "<e name='p' path=''/>")), Gives("p:U\n\\N\nafter\nmore\n\\N\n\\N\n\\N\n"));
    // A dt ends at a dd and a dd at a dt, so the three terms are siblings and not nested.
    EXPECT_THAT(read(rows("html/body/dl", "<e name='term' path=''/>")), Gives("term:U\nt\nu\nv\n"));
    EXPECT_THAT(read(rows("html/body/select", "<e name='option' path=''/>")), Gives("option:U\n1\n2\n"));
}

TEST_F(XmlReader, ReadsOneDocumentForEachInputRow) {
    // The document comes from the cell of the column doc, and addColBefore puts the input columns
    // in front of those that were read. The second cell is empty, which counts as a corrupted
    // document: its input row is left out and a warning is logged. As there is no file, the
    // message gives '-' as its name.
    const FlowOutcome outcome = feed("k:K\tdoc:U\n1\t<r><a>x</a></r>\n2\t\n3\t<r><a>z</a></r>\n",
                                     "<readXML fromInputPin='1' colXML='doc' addColBefore='1' skipCorruptedFiles='1'>"
                                     "<e path='a'/></readXML>");
    EXPECT_TRUE(outcome.succeeded);
    EXPECT_EQ(outcome.table, "k:K\tdoc:U\ta:U\n1\t<r><a>x</a></r>\tx\n3\t<r><a>z</a></r>\tz\n");
    EXPECT_EQ(outcome.log,
              "2 WARNING: XML structure error 'Error: No XML/JSON data' in file '-' at line 1, column 0\n|");
    // A column name that the input table lacks ends the run with an error, even though the
    // document itself could be read.
    EXPECT_THAT(feed("doc:U\n<r/>\n", "<readXML fromInputPin='1' colXML='none'><e path='a'/></readXML>"),
                FailsWith("ERROR: XML parsing Error: Cannot find column 'none'"));
}

TEST_F(XmlReader, ReadsFilesNamedInACell) {
    writeFile("1.xml", "<r><a>one</a></r>");
    writeFile("2.xml.gz", "");
    writeFile("3.xml", "<r><a>three</a></r>");
    // The value 2 of fromInputPin takes the cell as a file name, where 1 takes it as the document
    // itself. The file 2.xml.gz sits between the two in the directory but is not in the table, so
    // it adds no row.
    const FlowOutcome outcome =
        feed("name:U\n1.xml\n3.xml\n",
             "<readXML fromInputPin='2' colXML='name' outputFilenames='1'><e path='a'/></readXML>");
    EXPECT_TRUE(outcome.succeeded);
    EXPECT_THAT(outcome.table, testing::Eq("a:U\t_FileNames:U\none\t1.xml\nthree\t3.xml\n"));
}

TEST_F(XmlReader, CapsItsWarningsAboutBrokenFiles) {
    // The attribute without quotes breaks each of the 55 files after its a but before the record
    // ends, so none of them gives a row. The file c.xml sorts after them and shows that reading
    // goes on past the limit of the warnings.
    for (int i = 0; i < 55; ++i) writeFile("b" + std::to_string(100 + i) + ".xml", "<r><a>1</a><b x=1/></r>");
    writeFile("c.xml", "<r><a>2</a></r>");
    const FlowOutcome skipped = read("<readXML fileName='*.xml' skipCorruptedFiles='1'><e path='a'/></readXML>");
    EXPECT_TRUE(skipped.succeeded && skipped.warned);
    EXPECT_EQ(skipped.table, "a:U\n2\n");
    // 55 broken files leave 51 entries: 50 warnings and the one which says that more are not
    // reported.
    EXPECT_EQ(std::count(skipped.log.begin(), skipped.log.end(), '|'), 51);
    EXPECT_THAT(skipped.log, HasSubstr("|2 WARNING: XML structure error: some more warnings are not reported\n|"));
    EXPECT_THAT(skipped.log, HasSubstr("'Error: Quote or DoubleQuote expected' in file '"));

    // Without skipCorruptedFiles the same fault ends the run, and it is logged as an error (1)
    // instead of a warning (2).
    EXPECT_THAT(read("<readXML fileName='*.xml'><e path='a'/></readXML>"),
                FailsWith("1 ERROR: XML structure error 'Error: Quote or DoubleQuote expected' in file '"));
}

TEST_F(XmlReader, TakesTheEncodingFromTheMarkOrTheSetting) {
    const std::u16string wide = u"\uFEFF<r><a>\u00E9\u4E2D</a></r>";
    // Writes the units in the byte order of the machine, two bytes for each. The mark at the start
    // tells the reader which order that is, so the test holds on either kind of machine.
    writeFile("w.xml", std::string(reinterpret_cast<const char*>(wide.data()), 2 * wide.size()));
    // The mark wins over the encoding in the settings: read as ISO-8859-1, these bytes would give
    // other characters.
    EXPECT_THAT(read("<readXML fileName='w.xml' encoding='ISO-8859-1'><e path='a'/></readXML>"),
                Gives("a:U\n\u00E9\u4E2D\n"));
    writeFile("l.xml", "<?xml version='1.0' encoding='ISO-8859-1'?><r><a>caf\xE9</a></r>");
    // With neither a mark nor a setting, the declaration in the document decides, and the single
    // byte E9 becomes one character.
    EXPECT_THAT(read("<readXML fileName='l.xml'><e path='a'/></readXML>"), Gives("a:U\ncaf\u00E9\n"));

    writeFile("bad.xml", "<r><a>x\xFFy</a></r>");
    const FlowOutcome dropped = read("<readXML fileName='bad.xml' encoding='UTF-8'><e path='a'/></readXML>");
    EXPECT_EQ(dropped.table, "a:U\nxy\n");
    EXPECT_THAT(dropped.log, testing::MatchesRegex("2 invalid character found in file '.*bad.xml'\\|"));
    // The same byte that is dropped with a warning by default becomes an error once
    // iconvDiscardUnconvertible is 0.
    EXPECT_THAT(read("<readXML fileName='bad.xml' encoding='UTF-8' iconvDiscardUnconvertible='0'><e path='a'/>"
                     "</readXML>"),
                FailsWith("invalid character found in file '"));
    EXPECT_THAT(read("<readXML fileName='bad.xml' encoding='NO-SUCH'><e path='a'/></readXML>"),
                FailsWith("Invalid character encoding (NO-SUCH) for file '"));
}

TEST_F(XmlReader, DecodesEachTextRightWhereTheGuessIsHard) {
    // Characters of the basic plane, in units of `width` bytes.
    const auto units = [](std::u16string_view text, int width, bool bigEndian) {
        std::string bytes;
        for (const char16_t unit : text) {
            // The two bytes of the unit go to the end for big-endian and to the start for
            // little-endian; the rest stays zero. U+4E2D gives 4E 2D or 2D 4E for a width of 2,
            // and 00 00 4E 2D or 2D 4E 00 00 for a width of 4.
            std::string wide(width, '\0');
            wide[bigEndian ? width - 2 : 0] = static_cast<char>(bigEndian ? unit >> 8 : unit & 0xFF);
            wide[bigEndian ? width - 1 : 1] = static_cast<char>(bigEndian ? unit & 0xFF : unit >> 8);
            bytes += wide;
        }
        return bytes;
    };
    std::u16string cjk;
    std::string cjkUtf8;
    // The 80 characters outnumber the 22 of the markup around them. The zero bytes that ASCII
    // leaves in UTF-16 are therefore few, and a guess that relies on many of them would go wrong.
    for (int i = 0; i < 40; ++i) {
        cjk += u"\u4E2D\u6587";
        cjkUtf8 += "\u4E2D\u6587";
    }
    struct Case {
        const char* name;
        std::string bytes;
        std::string value;
        // Whether the reader has to drop a byte, and so has to leave something in the log.
        bool dropped;
    };
    // No case has a byte order mark. In the first, C3 opens a character of two bytes but y cannot
    // continue it, so C3 is dropped and the text stays UTF-8. A declaration of utf-16 that is
    // itself written in single bytes is contradicted by them. The high bytes of the Latin-1 case
    // could only continue a UTF-8 character, and no lead byte stands before them.
    const Case cases[] = {
        {"declared UTF-8, a bad byte at the start",
         "<?xml version='1.0' encoding='UTF-8'?><r><a>x\xC3y\xC3\xA9</a></r>", "xy\u00E9", true},
        {"UTF-8 of few bytes", "<r><a>\xC3\xA9</a></r>", "\u00E9", false},
        {"UTF-16BE without a mark", units(u"<r><a>\u00E9\u4E2D</a></r>", 2, true), "\u00E9\u4E2D", false},
        {"UTF-16BE, a name beyond ASCII", units(u"<\u4E2D><a>x</a></\u4E2D>", 2, true), "x", false},
        {"UTF-16LE of mostly CJK", units(u"<r><a>" + cjk + u"</a><a>b</a></r>", 2, false), cjkUtf8, false},
        {"UTF-32LE beyond ASCII", units(u"<?xml version=\"1.0\"?>\n<r><a>caf\u00E9</a><a>b</a></r>\n", 4, false),
         "caf\u00E9", false},
        {"UTF-32BE beyond ASCII", units(u"<r><a>caf\u00E9</a></r>", 4, true), "caf\u00E9", false},
        {"UTF-8 that declares UTF-16", "<?xml version='1.0' encoding='utf-16'?><r><a>\xC3\xA9</a></r>", "\u00E9",
         false},
        {"Latin-1 of stray high bytes", "<r><a>\xA9 \xAE \xBD \xB0 \xB5 \xBF</a></r>",
         "\u00A9 \u00AE \u00BD \u00B0 \u00B5 \u00BF", false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        writeFile("e.xml", test.bytes);
        // The action names no encoding, so the result rests on the bytes and the declaration
        // alone. Where there are two a, the column takes the first.
        const FlowOutcome outcome = read("<readXML fileName='e.xml'><e path='a'/></readXML>");
        EXPECT_TRUE(outcome.succeeded);
        EXPECT_EQ(outcome.table, "a:U\n" + test.value + "\n");
        // Checks both directions: a dropped byte must be reported, and a text that was decoded
        // without loss must leave the log empty.
        EXPECT_EQ(outcome.log.empty(), !test.dropped) << outcome.log;
    }
}

TEST_F(XmlReader, SaysOnceForEachFileThatItDroppedInvalidBytes) {
    std::string rows;
    // Puts a bad byte into 20 of the records (0, 5000, up to 95000), spread over about 1.9 million
    // bytes. The warning must be remembered for the whole file and not for each portion that is
    // decoded.
    for (int i = 0; i < 100000; ++i) rows += "<r><a>" + std::to_string(i) + (i % 5000 == 0 ? "\xFF" : "") + "</a></r>";
    writeFile("one.xml", "<l>" + rows + "</l>");
    writeFile("two.xml", "<l><r><a>\xFE</a></r></l>");
    const FlowOutcome outcome = read(
        "<readXML fileName='*.xml' encoding='UTF-8' bufferSize='1'><Level initialPath='l'><e path='a'/></Level>"
        "</readXML>");
    EXPECT_TRUE(outcome.succeeded);
    // The second file gets a warning of its own, so what was already said about the first file
    // must be forgotten when the next one starts.
    EXPECT_THAT(outcome.log, testing::MatchesRegex("2 invalid character found in file '[^|]*one.xml'\\|"
                                                   "2 invalid character found in file '[^|]*two.xml'\\|"));
}

TEST_F(XmlReader, FiltersRecordsAndListsChildNames) {
    writeFile("s.xml", "<list><item><x><b/><a/><b/><b/></x></item><other/><!-- c --><item/></list>");
    const std::string columns =
        "<Level initialPath='list' subtagName='item'><e name='n' path='x' tagName='1'/></Level>";
    // With tagName the cell lists the names of the children of x, by default sorted and counted:
    // b, a, b, b becomes "a b[3]". The subtagName keeps only the two item elements; the second one
    // has no x, so its cell is missing.
    EXPECT_THAT(read("<readXML fileName='s.xml' readClearTags='1'>" + columns + "</readXML>"),
                Gives("n:U\na b[3]\n\\N\n"));
    // Without the summary the names stay in document order and only neighbours are counted
    // together: b, a, b, b becomes "b a b[2]".
    EXPECT_THAT(read("<readXML fileName='s.xml' tagNameSummary='0'>" + columns + "</readXML>"),
                Gives("n:U\nb a b[2]\n\\N\n"));
    // A record passed over keeps its warning and does not end the document.
    writeFile("t.xml", "<list><caption><b>t</caption><item><x>1</x></item><item><x>2</x></item></list>");
    const FlowOutcome unclosed =
        read("<readXML fileName='t.xml'><Level initialPath='list' subtagName='item'><e path='x'/></Level></readXML>");
    EXPECT_TRUE(unclosed.succeeded);
    EXPECT_EQ(unclosed.table, "x:U\n1\n2\n");
    EXPECT_THAT(unclosed.log,
                testing::MatchesRegex("2 WARNING: XML structure error 'Warning: Unmatched end tag' .*\\|"));
    // A path that the document does not have is no error: the run succeeds and leaves an entry
    // that starts with 4.
    EXPECT_THAT(read("<readXML fileName='s.xml'><Level initialPath='nowhere'><e path='x'/></Level></readXML>"),
                testing::AllOf(testing::Field(&FlowOutcome::succeeded, true),
                               testing::Field(&FlowOutcome::log, HasSubstr("4 Warning: can't find path 'nowhere'"))));
}

TEST_F(XmlReader, SaysWhyAPackedFileCannotBeRead) {
    std::string rows;
    // The packed files must be longer than the 3000 bytes kept below, or nothing would be cut off.
    // The changing numbers keep them from shrinking too far.
    for (int i = 0; i < 20000; ++i) rows += "<r><a>" + std::to_string(i) + "</a></r>";
    writeFile("x.xml", "<l>" + rows + "</l>");
    std::string records;
    for (int i = 0; i < 20000; ++i) records += "{\"a\":" + std::to_string(i) + "},";
    writeFile("j.json", "[" + records + "{}]");
    // Packing replaces x.xml and j.json with their .gz files. The cut copies start like good ones
    // and fail only after some data has been unpacked.
    outputOf("gzip x.xml j.json && head -c 3000 x.xml.gz > cut.xml.gz && head -c 3000 j.json.gz > cut.json.gz");
    EXPECT_THAT(read("<readXML fileName='cut.xml.gz'><Level initialPath='l'><e path='a'/></Level></readXML>"),
                FailsWith("1 ERROR: cannot read XML file '"));
    // Allowed to skip corrupted files, the reader warns and goes on with the next one.
    writeFile("whole.xml", "<l><r><a>w</a></r></l>");
    // The pattern takes cut.xml.gz and whole.xml, in that order, and leaves out x.xml.gz, which
    // would be read without a fault.
    const FlowOutcome skipped = read(
        "<readXML fileName='[cw]*.xml*' skipCorruptedFiles='1'><Level initialPath='l'><e path='a'/></Level></readXML>");
    EXPECT_TRUE(skipped.succeeded && skipped.warned);
    // Only the end of the table is checked, because how many records come out before the cut
    // depends on the compression.
    EXPECT_THAT(skipped.table, testing::EndsWith("\nw\n"));
    EXPECT_THAT(skipped.log, testing::MatchesRegex("2 WARNING: cannot read XML file '[^|]*cut.xml.gz': [^|]*\\|"));
    // The JSON reader reports the cut twice, once as a failed read of the file and once as a
    // document that breaks off.
    const FlowOutcome json = read("<readJSON fileName='cut.json.gz' ignoreErrors='1'><e path='a'/></readJSON>");
    EXPECT_TRUE(json.warned);
    EXPECT_THAT(json.log, HasSubstr("2 Warning: cannot read JSON file '"));
    EXPECT_THAT(json.log, HasSubstr("2 Warning: JSON structure error 'Error: read stream data' in file '"));
}

TEST_F(XmlReader, WaitsForAMissingFileThenSkipsIt) {
    writeFile("there.xml", "<r><a>1</a></r>");
    // The timeOut makes the reader try again, which brings the first warning. With abortIfMissing
    // at 0 the file that is still missing then brings the second one instead of an error.
    const FlowOutcome outcome =
        read("<readXML fileName='gone.xml' abortIfMissing='0' timeOut='1'><e path='a'/></readXML>");
    EXPECT_TRUE(outcome.succeeded);
    EXPECT_THAT(outcome.log, testing::MatchesRegex("2 Warning: cannot read file '.*gone.xml': Attempting again...\\|"
                                                   "2 Warning: The xml file '.*gone.xml' does not exists\\|"));
    EXPECT_THAT(read("<readXML fileName='gone.xml'><e path='a'/></readXML>"), FailsWith("Error: The xml file '"));
    // The file exists here; the action fails because it has no columns.
    EXPECT_THAT(read("<readXML fileName='there.xml'/>"), FailsWith("ReadXML error: nothing to extract"));
}

TEST_F(XmlReader, FindsAFileThatComesDuringTheWaitUnderAWildcard) {
    writeFile("ready.xml", "<r><a>1</a></r>");
    std::filesystem::create_directory("w");
    // The file is written in full beforehand and only renamed into the folder, so the reader
    // cannot find it half written. It comes after one second of the ten that the reader may wait,
    // which means that the pattern has to be expanded again during the wait. The thread is joined
    // when the test ends.
    const std::jthread later([] {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        std::filesystem::rename("ready.xml", "w/none1.xml");
    });
    const FlowOutcome outcome = read("<readXML fileName='w/none*.xml' timeOut='10'><e path='a'/></readXML>");
    EXPECT_TRUE(outcome.succeeded) << outcome.log;
    EXPECT_EQ(outcome.table, "a:U\n1\n");
}

TEST_F(JsonReader, ReadsTheRecordsOfAnArray) {
    writeFile("a.json", R"([{"id":1,"n":"x"},{"id":2,"tags":["p","q"]}])");
    writeFile("b.json", R"({"data":[{"id":3},{"id":4,"n":null}]})");
    // Indexes count from 0 in JSON paths, so tags/[1] is the second tag, q. The first record has
    // no tags and the second no n, and those cells are missing.
    EXPECT_THAT(read("<readJSON fileName='a.json'><e path='id'/><e path='n'/><e path='tags/[1]'/></readJSON>"),
                Gives("id:U\tn:U\ttags/[1]:U\n1\tx\t\\N\n2\t\\N\tq\n"));
    // A member that is absent gives a missing cell, but one that is null gives the word null.
    EXPECT_THAT(read("<readJSON fileName='b.json'><Level initialPath='data'><e path='id'/><e path='n'/></Level>"
                     "</readJSON>"),
                Gives("id:U\tn:U\n3\t\\N\n4\tnull\n"));
}

// A NUL character ends the data. Where more than NULs follow it, the reader says that the rest is not read.
TEST_F(JsonReader, SaysWhereANulCharacterLeavesTheRestUnread) {
    const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
        {"n.json", "[{\"a\":1}]\n\0[{\"a\":2}]"s, "<readJSON fileName='n.json'><e path='a'/></readJSON>"},
        {"n.xml", "<r><row><a>1</a></row>\n\0<row><a>2</a></row></r>"s,
         "<readXML fileName='n.xml'><Level initialPath='r' subtagName='row'><e path='a'/></Level></readXML>"},
    };
    for (const auto& [name, document, action] : cases) {
        writeFile(name, document);
        const FlowOutcome outcome = read(action);
        EXPECT_TRUE(outcome.succeeded && outcome.warned) << name;
        EXPECT_EQ(outcome.table, "a:U\n1\n") << name;
        // The part of the name after "n." is also the kind of file that the message names.
        EXPECT_EQ(outcome.log, "2 Warning: the " + name.substr(2) + " file '" + name +
                                   "' holds a NUL character at line 2; what follows it is not read|");
        // NULs alone after the document, as where a file was padded, are no data.
        writeFile(name, document.substr(0, document.find('\0')) + std::string(100, '\0'));
        EXPECT_THAT(read(action), Gives("a:U\n1\n")) << name;
    }
    // NULs that a failed read cuts short leave the rest unread too.
    writeFile("p.json", "[{\"a\":1}]\n" + std::string(100000, '\0'));
    // Takes off the last 8 bytes, which hold the checksum and the length that close a gzip file.
    // The data itself can still be unpacked, but the read then fails, so the reader cannot know
    // that only NULs follow.
    ASSERT_EQ(runShell("gzip -c p.json | head -c -8 > p.json.gz").status, 0);
    const FlowOutcome cut = read("<readJSON fileName='p.json.gz'><e path='a'/></readJSON>");
    EXPECT_EQ(cut.table, "a:U\n1\n");
    EXPECT_NE(cut.log.find("holds a NUL character at line 2; what follows it is not read"), std::string::npos)
        << cut.log;
}

// A string is a value, also where it is empty or blank: its cell is empty, not missing, at any path.
TEST_F(JsonReader, ReadsAnEmptyOrBlankStringAsAnEmptyText) {
    writeFile("t.json", R"([{"tags":["","x","  "]}])");
    // The three tags give three rows, each of which repeats tags/[0], the empty string. The blank
    // tag comes out as an empty text.
    EXPECT_THAT(read("<readJSON fileName='t.json'><Level><e path='tags/[0]'/></Level>"
                     "<Level initialPath='tags'><e name='tag' path=''/></Level></readJSON>"),
                Gives("tags/[0]:U\ttag:U\n\t\n\tx\n\t\n"));
    writeFile("k.json", R"({"k":"","m":"v"})");
    // Without a level the members of the object are the records, and the empty path gives the
    // value of each. The column has no name, so its header is only the type.
    EXPECT_THAT(read("<readJSON fileName='k.json'><e path=''/></readJSON>"), Gives(":U\n\nv\n"));
}

TEST_F(JsonReader, SavesItsSettingsInTheirOrder) {
    const std::string changed =
        "<readJSON minVersion='2.62' colJSON='c' fromInputPin='1' fileName='f' appendToRow='1' oneJSONPerRow='1' "
        "abortIfMissing='0' permissiveNumbers='0' ignoreErrors='1'>\n <Level initialPath='a'>\n  <e path='x'/>\n"
        " </Level>\n</readJSON>\n";
    EXPECT_EQ(save(changed), changed);
}

TEST_F(JsonReader, ReadsALineAsADocument) {
    writeFile("l.jsonl", "{\"a\":1,\"b\":2}\r\n\n  {\"a\":3}\n{\"a\":4,\"b\":{\"c\":5}}\n");
    // The first line has a b, but it is a number and has no c, so the cell is missing. The
    // carriage return, the empty line and the leading blanks add neither rows nor errors.
    EXPECT_THAT(read("<readJSON fileName='l.jsonl' oneJSONPerRow='1'><e path='a'/><e path='b/c'/></readJSON>"),
                Gives("a:U\tb/c:U\n1\t\\N\n3\t\\N\n4\t5\n"));
    // A line of one member: what its paths find, and the presence tests, agree.
    EXPECT_THAT(read("<readJSON fileName='l.jsonl' oneJSONPerRow='1'><e path='a'/><e path='a?'/></readJSON>"),
                Gives("a:U\ta?:U\n1\t1\n3\t1\n4\t1\n"));
}

TEST_F(JsonReader, ReadsEachLineOnItsOwnAndNamesItInErrors) {
    writeFile("e.jsonl", "{\"a\":1}\n{\"a\":2}\r\n{\"a\":tru}\n{\"a\":4}\n\n{\"a\":\"x\n{\"a\":6}\n");
    const FlowOutcome skipped =
        read("<readJSON fileName='e.jsonl' oneJSONPerRow='1' ignoreErrors='1'><e path='a'/></readJSON>");
    EXPECT_TRUE(skipped.succeeded && skipped.warned);
    EXPECT_EQ(skipped.table, "a:U\n1\n2\n\n4\nx\n6\n");
    EXPECT_THAT(skipped.log,
                testing::MatchesRegex("2 Warning: JSON structure error 'Error: 'true' string expected' in file "
                                      "'e.jsonl' at line 3\n\\|"
                                      "2 Warning: JSON structure error '[^|]*' in file 'e.jsonl' at line 6\n\\|"));
    EXPECT_THAT(read("<readJSON fileName='e.jsonl' oneJSONPerRow='1'><e path='a'/></readJSON>"),
                FailsWith("ERROR: JSON structure error 'Error: 'true' string expected' in file 'e.jsonl' at line 3\n"));
    // Errors name the same lines whichever line ends the file has, a line that fails at its end included.
    for (const std::string end : {"\n", "\r\n"}) {
        writeFile("r.jsonl", "{\"a\":1," + end + "{\"a\":2}" + end + "{\"a\":" + end + "{\"a\":tru}" + end);
        EXPECT_THAT(
            read("<readJSON fileName='r.jsonl' oneJSONPerRow='1' ignoreErrors='1'><e path='a'/></readJSON>").log,
            testing::MatchesRegex("2 Warning: [^|]* at line 1\n\\|2 Warning: [^|]* at line 3\n\\|"
                                  "2 Warning: [^|]*'true' string expected' in file 'r.jsonl' at line 4\n\\|"))
            << testing::PrintToString(end);
    }
    // Lines of a single character count like any other.
    writeFile("c.jsonl", "1\n2\n\r\n3\n{\"a\":tru}\n");
    EXPECT_THAT(read("<readJSON fileName='c.jsonl' oneJSONPerRow='1'><e path='a'/></readJSON>"),
                FailsWith("ERROR: JSON structure error 'Error: 'true' string expected' in file 'c.jsonl' at line 5\n"));

    const FlowOutcome nested = read(
        "<readJSON fileName='e.jsonl' oneJSONPerRow='1' ignoreErrors='1'><Level initialPath='a'><e path='b'/></Level>"
        "</readJSON>");
    EXPECT_THAT(nested.log,
                testing::StartsWith("2 Warning: the initialPath 'a' is not used where each line is a document|"));
    // The path as it expands; blanks alone are no path.
    for (const auto& [path, warning] : {std::pair<QString, bool>{"rows", true}, {"  ", false}}) {
        const auto flow =
            load(chain({"<readJSON fileName='e.jsonl' oneJSONPerRow='1' ignoreErrors='1'>"
                        "<Level initialPath='${p}'><e path='a'/></Level></readJSON>"}));
        // The variable gets its value after the flow is loaded, so the path is known only when the
        // flow runs. The warning has to name the value, rows, and not the text ${p}.
        flow->parameters().variables["p"] = path;
        const std::string log = run(*flow).log;
        EXPECT_EQ(log.find("Warning: the initialPath 'rows' is not used") != std::string::npos, warning) << log;
        // The broader search catches a warning that names some other path, such as a blank one.
        EXPECT_EQ(log.find("initialPath") != std::string::npos, warning) << log;
    }
}

TEST_F(JsonReader, ReadsUtf16InEitherOrderAndByLines) {
    const auto wide = [](std::u16string_view text, bool bigEndian) {
        std::string bytes;
        for (const char16_t unit : text) {
            const char high = static_cast<char>(unit >> 8);
            const char low = static_cast<char>(unit & 0xFF);
            bytes += bigEndian ? std::string{high, low} : std::string{low, high};
        }
        return bytes;
    };
    // U+4E0A and U+300A hold the byte of a line feed.
    const std::u16string lines = u"{\"a\":\"\u4E0A\"}\n{\"a\":\"\u300A\u00E9\"}\n";
    // A reader that looked for the byte 0A alone would cut both records in the middle of a
    // character. Only the whole unit 000A ends a line, in either byte order and with or without a
    // mark.
    for (const bool bigEndian : {false, true}) {
        for (const bool mark : {false, true}) {
            SCOPED_TRACE(std::string(bigEndian ? "big" : "little") + (mark ? " with a mark" : ""));
            // The first ten units are the first record (nine) and its line feed, here enclosed in
            // brackets to make an array.
            writeFile("w.json",
                      wide(std::u16string(mark ? u"\uFEFF" : u"") + u"[" + lines.substr(0, 10) + u"]", bigEndian));
            EXPECT_THAT(read("<readJSON fileName='w.json'><e path='a'/></readJSON>"), Gives("a:U\n\u4E0A\n"));
            writeFile("w.jsonl", wide(std::u16string(mark ? u"\uFEFF" : u"") + lines, bigEndian));
            EXPECT_THAT(read("<readJSON fileName='w.jsonl' oneJSONPerRow='1'><e path='a'/></readJSON>"),
                        Gives("a:U\n\u4E0A\n\u300A\u00E9\n"));
        }
    }
    // UTF-32 is refused, not read as nothing.
    for (const std::string& start : {"\0\0\0[\0\0\0{"s, "[\0\0\0{\0\0\0"s, "\0\0\xFE\xFF\0\0\0["s}) {
        writeFile("w.json", start + std::string(8, '\0'));
        EXPECT_THAT(read("<readJSON fileName='w.json'><e path='a'/></readJSON>"),
                    FailsWith("ERROR: cannot read JSON file 'w.json': JSON is read in UTF-8 or UTF-16, and the file is "
                              "UTF-32\n"));
    }
}

TEST_F(JsonReader, TakesColumnsFromItsSecondPin) {
    writeFile("p.json", R"([{"name":"Ann","age":40}])");
    writeFile("tags.tsv", "label:U\tpath:U\nName\tname\nAge\tage\n");
    // The empty entry before the comma in from=',1' leaves the first pin open and connects the
    // table to the second. Each of its rows defines a column, label giving the name and path the
    // place to read, so the action needs no columns of its own.
    EXPECT_THAT(run("<readTable idx='1' file='tags.tsv'/>"
                    "<readJSON idx='2' from=',1' fileName='p.json' readTagsFromInPin='1'/>"
                    "<printTable idx='3' from='2'/>"),
                Gives("Name:U\tAge:U\nAnn\t40\n"));
}

TEST_F(JsonReader, ReadsOneDocumentForEachInputRowAndCountsThemInItsErrors) {
    // The third cell is broken, and ignoreErrors is not set, so the run stops there and the fourth
    // is not reached. The line in the message is the number of the input row, as each cell is a
    // document.
    const FlowOutcome outcome =
        feed("k:K\tdoc:U\n1\t[{\"a\":1}]\n2\t\n3\t{\"a\":tru}\n4\t[]\n",
             "<readJSON fromInputPin='1' colJSON='doc' appendToRow='1'><e path='a'/></readJSON>");
    EXPECT_THAT(outcome,
                FailsWith("1 ERROR: JSON structure error 'Error: 'true' string expected' in file '-' at line 3\n"));
    // The rows finished before the error are still in the table. Unlike readXML with
    // skipCorruptedFiles, an empty cell keeps its input row here, with the value missing.
    EXPECT_EQ(outcome.table, "k:K\tdoc:U\ta:U\n1\t[{\"a\":1}]\t1\n2\t\t\\N\n");
}

TEST_F(JsonReader, CapsItsWarningsAboutBrokenFiles) {
    // Each file breaks off inside its second record, so each one has an error to report.
    for (int i = 0; i < 55; ++i) writeFile("b" + std::to_string(100 + i) + ".json", R"([{"a":1},{"a":2)");
    const FlowOutcome outcome = read("<readJSON fileName='*.json' ignoreErrors='1'><e path='a'/></readJSON>");
    EXPECT_TRUE(outcome.succeeded && outcome.warned);
    // As with readXML, 55 broken files leave 51 entries, one of them the note that no more will be
    // reported.
    EXPECT_EQ(std::count(outcome.log.begin(), outcome.log.end(), '|'), 51);
    EXPECT_THAT(outcome.log, HasSubstr("|2 More JSON Errors won't be reported|"));
    EXPECT_THAT(read("<readJSON fileName='*.json'/>"), FailsWith("ReadJson error: nothing to extract"));
}

}  // namespace
}  // namespace brisvane

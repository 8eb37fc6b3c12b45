/*
 * Runs writeXML elements over small tables and checks the file either byte for byte or as the tree
 * that independent parsers find in it. parsedXml also runs a namespace-aware parser, so a colon in
 * a name has to be escaped or its prefix declared. Raw comparison serves where exact spelling
 * matters or where appending has left more than one root. The test of long level chains starts a
 * process of its own, to give it a small stack.
 */
#include "jsonxml/writer/read_back.h"
#include "support/flow_test.h"
#include "support/shell.h"

namespace brisvane {
namespace {

// The file starts with the UTF-8 byte order mark, in front of the declaration.
const std::string kHeader = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

class XmlWriter : public FlowTest {
protected:
    FlowOutcome write(const std::string& table, const std::string& settings, const std::string& children = "") {
        return feed(table, "<writeXML fileName='out.xml' " + settings + ">" + children + "</writeXML>");
    }
};

TEST_F(XmlWriter, ByDefaultEachRowIsAnEmptyElementAndAppendingLeavesOutTheHeader) {
    const std::string table = "a:K\tb:U\n1\tx\n2\ty\n";
    EXPECT_THAT(write(table, ""), Gives(table));
    // The first text of the default level ends in a blank and type 1 puts one before each
    // attribute, hence the two blanks after R.
    const std::string records = R"(<data><R  a="1" b="x"/><R  a="2" b="y"/></data>)";
    EXPECT_EQ(readFile("out.xml"), kHeader + records);
    EXPECT_THAT(write(table, "fileMode='1'"), Gives(table));
    // Appending repeats the data element but not the header. The file now has two roots, which a
    // parser would refuse, so it is compared as text.
    EXPECT_EQ(readFile("out.xml"), kHeader + records + records);

    EXPECT_TRUE(feed(table, "<writeXML fileName='hdfs:/a/out.xml' createDir='1'/>").succeeded);
    EXPECT_EQ(parsedXml("cluster/a/out.xml"),
              R"(["data",{},null,[["R",{"a":"1","b":"x"},null,[]],["R",{"a":"2","b":"y"},null,[]]]])"
              "\n");

    // The empty input succeeds without touching out.xml, and fileMode='2' fails while that file
    // exists; the last check shows that neither has changed it.
    EXPECT_TRUE(write("a:K\n", "").succeeded);
    EXPECT_THAT(write("a:K\n1\n", "fileMode='2'"), FailsWith("1 \nERROR: cannot open XML file 'out.xml' for write\n|"));
    EXPECT_EQ(readFile("out.xml"), kHeader + records + records);
}

TEST_F(XmlWriter, EachItemTypeWritesItsValuesByTheRules) {
    const std::string table = "k:K\tf:F\tu:U\n\\N\t\\N\t\\N\n1\t3.5\t\n2\tnan\tx\n";
    // Type 1 writes attributes, type 3 elements, type 5 a quoted attribute value, type 6 escaped
    // text and type 7 the value as it is. Types 1 and 3 can leave out a missing value together
    // with its name. Type 5 cannot, since the text before it has already written v=, so it writes
    // a quoted null.
    const std::string levels = R"(<Levels><Level><Item text='&lt;r'/><Item type='1'/><Item text='&gt;'/>
        <Item type='3'/><Item text='&lt;q v='/><Item type='5'><c>f</c></Item><Item text='/&gt;&lt;e&gt;'/>
        <Item type='6'><c>f</c></Item><Item text='&lt;/e&gt;&lt;p&gt;'/><Item type='7'><c>f</c></Item>
        <Item text='&lt;/p&gt;&lt;/r&gt;'/></Level></Levels>)";
    // useComma reaches the elements of type 3 alone: 3.5 becomes 3,5 there but stays 3.5 in
    // attributes and under types 5, 6 and 7. With nan='2' a NaN loses its attribute and its
    // element and leaves type 6 empty, while types 5 and 7 write nan.
    const std::pair<std::string, std::string> cases[] = {
        {"", R"(<r><q v="null"/><e></e><p></p></r>)"
             R"(<r k="1" f="3.5" u=""><k>1</k><f>3.5</f><u></u><q v="3.5"/><e>3.5</e><p>3.5</p></r>)"
             R"(<r k="2" f="null" u="x"><k>2</k><f>null</f><u>x</u><q v="null"/><e>null</e><p>nan</p></r>)"},
        {"useComma='1' nan='0' nullNumber='0' nullString='0'",
         R"(<r k="null" f="null" u="null"><k>null</k><f>null</f><u>null</u><q v="null"/><e>null</e><p></p></r>)"
         R"(<r k="1" f="3.5" u=""><k>1</k><f>3,5</f><u></u><q v="3.5"/><e>3.5</e><p>3.5</p></r>)"
         R"(<r k="2" f="nan" u="x"><k>2</k><f>nan</f><u>x</u><q v="nan"/><e>nan</e><p>nan</p></r>)"},
        {"nan='2' nullString='1'",
         R"(<r u=""><u></u><q v="null"/><e></e><p></p></r>)"
         R"(<r k="1" f="3.5" u=""><k>1</k><f>3.5</f><u></u><q v="3.5"/><e>3.5</e><p>3.5</p></r>)"
         R"(<r k="2" u="x"><k>2</k><u>x</u><q v="nan"/><e></e><p>nan</p></r>)"},
    };
    for (const auto& [settings, written] : cases) {
        EXPECT_THAT(write(table, settings, levels), Gives(table)) << settings;
        EXPECT_EQ(readFile("out.xml"), kHeader + "<data>" + written + "</data>") << settings;
    }
}

TEST_F(XmlWriter, HostileTextsAndNamesAreReadBackByStrictParsers) {
    // Markup, white space that attributes would lose, the end of a CDATA section, a control character and a letter.
    const std::string hostile = "q\"&<'\\t\\n\\r]]>\x01\xC3\xA9";
    const std::string table = "1st:U\ta b:U\tx<y&z:U\t\xC3\xA9t\xC3\xA9:U\n" + hostile + "\t\tw\tv\n";
    // The row is written once as attributes and once as elements, so the same text must survive
    // both ways of escaping. In an attribute, tab and line feed have to be references, or a parser
    // would turn them into spaces.
    const std::string levels = R"(<Levels><Level><Item text='&lt;row'/><Item type='1'/><Item text='&gt;'/>
        <Item type='3'/><Item text='&lt;/row&gt;'/></Level></Levels>)";
    const FlowOutcome outcome = write(table, "", levels);
    // XML has no way to express the control character, so it is replaced with a warning, and the
    // run still succeeds.
    EXPECT_TRUE(outcome.succeeded && outcome.warned);
    EXPECT_EQ(outcome.log,
              "2 \nWARNING writing to XML file 'out.xml': some values hold characters that XML cannot "
              "hold; each is written as U+FFFD\n|");
    const std::string read = R"("q\"&<'\t\n\r]]>\ufffd\u00e9")";
    // An empty attribute reads back as an empty text, an empty element as null.
    EXPECT_EQ(parsedXml("out.xml"),
              R"(["data",{},null,[["row",{"_x0031_st":)" + read +
                  R"(,"a_x0020_b":"","x_x003C_y_x0026_z":"w","\u00e9t\u00e9":"v"},null,[["_x0031_st",{},)" + read +
                  R"(,[]],["a_x0020_b",{},null,[]],["x_x003C_y_x0026_z",{},"w",[]],["\u00e9t\u00e9",{},"v",[]]]]]])"
                  "\n");
}

TEST_F(XmlWriter, NamesThatWouldMeetAreKeptApartOrRefused) {
    // Both columns would be written as a_x0020_b if the underscore before the x of the second were
    // not escaped.
    EXPECT_TRUE(write("a b:U\ta_x0020_b:U\n1\t2\n", "").succeeded);
    EXPECT_EQ(parsedXml("out.xml"), R"(["data",{},null,[["R",{"a_x0020_b":"1","a_x005F_x0020_b":"2"},null,[]]]])"
                                    "\n");
    // p1='x' is cut from xa, which leaves a, the name of the other column, and a tag may not hold
    // one attribute twice. The text in front counts as item 1, so the message speaks of item 2.
    const std::pair<std::string, std::string> clashes[] = {
        {"<Item type='2' p1='x'><c>xa</c><c>a</c></Item>", "the columns 'xa' and 'a' of item 2"},
        {"<Item type='2'><c>a</c><c>b</c><c>a</c></Item>", "the columns 'a' and 'a' of item 2"},
    };
    for (const auto& [item, columns] : clashes) {
        EXPECT_THAT(write("xa:K\ta:K\tb:K\n1\t2\t3\n", "",
                          "<Levels><Level><Item text='&lt;r'/>" + item + "<Item text='/&gt;'/></Level></Levels>"),
                    FailsWith("1 \nERROR writing to XML file 'out.xml': " + columns +
                              " in level '' are written under the same name\n|"));
    }
    // Colons that namespaces do not allow are escaped; one between a prefix and a local name stays.
    const std::string colons = ":x:K\ty::K\ta:b:c:K\txmlns:p:K\tp:q:K\t_x003A_x:K\n1\t2\t3\t4\t5\t6\n";
    // The namespace-aware parse needs p declared; p:q then reads back as {urn:p}q. The default
    // Suffix still closes the data element.
    const std::string declared = "<Prefix>&lt;data xmlns:p='urn:p'&gt;</Prefix>";
    EXPECT_THAT(write(colons, "", declared), Gives(colons));
    EXPECT_EQ(parsedXml("out.xml"), R"(["data",{},null,[["R",{"_x003A_x":"1","y_x003A_":"2","a_x003A_b_x003A_c":"3",)"
                                    R"("xmlns_x003A_p":"4","{urn:p}q":"5","_x005F_x003A_x005F_x":"6"},null,[]]]])"
                                    "\n");
    // As elements, the same names must come out with the same escapes.
    const std::string elements =
        "<Levels><Level><Item text='&lt;r&gt;'/><Item type='3'/><Item text='&lt;/r&gt;'/>"
        "</Level></Levels>";
    EXPECT_THAT(write(colons, "", declared + elements), Gives(colons));
    EXPECT_EQ(parsedXml("out.xml"),
              R"(["data",{},null,[["r",{},null,[["_x003A_x",{},"1",[]],["y_x003A_",{},"2",[]],)"
              R"(["a_x003A_b_x003A_c",{},"3",[]],["xmlns_x003A_p",{},"4",[]],["{urn:p}q",{},"5",[]],)"
              R"(["_x005F_x003A_x005F_x",{},"6",[]]]]]])"
              "\n");
    // Elements of one name may well stand side by side.
    EXPECT_TRUE(write("xa:K\ta:K\n1\t2\n", "",
                      "<Levels><Level><Item type='4' p1='x'><c>xa</c><c>a</c></Item></Level>"
                      "</Levels>")
                    .succeeded);
}

TEST_F(XmlWriter, TextsStayWellFormedAcrossValuesAndSurrogates) {
    // "]]>" split over two values, and a lone surrogate that only a reader can bring.
    writeFile("in.json", R"([{"a":"x]]","b":">y","c":"p\ud800q"}])");
    // The '>' that starts the second value would complete the "]]" at the end of the first, which
    // XML forbids in text. It is escaped at the start of a value without a look at the value
    // before, and the parser gives back x]]>y.
    const std::string levels = R"(<Levels><Level><Item text='&lt;r&gt;'/><Item type='6'><c>a</c></Item>
        <Item type='6'><c>b</c></Item><Item text='&lt;p&gt;'/><Item type='7'><c>c</c></Item>
        <Item text='&lt;/p&gt;&lt;/r&gt;'/></Level></Levels>)";
    const FlowOutcome outcome =
        run(chain({"<readJSON fileName='in.json'><e path='a'/><e path='b'/><e path='c'/></readJSON>",
                   "<writeXML fileName='out.xml'>" + levels + "</writeXML>"}));
    EXPECT_TRUE(outcome.succeeded);
    EXPECT_THAT(outcome.log, HasSubstr("WARNING writing to XML file 'out.xml': some values hold characters"));
    EXPECT_EQ(parsedXml("out.xml"), R"(["data",{},null,[["r",{},"x]]>y",[["p",{},"p\ufffdq",[]]]]]])"
                                    "\n");
}

TEST_F(XmlWriter, TheNamesAroundATextHaveRoomOfTheirOwn) {
    const std::string longest(1'999'995, 'a');
    const std::string elements =
        "<Levels><Level><Item text='&lt;r&gt;'/><Item type='3'/><Item text='&lt;/r&gt;'/>"
        "</Level></Levels>";
    // The first round uses the default level and writes the text as an attribute, the second
    // writes it as an element. Either way 1,999,995 characters pass and one more fails, although
    // an element repeats its name behind the text.
    for (const std::string& levels : {std::string(), elements}) {
        EXPECT_TRUE(write("La:U\nshort\n" + longest + "\n", "", levels).succeeded) << levels;
        // The '%' marks the place where record puts the text.
        const std::string shape =
            levels.empty() ? R"(["R",{"La":"%"},null,[]])" : R"(["r",{},null,[["La",{},"%",[]]]])";
        const auto record = [&](const std::string& text) {
            return std::string(shape).replace(shape.find('%'), 1, text);
        };
        // Too long to print.
        EXPECT_TRUE(parsedXml("out.xml") == R"(["data",{},null,[)" + record("short") + "," + record(longest) + "]]\n");
        EXPECT_THAT(write("La:U\n" + longest + "a\n", "", levels),
                    FailsWith("1 \nERROR writing to XML file 'out.xml': output buffer too small\n|"));
    }
}

TEST_F(XmlWriter, LongChainsOfCalledLevelsRunOnASmallStack) {
    // Each level calls the next. The last name is given to two levels, and the later one is called.
    constexpr int kLevels = 20'000;
    std::string levels =
        "<Level><Item text='&lt;l&gt;'/><Item type='8' calledLevel='1'/><Item text='&lt;/l&gt;'/></Level>";
    for (int i = 1; i < kLevels; ++i) {
        levels += "<Level name='" + std::to_string(i) + "' partitionCol='k'><Item text='&lt;a&gt;'/><Item type='8' " +
                  "calledLevel='" + std::to_string(i + 1) + "'/><Item text='&lt;/a&gt;'/></Level>";
    }
    for (const char* text : {"passed over", "end"}) {
        levels += "<Level name='" + std::to_string(kLevels) + "' partitionCol='k'><Item text='" + text + "'/></Level>";
    }
    writeFile("t.tsv", "k:K\n1\n");
    writeFile("flow.xml",
              "<flow><readTable idx='1' file='t.tsv'/><writeXML idx='2' from='1' fileName='out.xml'><Levels>" + levels +
                  "</Levels></writeXML></flow>");
    // 1024 KiB for 20,000 nested levels leaves about 52 bytes for each, too few for a chain of
    // function calls one inside the other, so the writer must follow the chain without deep
    // recursion. The limit is set in the shell that starts the program and does not touch the test
    // itself.
    const ShellOutcome outcome = runShell("ulimit -s 1024; brisvane-run flow.xml");
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    std::string nested;
    // Levels 1 to 19,999 each add one pair of tags around the innermost text.
    for (int i = 1; i < kLevels; ++i) nested += "<a>";
    nested += "end";
    for (int i = 1; i < kLevels; ++i) nested += "</a>";
    EXPECT_TRUE(readFile("out.xml") == kHeader + "<data><l>" + nested + "</l></data>");  // too long to print
}

TEST_F(XmlWriter, AFloatFormatThatWritesMarkupIsRefused) {
    // The references decode to '<', '&' and a quote, which would break the markup around a number.
    // The refusal comes before a file is created.
    for (const std::string format : {"&lt;%g", "%g&amp;", "%g&quot;"}) {
        EXPECT_THAT(write("f:F\n1\n", "floatToString='" + format + "'"),
                    FailsWith("1 \nERROR writing to XML file 'out.xml': the floatToString format '"));
    }
    EXPECT_THAT(filesIn(), IsEmpty());
}

TEST_F(XmlWriter, NestedLevelsAreReadBackByAStrictParser) {
    // Cutting the prefix "or" from order gives the attribute der. The element last follows the
    // call of line, yet its item is that of the row that opened the order: order 10 has the rows a
    // and b&c, and a is written.
    const std::string levels = R"(<Levels>
      <Level><Item text='&lt;customer id='/><Item type='5'><c>id</c></Item><Item text='&gt;'/>
        <Item type='8' calledLevel='order'/><Item text='&lt;/customer&gt;'/></Level>
      <Level name='order' partitionCol='id'><Item text='&lt;order'/><Item type='2' p1='or'><c>order</c></Item>
        <Item text='&gt;'/><Item type='8' calledLevel='line'/><Item text='&lt;last&gt;'/><Item type='6'><c>item</c></Item>
        <Item text='&lt;/last&gt;&lt;/order&gt;'/></Level>
      <Level name='line' partitionCol='order'><Item text='&lt;line&gt;'/><Item type='4'><c>item</c></Item>
        <Item text='&lt;/line&gt;'/></Level>
    </Levels>)";
    const std::string table = "id:K\torder:K\titem:U\n1\t10\ta\n1\t10\tb&c\n1\t11\td\n2\t20\te\n";
    EXPECT_THAT(write(table, "", levels), Gives(table));
    EXPECT_EQ(
        parsedXml("out.xml"),
        R"(["data",{},null,[["customer",{"id":"1"},null,[)"
        R"(["order",{"der":"10"},null,[["line",{},null,[["item",{},"a",[]]]],["line",{},null,[["item",{},"b&c",[]]]],)"
        R"(["last",{},"a",[]]]],)"
        R"(["order",{"der":"11"},null,[["line",{},null,[["item",{},"d",[]]]],["last",{},"d",[]]]]]],)"
        R"(["customer",{"id":"2"},null,[["order",{"der":"20"},null,[["line",{},null,[["item",{},"e",[]]]],)"
        R"(["last",{},"e",[]]]]]]]])"
        "\n");
}

TEST_F(XmlWriter, SettingsAreSavedInTheirOrder) {
    // The default Prefix and Suffix are left out of the saved text, although they put the data
    // element around the records.
    EXPECT_EQ(save("<writeXML/>"),
              "<writeXML minVersion='2.08' fileName=''>\n\t<Levels>\n\t\t<Level>\n\t\t\t<Item text='&lt;R '/>\n"
              "\t\t\t<Item type='1'/>\n\t\t\t<Item text='/&gt;'/>\n\t\t</Level>\n\t</Levels>\n</writeXML>\n");
    // Loading and saving must give back the same text, with the attributes in this order.
    const std::string changed =
        "<writeXML minVersion='2.08' fileName='a.xml' fileMode='1' checkNameCollision='0' createDir='1' "
        "writeAllRows='0' testCol='t' testValue='v' useComma='1' nullString='0' nullNumber='0' nan='0' "
        "floatToString='%.17g'>\n\t<Prefix>&lt;all&gt;</Prefix>\n\t<Suffix>&lt;/all&gt;</Suffix>\n\t<Levels>\n"
        "\t\t<Level name='n' partitionCol='p'>\n\t\t\t<Item type='4' p1='x'><c>xa</c></Item>\n\t\t</Level>\n"
        "\t</Levels>\n</writeXML>\n";
    EXPECT_EQ(save(changed), changed);
}

TEST_F(XmlWriter, ItemsWithoutTheirColumnOrTypeAreErrors) {
    // Type 5 needs a column and 9 is no known type; both errors come before out.xml exists.
    EXPECT_THAT(write("k:K\n1\n", "", "<Levels><Level><Item type='5'/></Level></Levels>"),
                FailsWith("1 \nERROR writing to XML file 'out.xml': no column to write?\n|"));
    EXPECT_THAT(write("k:K\n1\n", "", "<Levels><Level><Item type='9'/></Level></Levels>"),
                FailsWith("1 \nERROR writing to XML file 'out.xml': unknown type 9 of item 1 in level ''\n|"));
    EXPECT_THAT(filesIn(), IsEmpty());
}

}  // namespace
}  // namespace brisvane

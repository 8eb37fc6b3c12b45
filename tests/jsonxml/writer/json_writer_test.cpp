/*
 * Runs writeJSON elements over small tab-separated tables and compares the rows passed on, the log
 * and the file with exact expectations. Output is compared byte for byte through readFile, or
 * through parsedJson where an independent strict parser should confirm the document. Tables reach
 * the writer by write, or by writeSorted when the output is split by a column and wants a declared
 * order. Runs within one test share a directory, so a later step may find, append to or list the
 * files of an earlier one.
 */
#include "jsonxml/writer/read_back.h"
#include "support/flow_test.h"
#include "support/full_disk.h"

namespace brisvane {
namespace {

// Three levels: customers, their orders and the lines of each order. An order ends with a member taken from the row
// that opened it.
const std::string kNestedLevels = R"(<Levels>
  <Level><Item text='{"id":'/><Item type='7'><c>id</c></Item><Item text=',"orders":['/>
    <Item type='5' calledLevel='order'/><Item text=']}'/></Level>
  <Level name='order' partitionCol='id'><Item text='{"order":'/><Item type='7'><c>order</c></Item>
    <Item text=',"lines":['/><Item type='5' calledLevel='line'/><Item text='],'/><Item type='2' p1='it'><c>item</c></Item>
    <Item text='}'/></Level>
  <Level name='line' partitionCol='order'><Item text='{'/><Item type='1'/><Item text='}'/></Level>
</Levels>)";

// Quotes, a backslash, control characters, a character beyond the first plane and a line separator.
const std::string kHostileText = "q\\t\"\\\\\x01\\r\\n\xF0\x9F\x98\x80\xE2\x80\xA8";
// The table spells tab, backslash, carriage return and line feed as backslash escapes, which are
// decoded on reading. This is the same text as Python's json.dumps prints it, with the character
// beyond the first plane as a surrogate pair.
const std::string kHostileAsJson = R"("q\t\"\\\u0001\r\n\ud83d\ude00\u2028")";

class JsonWriter : public FlowTest {
protected:
    FlowOutcome write(const std::string& table, const std::string& settings, const std::string& children = "") {
        return feed(table, "<writeJSON fileName='out.json' " + settings + ">" + children + "</writeJSON>");
    }

    FlowOutcome writeSorted(const std::string& table, const std::string& writer) {
        // sortedBy declares an order but does not sort: the values a, b, a still reach the writer
        // in that order, which the test of returning split values relies on. The input file also
        // shows up in filesIn().
        writeFile("in/t.tsv", table);
        return run(chain({"<readTable file='in/t.tsv' sortedBy='s'/>", writer}));
    }
};

TEST_F(JsonWriter, ByDefaultEachRowIsAnObjectAndEveryRowIsPassedOn) {
    const std::string table = "k:K\tf:F\tu:U\n1\t0.5\ta\n4294967294\t1e+20\tb\n";
    EXPECT_THAT(write(table, ""), Gives(table));
    // The key 4294967294 gets no member, like a missing key in the next test, although the row
    // passed on still holds it.
    EXPECT_EQ(readFile("out.json"), R"([{"k":1,"f":0.5,"u":"a"},{"f":1e+20,"u":"b"}])");
    EXPECT_THAT(write(table, "floatToString='%.3f'"), Gives(table));
    EXPECT_EQ(readFile("out.json"), R"([{"k":1,"f":0.500,"u":"a"},{"f":100000000000000000000.000,"u":"b"}])");
    const std::pair<std::string, std::string> refusals[] = {
        {"%d", "does not hold exactly one floating-point conversion"},
        {"%1000g", "asks for a width or precision above 999"},
        {"%.1000f", "asks for a width or precision above 999"},
    };
    for (const auto& [format, cause] : refusals) {
        EXPECT_THAT(write(table, "floatToString='" + format + "'"),
                    FailsWith("1 ERROR writing to JSON file 'out.json': the floatToString format '" + format + "' " +
                              cause + "\n|"));
    }
    // The bound applies to the value and not to the count of digits: 0999 reads as 999 and is
    // accepted, where 1000 is refused.
    EXPECT_THAT(write(table, "floatToString='%0999.0999f'"), Gives(table));
}

TEST_F(JsonWriter, MissingValuesFollowTheRules) {
    const std::string table = "k:K\tf:F\tu:U\tb:U\n\\N\t\\N\t\\N\tTrue\n1\tnan\t\tTRUE\n2\t-inf\tx\tfalse\n";
    const std::string arrays = "<Levels><Level><Item text='['/><Item type='3'/><Item text=']'/></Level></Levels>";
    // Item type 6 writes a comma if the object already has a member: without k the record starts
    // with {"f", with k=1 it starts with {"k":1,"f". Type 4 lists bare values inside the array
    // that the texts around it open, and type 7 adds no quotes of its own.
    const std::string mixed = R"(<Levels><Level><Item text='{'/><Item type='2'><c>k</c></Item><Item type='6'/>
        <Item text='"f":['/><Item type='4'><c>f</c><c>k</c></Item><Item text='],"raw":"'/>
        <Item type='7'><c>f</c></Item><Item text='"}'/></Level></Levels>)";
    // By default a missing value loses its member, while NaN and infinities become null. With
    // nan='2' their member goes too; with '0' the bare words nan and -inf are written, which are
    // not JSON, so the file is compared as raw text. True and false become literals, but TRUE
    // stays a text; specialBool='0' keeps them as texts.
    const std::tuple<std::string, std::string, std::string> cases[] = {
        {"", "", R"([{"b":true},{"k":1,"f":null,"u":"","b":"TRUE"},{"k":2,"f":null,"u":"x","b":false}])"},
        {"nullString='0' nullNumber='0' nan='0' specialBool='0'", "",
         R"([{"k":null,"f":null,"u":null,"b":"True"},{"k":1,"f":nan,"u":"","b":"TRUE"},{"k":2,"f":-inf,"u":"x","b":"false"}])"},
        {"nullString='7' nan='2'", "", R"([{"u":"","b":true},{"k":1,"u":"","b":"TRUE"},{"k":2,"u":"x","b":false}])"},
        // Inside arrays nothing is left out.
        {"", arrays, R"([[null,null,"",true],[1,null,"","TRUE"],[2,null,"x",false]])"},
        {"nullString='0' nan='0'", arrays, R"([[null,null,null,true],[1,nan,"","TRUE"],[2,-inf,"x",false]])"},
        {"nan='2'", mixed,
         R"([{"f":[null,null],"raw":""},{"k":1,"f":[null,1],"raw":"nan"},{"k":2,"f":[null,2],"raw":"-inf"}])"},
    };
    for (const auto& [settings, levels, written] : cases) {
        EXPECT_THAT(write(table, settings, levels), Gives(table)) << settings << levels;
        EXPECT_EQ(readFile("out.json"), written) << settings << levels;
    }
}

TEST_F(JsonWriter, NestedLevelsAndHostileTextsAreReadBackByAStrictParser) {
    // A called level goes on while the value of its partitionCol stays the same. So customer 1
    // gets the orders 10 and 11, and order 10 gets two lines, one for each of its rows. Cutting
    // the p1 prefix "it" from item gives the member em, whose value a comes from the first of
    // those two rows.
    const std::string table = "id:K\torder:K\titem:U\n1\t10\ta\n1\t10\t" + kHostileText + "\n1\t11\tc\n2\t20\td\n";
    EXPECT_THAT(write(table, "replaceLF='1'", kNestedLevels), Gives(table));
    EXPECT_EQ(parsedJson("out.json"),
              R"([{"id":1,"orders":[{"order":10,"lines":[{"id":1,"order":10,"item":"a"},{"id":1,"order":10,"item":)" +
                  kHostileAsJson +
                  R"(}],"em":"a"},{"order":11,"lines":[{"id":1,"order":11,"item":"c"}],"em":"c"}]},)"
                  R"({"id":2,"orders":[{"order":20,"lines":[{"id":2,"order":20,"item":"d"}],"em":"d"}]}])"
                  "\n");

    // Member names are escaped as texts are, line feeds included; without "replaceLF" a text keeps its line feed.
    const std::string named = "\"a\\\\b\\n:U\nx\\ny\n";
    // The name decodes to a quote, a, a backslash, b and a line feed. The file is read raw,
    // because the line feed left in the text would fail the strict parse.
    EXPECT_THAT(write(named, ""), Gives(named));
    EXPECT_EQ(readFile("out.json"), "[{\"\\\"a\\\\b\\n\":\"x\ny\"}]");
}

// A NaN equals itself as a partition value; of two levels of one name, a call reaches the later.
TEST_F(JsonWriter, PartitionValuesCompareBitForBit) {
    const std::string levels =
        R"(<Levels><Level><Item text='['/><Item type='5' calledLevel='c'/><Item text=']'/></Level>
        <Level name='c' partitionCol='f'><Item text='"decoy"'/></Level>
        <Level name='c' partitionCol='f'><Item type='4'><c>u</c></Item></Level></Levels>)";
    // Comparing with == would split the two NaN rows and join 0 with -0, giving
    // ["a"],["b"],["c","d"]. Bit for bit, the NaNs form one partition and the zeros two.
    const std::string table = "f:F\tu:U\nnan\ta\nnan\tb\n0\tc\n-0\td\n";
    EXPECT_THAT(write(table, "", levels), Gives(table));
    EXPECT_EQ(readFile("out.json"), R"([["a","b"],["c"],["d"]])");
}

TEST_F(JsonWriter, ManyFlushesOfWideTextsGiveOneWholeDocument) {
    std::string wide;
    for (int i = 0; i < 999; ++i) wide += "\xE6\xBC\xA2";  // a character that takes three bytes
    std::string table = "n:K\tt:U\n";
    // 5000 rows of 999 characters at 3 bytes make about 15 MB, so the output cannot leave in one
    // piece. A character cut or lost between two flushes would fail the decoding or show up as a
    // length other than 999.
    for (int i = 0; i < 5000; ++i) table += std::to_string(i) + '\t' + wide + '\n';
    EXPECT_TRUE(write(table, "").succeeded);
    EXPECT_EQ(outputOf("python3 -c 'import json; d = json.load(open(\"out.json\", encoding=\"utf-8\")); "
                       "print(len(d), d[4999][\"n\"], set(len(r[\"t\"]) for r in d))'"),
              "5000 4999 {999}\n");
}

TEST_F(JsonWriter, ATextLongerThanTheStagingAreaStopsTheRun) {
    const std::string table = "t:U\nshort\n" + std::string(2'000'000, 'x') + "\n";
    EXPECT_THAT(write(table, "", "<Levels><Level><Item type='4'><c>t</c></Item></Level></Levels>"),
                FailsWith("1 ERROR writing to JSON file 'out.json': output buffer too small\n|"));
    EXPECT_FALSE(std::filesystem::exists("out.json"));

    // The name of a member has room of its own: a text fits with its quotes and a separator.
    const std::string longest(1'999'995, 'a');
    // With 1,999,995 characters the text passes and with one more it fails.
    EXPECT_TRUE(write("t:U\nshort\n" + longest + "\n", "").succeeded);
    EXPECT_TRUE(parsedJson("out.json") == R"([{"t":"short"},{"t":")" + longest + "\"}]\n");  // too long to print
    EXPECT_THAT(write("t:U\n" + longest + "a\n", ""),
                FailsWith("1 ERROR writing to JSON file 'out.json': output buffer too small\n|"));
}

TEST_F(JsonWriter, APreformattedLoneSurrogateIsReplacedAndSaid) {
    // A UTF-8 table cannot carry a lone surrogate, but a JSON file can, as an escape. Type 7 takes
    // its text as finished JSON, so the surrogate is replaced here, where an ordinary text would
    // have it escaped.
    writeFile("in.json", R"([{"c":"p\ud800q"}])");
    const FlowOutcome outcome =
        run(chain({"<readJSON fileName='in.json'><e path='c'/></readJSON>",
                   "<writeJSON fileName='out.json'><Levels><Level><Item text='\"'/><Item type='7'><c>c</c></Item>"
                   "<Item text='\"'/></Level></Levels></writeJSON>"}));
    EXPECT_TRUE(outcome.succeeded);
    EXPECT_THAT(outcome.log, HasSubstr("2 WARNING writing to JSON file 'out.json': some values hold characters that "
                                       "JSON cannot hold; each is written as U+FFFD\n|"));
    EXPECT_EQ(parsedJson("out.json"), "[\"p\\ufffdq\"]\n");
}

TEST_F(JsonWriter, AFloatFormatThatBreaksAStringIsRefused) {
    // The XML reference decodes to a quote, as the message shows. The refusal comes before a file
    // appears, so the directory stays empty.
    EXPECT_THAT(write("f:F\n1\n", "floatToString='%g&quot;'"),
                FailsWith("1 ERROR writing to JSON file 'out.json': the floatToString format '%g\"' holds '\"'"));
    EXPECT_THAT(filesIn(), IsEmpty());
}

TEST_F(JsonWriter, SettingsThatCannotWorkAreErrorsOnTheFirstRow) {
    // Items are counted from 1: in the third case the bracket is item 1 and the one without a
    // column is item 2. The levels a and b call each other, which would never end. A level that no
    // item calls is checked too, as the case with the partitioning column nope shows.
    const std::pair<std::string, std::string> cases[] = {
        {"<Level><Item type='8'/></Level>", "unknown type 8 of item 1 in level ''\n"},
        {"<Level><Item type='5' calledLevel='a'/></Level><Level name='a' partitionCol='k'><Item type='5' "
         "calledLevel='b'/>"
         "</Level><Level name='b' partitionCol='k'><Item type='5' calledLevel='a'/></Level>",
         "the level named 'a' calls itself, directly or through other levels\n"},
        {"<Level><Item text='['/><Item type='4'/></Level>", "item 2 in level '' has no column to write\n"},
        {"<Level><Item type='7'/></Level>", "no pre-formatedd column to write?|"},
        {"<Level><Item text='{'/><Item type='6'/></Level>", "previous Item is not a Dictionary\n"},
        {"<Level><Item type='5' calledLevel='x'/></Level>", "cannot find the level named 'x'\n"},
        {"<Level/><Level name='a' partitionCol='nope'/>", "cannot find partitioning column 'nope' in level 'a'\n"},
        {"<Level><Item type='2'><c>k</c><c>nope</c></Item></Level>", "cannot find column 'nope' to write\n"},
    };
    for (const auto& [levels, message] : cases) {
        EXPECT_THAT(write("k:K\n1\n", "", "<Levels>" + levels + "</Levels>"),
                    FailsWith("1 ERROR writing to JSON file 'out.json': " + message))
            << levels;
    }
    EXPECT_THAT(filesIn(), IsEmpty());
}

TEST_F(JsonWriter, SplitFilesAreNamedByTheirValueWhateverItHolds) {
    const std::string table = "s:U\tv:K\n\t0\n..\t1\n50%\t2\na\t3\na\t4\nx/y\t5\n";
    // The value goes between the stem and the extension, so an empty one gives plain out.json.
    // Slashes, percent signs and the dots of ".." are percent-encoded: a slash would otherwise
    // lead into another directory, and a bare percent sign would let x%2Fy share a file with x/y.
    EXPECT_TRUE(writeSorted(table, "<writeJSON fileName='out.json' splitFile='1' splitCol='s'/>").succeeded);
    EXPECT_THAT(filesIn(),
                ElementsAre("in/t.tsv", "out%2E%2E.json", "out.json", "out50%25.json", "outa.json", "outx%2Fy.json"));
    EXPECT_EQ(parsedJson("outa.json"), R"([{"s":"a","v":3},{"s":"a","v":4}])"
                                       "\n");
    EXPECT_EQ(parsedJson("outx%2Fy.json"), R"([{"s":"x/y","v":5}])"
                                           "\n");
    EXPECT_EQ(readFile("out.json"), R"([{"s":"","v":0}])");

    // writeSorted creates in/t.tsv anew, while the outputs of the first run stay and are listed
    // again below. With advancedNaming the value takes the place of ${split}.
    std::filesystem::remove_all("in");
    const std::string writer = "<writeJSON fileName='part-${split}' splitFile='1' splitCol='s' advancedNaming='1'/>";
    EXPECT_TRUE(writeSorted("s:U\na\nb/c\n", writer).succeeded);
    EXPECT_THAT(filesIn(), ElementsAre("in/t.tsv", "out%2E%2E.json", "out.json", "out50%25.json", "outa.json",
                                       "outx%2Fy.json", "part-a", "part-b%2Fc"));
}

TEST_F(JsonWriter, ASplitValueThatComesBackIsAppendedOrAnError) {
    // The value a comes back after b, so outa.json has to be opened a second time, which without
    // appending would empty it.
    const std::string table = "s:U\tv:K\na\t1\nb\t2\na\t3\n";
    const std::string writer = "<writeJSON fileName='out.json' splitFile='1' splitCol='s'";
    EXPECT_THAT(
        writeSorted(table, writer + "/>"),
        FailsWith("1 ERROR writing to multiple JSON files: the file 'outa.json' for the value 'a' of the column "
                  "'s' has been written already, and would be emptied. Sort the input on that column.|"));
    EXPECT_FALSE(std::filesystem::exists("outa.json"));  // a failed run puts no file in place

    EXPECT_TRUE(writeSorted(table, writer + " fileMode='1'/>").succeeded);
    // Prefix and Suffix are written at each opening, so the file holds two arrays side by side.
    // The first has v 1 because the failed run above left nothing to append to.
    EXPECT_EQ(readFile("outa.json"), R"([{"s":"a","v":1}][{"s":"a","v":3}])");
    EXPECT_EQ(readFile("outb.json"), R"([{"s":"b","v":2}])");

    // This input declares no sort order, which gives a warning and not an error.
    const FlowOutcome unsorted = write("s:U\na\n", "splitFile='1' splitCol='s'");
    EXPECT_TRUE(unsorted.succeeded && unsorted.warned);
    EXPECT_EQ(unsorted.log,
              "2 Warning writing to multiple JSON files: the input table is not sorted on the column 's'. "
              "This may have unexpected consequences.|");
    EXPECT_THAT(write("s:U\na\n", "splitFile='1' splitCol='t'"),
                FailsWith("1 ERROR writing to multiple JSON files: cannot find column 't' for split.|"));
}

// Without a Prefix and a Suffix, and with a line feed behind each record, appending makes JSON Lines.
TEST_F(JsonWriter, AppendedRecordsCanBeLinesOfJson) {
    // commaSeparated='0' drops the comma between records. The Prefix and Suffix have to be present
    // and empty, since leaving them out brings the default brackets.
    const std::string lines =
        "<Prefix></Prefix><Suffix></Suffix><Levels><Level commaSeparated='0'><Item text='{'/>"
        "<Item type='1'/><Item text='}&#10;'/></Level></Levels>";
    EXPECT_TRUE(write("k:K\tu:U\n1\ta\n", "", lines).succeeded);
    EXPECT_TRUE(write("k:K\tu:U\n2\t\"b\"\n", "fileMode='1'", lines).succeeded);
    EXPECT_EQ(outputOf("python3 -c 'import json, sys; [print(json.loads(line)) for line in open(\"out.json\")]'"),
              "{'k': 1, 'u': 'a'}\n{'k': 2, 'u': '\"b\"'}\n");
}

TEST_F(JsonWriter, AnEmptyInputWritesAFileOnlyWhenAskedTo) {
    EXPECT_TRUE(write("k:K\n", "").succeeded);
    EXPECT_THAT(filesIn(), IsEmpty());
    // With no rows, the file consists of the Prefix and the Suffix alone.
    EXPECT_TRUE(write("k:K\n", "alwaysWrite='1'", "<Prefix>{\"all\":[</Prefix><Suffix>]}</Suffix>").succeeded);
    EXPECT_EQ(readFile("out.json"), R"({"all":[]})");
    EXPECT_TRUE(write("k:K\n1\n", "alwaysWrite='1'").succeeded);
    EXPECT_EQ(readFile("out.json"), R"([{"k":1}])");
    // The unknown split column ends this run, and the file of the run before must be left as it
    // was.
    EXPECT_THAT(write("k:K\n1\n", "alwaysWrite='1' splitFile='1' splitCol='none'"), FailsWith("for split."));
    EXPECT_EQ(readFile("out.json"), R"([{"k":1}])");
}

TEST_F(JsonWriter, HdfsFilesAreWrittenButNotAppendedTo) {
    EXPECT_TRUE(feed("k:K\n1\n", "<writeJSON fileName='hdfs:/deep/er/out.json|2' createDir='1'/>").succeeded);
    // What was written under hdfs:/ is found below the local directory cluster.
    EXPECT_EQ(parsedJson("cluster/deep/er/out.json"), "[{\"k\":1}]\n");
    EXPECT_THAT(feed("k:K\n1\n", "<writeJSON fileName='hdfs:/deep/er/out.json' fileMode='1'/>"),
                FailsWith("1 ERROR: cannot open JSON file 'hdfs:/deep/er/out.json' for write\n|"));
}

TEST_F(JsonWriter, AFullDiskIsAnErrorWhenTheUserGivesUpAndElseLosesNothing) {
    std::string table = "n:K\tt:U\n";
    for (int i = 0; i < 300; ++i) table += std::to_string(i) + "\tsome text\n";
    writeFile("in/t.tsv", table);
    // The flow is loaded once and run repeatedly; its first, undisturbed result is the measure for
    // the others.
    const auto flow = load(chain({"<readTable file='in/t.tsv'/>", "<writeJSON fileName='out.json'/>"}));
    ASSERT_TRUE(run(*flow).succeeded);
    const std::string whole = readFile("out.json");

    for (const rlim_t start : {0, 1, 1000}) {
        rlim_t room = start;
        FlowOutcome outcome;
        {
            FullDisk disk(room);
            // On a full disk the hook grants seven more bytes and returns true to have the write
            // tried again. Writes thus break off at many odd places, and a byte repeated or
            // dropped on the retry makes the file differ from whole. The hook refers to disk, so
            // it may not be called once this block has ended; a new one is set before the next
            // run.
            onFullDisk = [&] {
                disk.allow(room += 7);
                return true;
            };
            outcome = run(*flow);
        }
        EXPECT_TRUE(outcome.succeeded) << outcome.log;
        EXPECT_EQ(readFile("out.json"), whole) << start;
    }

    // Returning false stands for a user who gives up.
    onFullDisk = [] { return false; };
    FlowOutcome outcome;
    {
        const FullDisk disk(1000);
        outcome = run(*flow);
    }
    EXPECT_THAT(outcome, FailsWith("1 ERROR: cannot write to JSON file 'out.json'\n|"));
    EXPECT_EQ(readFile("out.json"), whole);  // as the last run that succeeded wrote it
}

TEST_F(JsonWriter, SettingsAreSavedInTheirOrder) {
    // An element without settings is saved with its default level spelled out: an object whose
    // members come from the type 1 item.
    EXPECT_EQ(
        save("<writeJSON/>"),
        "<writeJSON minVersion='2.8' fileName='' specialBool='1'>\n\t<Levels>\n\t\t<Level>\n\t\t\t<Item text='{'/>\n"
        "\t\t\t<Item type='1'/>\n\t\t\t<Item text='}'/>\n\t\t</Level>\n\t</Levels>\n</writeJSON>\n");
    // This text must come back letter for letter. The empty Suffix has to survive as an empty
    // element, or the default closing bracket would return on the next load.
    const std::string changed =
        "<writeJSON minVersion='2.57' fileName='a.json' fileMode='1' checkNameCollision='0' createDir='1' "
        "writeAllRows='0' testCol='t' testValue='&apos;v&apos;' nullString='0' nullNumber='3' nan='2' "
        "floatToString='%.3e' specialBool='0' replaceLF='1' splitFile='1' advancedNaming='1' alwaysWrite='1' "
        "splitCol='s'>\n\t<Prefix>&lt;</Prefix>\n\t<Suffix></Suffix>\n\t<Levels>\n\t\t<Level name='top' "
        "commaSeparated='0'>\n\t\t\t<Item type='5' calledLevel='in'/>\n\t\t</Level>\n\t\t<Level name='in' "
        "partitionCol='p'>\n\t\t\t<Item type='2' text='x' p1='_'><c>a</c><c>b</c></Item>\n\t\t</Level>\n\t</Levels>\n"
        "</writeJSON>\n";
    EXPECT_EQ(save(changed), changed);
    // fileMode 5 is saved as 1, and the columns of ToWrite become those of a type 2 item in the
    // default level.
    EXPECT_THAT(save("<writeJSON fileMode='5' writeAllColumns='0'><ToWrite><c>a</c></ToWrite></writeJSON>"),
                HasSubstr(" fileMode='1' specialBool='1'>\n\t<Levels>\n\t\t<Level>\n\t\t\t<Item text='{'/>\n"
                          "\t\t\t<Item type='2'><c>a</c></Item>\n"));
    // The default of specialBool depends on the version of the document: with 2.5 the absent
    // attribute is saved as 0, above as 1. The version must be set before save is called.
    documentVersion = "2.5";
    EXPECT_EQ(save("<writeJSON><Levels><Level/></Levels></writeJSON>"),
              "<writeJSON minVersion='2.08' fileName='' specialBool='0'>\n\t<Levels>\n\t\t<Level>\n\t\t</Level>\n"
              "\t</Levels>\n</writeJSON>\n");
}

}  // namespace
}  // namespace brisvane

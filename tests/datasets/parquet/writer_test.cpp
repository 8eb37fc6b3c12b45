/*
 * Runs whole flows around a writeParquet element and checks the table passed on, the log and the
 * files left in the folder. Finished files go to a second reader run under node, so a mistake that
 * the writer shares with the program's own reader still shows. Steps within a test build on the
 * files of the steps before, so their order matters. The last test needs no flow: it drives the
 * level encoder alone and compares bytes.
 */
#include "datasets/parquet/rle_bit_packed.h"
#include "support/flow_test.h"
#include "support/full_disk.h"
#include "support/memory_limit.h"
#include "support/shell.h"

namespace brisvane::parquet {
namespace {

// The file as another program reads it.
std::string readBack(const std::string& name) {
    // The shell sees the name in single quotes, so it must not hold one itself.
    return outputOf("node '" BRISVANE_TEST_SOURCE_DIR "/read_back.mjs' '" + name + "'");
}

// The second row is null in each column, while the last text is empty and not null, so mixing up
// the two is caught. The key 4294967294 is 2^32 - 2, beyond the range of a signed 32-bit number.
const std::string kTable =
    "k:K\tf:F\tu:U\n"
    "1\t0.5\tKöln\n"
    "\\N\t\\N\t\\N\n"
    "4294967294\t-nan\t\n";

class ParquetWriting : public FlowTest {
protected:
    // The name is fixed, so a second run in one test meets the file of the first; the tests of
    // failure rely on that.
    FlowOutcome write(const std::string& table, const std::string& settings) {
        return feed(table, "<writeParquet file='out.parquet' " + settings + "/>");
    }
};

TEST_F(ParquetWriting, SettingsAreSavedInTheirOrder) {
    // A setting left at its default is not saved, but minVersion and file are written even so.
    EXPECT_EQ(save("<writeParquet/>"), "<writeParquet minVersion='2.08' file=''/>\n");
    const std::string changed =
        "<writeParquet minVersion='2.08' pageSize='8' rowGroupSize='2' keyStorage='0' splitVar='k' "
        "writeAllColumns='0' createDir='1' checkNameCollision='0' segmentSize='3' split='2' writeAllRows='0' "
        "testCol='t' testValue='v' file='a'>\n<c>k</c>\n</writeParquet>\n";
    EXPECT_EQ(save(changed), changed);
    EXPECT_EQ(save("<writeParquet segmentSize='2.7'/>"), "<writeParquet minVersion='2.08' segmentSize='2' file=''/>\n");
}

TEST_F(ParquetWriting, EveryKeyStorageAndNullsAreReadBackByAnotherReader) {
    const std::pair<std::string, std::string> storages[] = {
        {"0", "k:INT32:OPTIONAL:UINT_32"}, {"1", "k:INT32:OPTIONAL:"}, {"2", "k:INT64:OPTIONAL:"}};
    for (const auto& [storage, column] : storages) {
        EXPECT_THAT(write(kTable, "keyStorage='" + storage + "'"), Gives(kTable));
        // Storage 1 keeps the 32 bits in an INT32 without a mark, so another reader sees
        // 4294967294 - 2^32 = -2. Storage 0 marks the same bits as UINT_32 and storage 2 widens
        // them to INT64, so both keep the value.
        const std::string key = storage == "1" ? "-2" : "4294967294";
        EXPECT_EQ(readBack("out.parquet"), "Brisvane groups=3\n" + column +
                                               "\tf:DOUBLE:OPTIONAL:\tu:BYTE_ARRAY:OPTIONAL:UTF8\n"
                                               "1\t0.5\tKöln\n\\N\t\\N\t\\N\n" +
                                               key + "\tNaN\t\n")
            << storage;
    }
    EXPECT_THAT(filesIn(), ElementsAre("out.parquet"));
    EXPECT_THAT(write(kTable, "keyStorage='5'"), FailsWith("1 Cannot write to file 'out.parquet'."));
}

// Columns of other letters hold text cells; written as numbers they would be the first bytes of those cells.
TEST_F(ParquetWriting, OnlyDoublesKeysAndTextsAreWritten) {
    EXPECT_THAT(write("s:S\nKöln\n\\N\n", ""), Gives("s:S\nKöln\n\\N\n"));
    EXPECT_EQ(readBack("out.parquet"), "Brisvane groups=2\ns:BYTE_ARRAY:OPTIONAL:UTF8\nKöln\n\\N\n");
    // The first column is one that can be written, so the check has to reach the second, and the
    // message must name that one.
    for (const char letter : {'I', 'L', 'D', 'x'}) {
        const FlowOutcome outcome = write(std::string("n:U\tc:") + letter + "\nname\tx\n", "");
        EXPECT_THAT(outcome, FailsWith("1 Cannot write to file 'out.parquet'.\n"
                                       "the column 'c' has a type that cannot be written|"))
            << letter;
        EXPECT_THAT(filesIn(), ElementsAre("out.parquet")) << "the file of the run before";
    }
}

TEST_F(ParquetWriting, RowGroupsFollowTheirSizeAndEveryRowIsKept) {
    std::string table = "n:K\tt:U\n";
    std::string expected;
    for (int i = 0; i < 3000; ++i) {
        // 3001 is prime and does not divide 7919, so the 3000 keys all differ and a lost, doubled
        // or moved row changes the text. For i = 1 the key is 7919 - 2 * 3001 = 1917.
        expected += std::to_string(i * 7919 % 3001) + '\t' + (i % 5 == 0 ? "\\N" : "text " + std::to_string(i)) + '\n';
    }
    table += expected;
    EXPECT_THAT(write(table, "pageSize='1' rowGroupSize='0' keyStorage='1'"), Gives(table));
    const std::string back = readBack("out.parquet");
    EXPECT_THAT(back, testing::StartsWith("Brisvane groups=")) << back.substr(0, 200);
    EXPECT_THAT(back.substr(0, back.find('\n')), HasSubstr(",")) << "several row groups";
    // The inner find ends the line of groups and the outer one the line of columns; the rest is
    // rows.
    EXPECT_EQ(back.substr(back.find('\n', back.find('\n') + 1) + 1), expected);
    EXPECT_THAT(read("<readParquet fileName='out.parquet'/>"), Gives(table));
}

// A size beyond what a number of the settings holds is the largest that it holds.
TEST_F(ParquetWriting, ASegmentSizeTooLargeIsTheLargestSize) {
    // 2147483648 is one more than the largest size. Held to 2147483647, the first segment has room
    // for the three rows, so out000 stays the single file.
    for (const std::string size : {"1e12", "2147483648"}) {
        EXPECT_THAT(feed(kTable, "<writeParquet file='out.parquet' split='1' segmentSize='" + size + "'/>"),
                    Gives(kTable))
            << size;
        EXPECT_THAT(filesIn(), ElementsAre("out000.parquet")) << size;
        EXPECT_EQ(save("<writeParquet segmentSize='" + size + "'/>"),
                  "<writeParquet minVersion='2.08' segmentSize='2147483647' file=''/>\n");
    }
}

TEST_F(ParquetWriting, SegmentsAndSplitValuesGetTheirOwnFiles) {
    // With segmentSize='0' each row ends its segment, so three rows give 000, 001 and 002, placed
    // before the extension.
    EXPECT_THAT(feed(kTable, "<writeParquet file='a.b/out.parquet' split='1' segmentSize='0' createDir='1'/>"),
                Gives(kTable));
    EXPECT_THAT(filesIn("a.b"), ElementsAre("out000.parquet", "out001.parquet", "out002.parquet"));
    EXPECT_THAT(readBack("a.b/out001.parquet"), HasSubstr("\n\\N\t\\N\t\\N\n"));
    // Here the dot belongs to the folder and not to an extension, so the number goes to the end of
    // the name.
    EXPECT_THAT(feed(kTable, "<writeParquet file='a.b/out' split='1'/>"), Gives(kTable));
    EXPECT_THAT(filesIn("a.b"), testing::Contains("out000"));

    // The row with the null key gets no file of its own, yet it is passed on. Keys are padded to
    // five digits: 7 gives k00007.
    writeFile("sorted.tsv", "k:K\tu:U\n7\ta\n7\tb\n\\N\tc\n12\t/x\n");
    EXPECT_THAT(run(chain({"<readTable file='sorted.tsv' sortedBy='k'/>",
                           "<writeParquet file='s/k.parquet' split='2' splitVar='k' createDir='1'/>"})),
                Gives("k:K\tu:U\n7\ta\n7\tb\n\\N\tc\n12\t/x\n"));
    EXPECT_THAT(filesIn("s"), ElementsAre("k00007.parquet", "k00012.parquet"));
    EXPECT_THAT(readBack("s/k00007.parquet"), HasSubstr("\n7\ta\n7\tb\n"));

    // The flow declares an order that the table breaks: 7 comes back after 8, when its file counts
    // as complete. The run has to stop, and no k00008.parquet may stay behind.
    writeFile("sorted.tsv", "k:K\tu:U\n7\ta\n8\tb\n7\tc\n");
    EXPECT_THAT(run(chain({"<readTable file='sorted.tsv' sortedBy='k'/>",
                           "<writeParquet file='s/k.parquet' split='2' splitVar='k'/>"})),
                FailsWith("1 \nERROR writing to Parquet file 's/k00007.parquet': the table is not sorted on 'k'\n|"));
    EXPECT_THAT(filesIn("s"), ElementsAre("k00007.parquet", "k00012.parquet")) << "as the run before left them";

    // Without a declared order the writer warns and goes on: rows 1 and 3 meet in ua.parquet
    // although another value lies between them. The slash becomes %2F, as a plain one would name a
    // folder.
    const FlowOutcome unsorted =
        feed("k:K\tu:U\n1\ta\n2\t/x\n3\ta\n4\t\\N\n", "<writeParquet file='u.parquet' split='2' splitVar='u'/>");
    EXPECT_TRUE(unsorted.succeeded && unsorted.warned);
    EXPECT_THAT(unsorted.log, HasSubstr("The table to split is not sorted on the split variable"));
    EXPECT_THAT(filesIn(), testing::IsSupersetOf({"u%2Fx.parquet", "ua.parquet"}));
    EXPECT_THAT(readBack("ua.parquet"), testing::EndsWith("\n1\ta\n3\ta\n"));

    EXPECT_THAT(feed(kTable, "<writeParquet file='x.parquet' split='2' splitVar='v'/>"),
                FailsWith("1 \nERROR writing to Parquet file 'x.parquet': cannot find column 'v' for split\n|"));
}

TEST_F(ParquetWriting, HdfsNamesKeepTheirOptions) {
    // The parts behind the bars are options and must not end up in the file's name. The columns
    // follow the c elements, u before k, while the table passed on keeps its own columns and
    // order.
    EXPECT_THAT(feed(kTable,
                     "<writeParquet keyStorage='1' file='hdfs:/d/out.parquet|3|128' writeAllColumns='0'>"
                     "<c>u</c><c>k</c></writeParquet>"),
                Gives(kTable));
    EXPECT_THAT(filesIn("cluster"), ElementsAre("d/out.parquet"));
    EXPECT_THAT(readBack("cluster/d/out.parquet"),
                HasSubstr("u:BYTE_ARRAY:OPTIONAL:UTF8\tk:INT32:OPTIONAL:\nKöln\t1\n"));
}

TEST_F(ParquetWriting, AClusterThatCannotBeReachedIsSaidOnce) {
    const ScopedVariable unreachable("BRISVANE_HDFS_ROOT", std::nullopt);
    const FlowOutcome outcome = feed(kTable, "<writeParquet file='hdfs:/d/out.parquet'/>");
    EXPECT_FALSE(outcome.succeeded);
    // The second message shows the name with _TMP because the data goes to a temporary file first.
    EXPECT_EQ(outcome.log,
              "1 Error: cannot connect to HDFS: BRISVANE_HDFS_ROOT does not name a folder.|"
              "1 Cannot open file 'hdfs:/d/out.parquet_TMP' for write.|");
}

TEST_F(ParquetWriting, AFailedRunLeavesTheOldFileAndNoTemporaryOne) {
    writeFile("out.parquet", "old");
    const std::string longText = "t:U\n" + std::string(2000, 'x') + "\n";
    // With pageSize='1' a page has less room than the 2000 bytes of this text, and a text is not
    // divided between pages.
    EXPECT_THAT(write(longText, "pageSize='1'"),
                FailsWith("1 Cannot write to file 'out.parquet'.\na text is longer than a page|"));
    EXPECT_THAT(feed(kTable, "<writeParquet file=''/>"), FailsWith("1 No filename?|"));
    std::string large = "t:U\n";
    // The largest product, 19999 * 104729 = 2094475271, still fits in an int.
    for (int i = 0; i < 20000; ++i) large += std::to_string(i * 104729) + " and some more\n";
    writeFile("large.tsv", large);
    // Loaded before the disk is full, so that the failure falls into the run itself.
    const auto flow = load(chain({"<readTable file='large.tsv'/>", "<writeParquet file='out.parquet'/>"}));
    {
        const FullDisk disk(100000);
        EXPECT_FALSE(run(*flow).succeeded);
    }
    EXPECT_EQ(readFile("out.parquet"), "old");
    EXPECT_THAT(filesIn(), ElementsAre("large.tsv", "out.parquet"));
}

// Texts can hold lone surrogates, which UTF-8 cannot: other readers refuse a file that has their bytes.
TEST_F(ParquetWriting, ALoneSurrogateIsWrittenAsTheReplacementCharacterWithOneWarning) {
    writeFile("in.jsonl", R"({"t":"x\ud800y\ud800"}
{"t":"\udc00"}
{"t":"\ud83d\ude00 \ud7ff\ue000"})"
                          "\n");
    const FlowOutcome outcome =
        run(chain({"<readJSON fileName='in.jsonl' oneJSONPerRow='1'><Level initialPath=''><e path='t'/></Level>"
                   "</readJSON>",
                   "<writeParquet file='out.parquet'/>"}));
    EXPECT_TRUE(outcome.succeeded && outcome.warned);
    EXPECT_EQ(outcome.log,
              "2 \nWARNING writing to Parquet file 'out.parquet': some texts hold lone surrogates, which UTF-8 cannot "
              "hold; each is written as U+FFFD\n|");
    EXPECT_EQ(readBack("out.parquet"),
              "Brisvane groups=3\nt:BYTE_ARRAY:OPTIONAL:UTF8\nx\uFFFDy\uFFFD\n\uFFFD\n\U0001F600 \uD7FF\uE000\n");
}

// Pages of bit-packed levels, which take more room in front of the values than runs do, and a room of values that
// grows page after page.
TEST_F(ParquetWriting, PagesOfManyNullsAndValuesGrowTheirRoom) {
    std::string rows;
    for (int i = 0; i < 20000; ++i) {
        // Neither column has eight equal levels in a row: f repeats one null and two values, k
        // three nulls and four values. So no RLE run can form. A half is exact in binary, so the
        // doubles come back as the same text.
        rows += (i % 3 == 0 ? "\\N" : std::to_string(i) + ".5") + '\t' + (i % 7 < 3 ? "\\N" : std::to_string(i)) + '\n';
    }
    EXPECT_THAT(write("f:F\tk:K\n" + rows, ""), Gives("f:F\tk:K\n" + rows));
    const std::string back = readBack("out.parquet");
    EXPECT_EQ(back.substr(back.find('\n', back.find('\n') + 1) + 1), rows);
}

// A page's memory used to be taken whole for every column of every open file, before any value came.
TEST_F(ParquetWriting, MemoryFollowsTheRowsWhateverThePagesAndFiles) {
    if (kSanitized) GTEST_SKIP() << "no room for a memory limit";
    writeFile("two.tsv", kTable);
    writeFile("flow.xml",
              "<flow><readTable idx='1' file='two.tsv'/>"
              "<writeParquet idx='2' from='1' file='large.parquet' pageSize='1048576'/></flow>");
    ShellOutcome outcome = runInLimitedMemory();
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_THAT(readBack("large.parquet"), testing::EndsWith("\n1\t0.5\tKöln\n\\N\t\\N\t\\N\n4294967294\tNaN\t\n"));

    std::string values = "k:K\tf:F\tu:U\n";
    // 5000 different keys give 5000 files of three columns, so whatever is taken per column counts
    // 15000 times.
    for (int i = 0; i < 5000; ++i) values += std::to_string(i) + "\t0.5\tvalue " + std::to_string(i) + '\n';
    writeFile("values.tsv", values);
    writeFile("flow.xml",
              "<flow><readTable idx='1' file='values.tsv'/>"
              "<writeParquet idx='2' from='1' file='split/k.parquet' split='2' splitVar='k' createDir='1'/></flow>");
    outcome = runInLimitedMemory();
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(filesIn("split").size(), 5000U);
    EXPECT_THAT(readBack("split/k04999.parquet"), testing::EndsWith("\n4999\t0.5\tvalue 4999\n"));
}

// An RLE run is its length times two, then the level. A bit-packed stretch is its number of groups
// of eight times two plus one, then a byte for each group with the first level in the lowest bit.
TEST(RleBitPackedEncoder, RunsOfEightAndMoreAreRleTheRestBitPacked) {
    const auto encoded = [](const std::vector<int>& levels) {
        RleBitPackedEncoder encoder;
        for (const int level : levels) encoder.add(level != 0);
        // Closes the last run or group, which add() cannot know to be the last.
        encoder.finish();
        return encoder.output();
    };
    const auto repeated = [](std::vector<int> levels, const std::vector<int>& more, int times) {
        for (int i = 0; i < times; ++i) levels.insert(levels.end(), more.begin(), more.end());
        return levels;
    };
    const std::vector<int> alternating = {1, 0, 1, 0, 1, 0, 1, 0};
    EXPECT_EQ(encoded(repeated({}, {1}, 8)), "\x10\x01");
    EXPECT_EQ(encoded(repeated({}, {1}, 16)), "\x20\x01");
    EXPECT_EQ(encoded(repeated({}, {1}, 24)), "\x30\x01");
    // One group gives the header 1 * 2 + 1 = 3 and the byte 0x55; the sixteen ones give 16 * 2 =
    // 0x20 and the level.
    EXPECT_EQ(encoded(repeated(alternating, {1}, 16)), "\x03\x55\x20\x01");
    // Eight ones behind a packed group join it: two groups, header 2 * 2 + 1 = 5. A run would take
    // two bytes where 0xFF takes one.
    EXPECT_EQ(encoded(repeated(alternating, {1}, 8)), "\x05\x55\xFF");
    EXPECT_EQ(encoded({1, 1, 1}), "\x03\x07");
    // 11 * 2 = 0x16. The suffix s keeps the NUL at the end, which a comparison with a plain
    // literal would miss.
    EXPECT_EQ(encoded(repeated({}, {0}, 11)), "\x16\x00"s);

    // 1001 levels fill 126 groups, the last with a single level. A header of one byte counts at
    // most 63 groups (63 * 2 + 1 = 0x7F), so there are two stretches of 1 + 63 bytes, the second
    // starting at offset 64.
    const std::string long_ = encoded(repeated(repeated({}, {1, 0}, 500), {1}, 1));
    ASSERT_EQ(long_.size(), 2 + 63 + 63U);
    EXPECT_EQ(long_[0], '\x7F');
    EXPECT_EQ(long_[64], '\x7F');
    EXPECT_EQ(long_.back(), '\x01');
}

}  // namespace
}  // namespace brisvane::parquet

/*
 * Tests the readParquet action from outside: a test lays out a file's bytes with ParquetBuilder,
 * writes them to a file, runs a small flow over it and compares the printed table, the log and the
 * outcome. The cases go from types, encodings and the choice of columns over several files at once
 * to damaged pages and limits on memory. A file refused before it gave any row is treated
 * differently from one that fails later, and several tests turn on that difference.
 */
#include <sys/stat.h>

#include <cmath>
#include <random>

#include "parquet/parquet_builder.h"
#include "support/flow_test.h"
#include "support/memory_limit.h"
#include "support/shell.h"

namespace brisvane::parquet {
namespace {

using Page = ParquetBuilder::Page;
using Chunk = ParquetBuilder::Chunk;

// A table of one optional text column "t".
std::string textsFile(const std::vector<std::string>& texts, std::int32_t codec = kUncompressed) {
    // The column is optional, so the body needs a level for each text even though none is null.
    // Without them the first text's length would stand where the length of the levels is expected.
    return ParquetBuilder()
        .column("t", kByteArray)
        .rowGroup(static_cast<std::int64_t>(texts.size()),
                  {{codec,
                    {{.values = static_cast<std::int32_t>(texts.size()),
                      .body = levelsOf(std::vector<bool>(texts.size(), true)) + plainTexts(texts)}}}})
        .bytes();
}

class ParquetReading : public FlowTest {
protected:
    // Each call uses the same file name. `settings` is pasted in as attributes behind fileName; a
    // test that needs nested elements or several files calls writeFile and read itself.
    FlowOutcome readFile(const std::string& bytes, const std::string& settings = "") {
        writeFile("t.parquet", bytes);
        return read("<readParquet fileName='t.parquet' " + settings + "/>");
    }
};

TEST_F(ParquetReading, SettingsAreSavedInTheirOrder) {
    // With nothing set, only minVersion and the file name are written, the latter even when empty.
    EXPECT_EQ(save("<readParquet/>"), "<readParquet minVersion='2.08' fileName=''/>\n");
    // The strings are compared whole, so the order of the attributes, the line breaks and the
    // indentation of the nested element all count.
    const std::string changed =
        "<readParquet minVersion='2.08' fileNameFromPin='1' abortIfMissing='0' int64ToKey='0' columnSelection='1' "
        "outputFilenames='1' fileName='a'>\n  <ColumnsToRead><c>x</c></ColumnsToRead>\n</readParquet>\n";
    EXPECT_EQ(save(changed), changed);
    // A file name given as the element's text is saved as the attribute.
    EXPECT_EQ(save("<readParquet>b*.parquet</readParquet>"),
              "<readParquet minVersion='2.08' fileName='b*.parquet'/>\n");
}

TEST_F(ParquetReading, EveryPhysicalTypeWithNullsUnderEveryCodec) {
    // INT96 values are twelve bytes, lowest first: all ones is -1, and a one followed by eleven
    // zeros is 1.
    const std::string int96Minus1(12, '\xFF');
    const std::string int96One = std::string(1, '\1') + std::string(11, '\0');
    // Three rows but only two values in a page, for a null takes a level and no value. The page's
    // count is still 3.
    const std::vector<bool> levels = {true, false, true};
    for (const std::int32_t codec : {kUncompressed, kSnappy, kGzip}) {
        const auto page = [&](const std::string& values) {
            return Chunk{codec, {{.values = 3, .body = levelsOf(levels) + values}}};
        };
        // The hand-written bodies: 02 holds the booleans 0 and 1 from the lowest bit up, the eight
        // float bytes are 1.5 and -1, and the fixed-length texts are "abc" and "de", the latter
        // padded with a zero byte to three. The column "d" is required, so its page has three
        // values and no levels.
        const std::string file =
            ParquetBuilder()
                .column("b", kBoolean)
                .column("i", kInt32)
                .column("l", kInt64)
                .column("x", kInt96)
                .column("f", kFloat)
                .column("d", kDouble, kRequired)
                .column("s", kByteArray)
                .column("a", kFixedLenByteArray, kOptional, 3)
                .column("n", kInt64)
                .rowGroup(3, {page("\x02"),
                              page(plainInt32s({-1, 7})),
                              page(plainInt64s({(1LL << 32) + 5, -2})),
                              page(int96Minus1 + int96One),
                              page("\0\0\xC0\x3F\0\0\x80\xBF"s),
                              {codec, {{.values = 3, .body = plainDoubles({0.5, -0.0, 1e300})}}},
                              page(plainTexts({"Köln", ""})),
                              page("abcde\0"s),
                              // Nothing but nulls: its dictionary is empty, also when compressed.
                              {codec,
                               {{.type = kDictionaryPage, .values = 0, .body = {}},
                                {.values = 3, .encoding = kRleDictionary, .body = levelsOf({false, false, false})}}}})
                .bytes();
        // Keys are 32 bits wide without a sign: 2^32 + 5 is cut to 5, -2 shows as 4294967294, and
        // -1, whose bits are all ones, shows as a null. The empty text in the third row stays
        // apart from a null, and the zero byte behind "de" is dropped.
        EXPECT_THAT(readFile(file), Gives("b:K\ti:K\tl:K\tx:F\tf:F\td:F\ts:U\ta:U\tn:K\n"
                                          "0\t\\N\t5\t-1\t1.5\t0.5\tKöln\tabc\t\\N\n"
                                          "\\N\t\\N\t\\N\t\\N\t\\N\t-0\t\\N\t\\N\t\\N\n"
                                          "1\t7\t4294967294\t1\t-1\t1e+300\t\tde\t\\N\n"))
            << "codec " << codec;
        // As floats the same 64-bit numbers keep their values: 2^32 + 5 is 4294967301, and -2
        // stays negative.
        const FlowOutcome doubles = readFile(file, "int64ToKey='0'");
        EXPECT_THAT(doubles.table, HasSubstr("l:F"));
        EXPECT_THAT(doubles.table, HasSubstr("\t4294967301\t"));
        EXPECT_THAT(doubles.table, HasSubstr("\t-2\t"));
    }
}

TEST_F(ParquetReading, DictionaryPagesOfBothNumbersAndSecondVersionPages) {
    // Four indices for a page of five entries, since the third is null. They give two, zero, null,
    // one, two, and the index 1 of the second data page adds one more "one".
    const std::vector<std::uint32_t> indices = {2, 0, 1, 2};
    const Page dictionary{
        .type = kDictionaryPage, .values = 3, .encoding = kPlainDictionary, .body = plainTexts({"zero", "one", "two"})};
    for (const std::int32_t encoding : {kPlainDictionary, kRleDictionary}) {
        // Both encoding numbers mean the same layout of indices, so one expected table serves for
        // both. The second-version page has its levels bare and uncompressed, while its indices go
        // through Snappy.
        const std::string file =
            ParquetBuilder()
                .column("t", kByteArray)
                .rowGroup(6, {{kSnappy,
                               {dictionary,
                                {.values = 5,
                                 .encoding = encoding,
                                 .body = levelsOf({true, true, false, true, true}) + indicesOf(indices, 2)},
                                {.type = kDataPageV2,
                                 .values = 1,
                                 .encoding = encoding,
                                 .body = indicesOf({1}, 2),
                                 .levels = levelsOf({true}, true)}}}})
                .bytes();
        EXPECT_THAT(readFile(file), Gives("t:U\ntwo\nzero\n\\N\none\ntwo\none\n")) << encoding;
    }
}

TEST_F(ParquetReading, RowGroupsAreReadInTurnAndEmptyOnesSkipped) {
    // For a required column, where the body is the numbers alone, without levels.
    const auto group = [](std::vector<std::int32_t> values) {
        return std::vector<Chunk>{
            {kUncompressed, {{.values = static_cast<std::int32_t>(values.size()), .body = plainInt32s(values)}}}};
    };
    ParquetBuilder builder;
    // The empty group has no chunks at all, although the schema has a column.
    builder.column("k", kInt32, kRequired).rowGroup(2, group({1, 2})).rowGroup(0, {}).rowGroup(1, group({3}));
    EXPECT_THAT(readFile(builder.bytes()), Gives("k:K\n1\n2\n3\n"));

    // The same builder gives the file again, now with a footer that claims 4 rows where the groups
    // have 3. This brings a warning, but the run succeeds and keeps its rows.
    const FlowOutcome counted = readFile(builder.statedRows(4).bytes());
    EXPECT_TRUE(counted.succeeded);
    EXPECT_EQ(counted.table, "k:K\n1\n2\n3\n");
    EXPECT_THAT(counted.log, HasSubstr("2 Warning in ReadParquet: We read 3 rows instead of 4 rows from the file '"));
}

// As writers make them for a table of no rows: without row groups, or with empty ones.
TEST_F(ParquetReading, AFileWithoutRowsGivesNoRowsAndNoMessage) {
    const std::string withoutGroups = ParquetBuilder().column("t", kByteArray).column("k", kInt32).bytes();
    const std::string emptyGroup = ParquetBuilder().column("t", kByteArray).rowGroup(0, {}).bytes();
    for (const std::string& empty : {withoutGroups, emptyGroup}) {
        // Not even the line of column names is printed.
        EXPECT_THAT(readFile(empty), Gives(""));
        writeFile("1.parquet", empty);
        writeFile("2.parquet", textsFile({"a", "b"}));
        writeFile("3.parquet", empty);
        // Empty files stand before and after the one with rows. The header comes from 2.parquet,
        // and the two columns of withoutGroups are not held against its one.
        EXPECT_THAT(read("<readParquet fileName='?.parquet'/>"), Gives("t:U\na\nb\n"));
    }
    // Rows that the footer does not count are read all the same.
    const FlowOutcome uncounted =
        readFile(ParquetBuilder()
                     .column("k", kInt32, kRequired)
                     .rowGroup(1, {{kUncompressed, {{.values = 1, .body = plainInt32s({7})}}}})
                     .statedRows(0)
                     .bytes());
    EXPECT_TRUE(uncounted.succeeded);
    EXPECT_EQ(uncounted.table, "k:K\n7\n");
    EXPECT_THAT(uncounted.log, HasSubstr("2 Warning in ReadParquet: We read 1 rows instead of 0 rows from the file '"));
}

TEST_F(ParquetReading, SelectedColumnsComeInTheFilesOrder) {
    // All columns hold the same 4, so only the names in the header show which were read.
    const Chunk chunk{kUncompressed, {{.values = 1, .body = plainInt32s({4})}}};
    ParquetBuilder builder;
    for (const char* name : {"a", "b", "c", "d", "e"}) builder.column(name, kInt32, kRequired);
    writeFile("t.parquet", builder.rowGroup(1, {chunk, chunk, chunk, chunk, chunk}).bytes());
    // Asked for d before b, the reader gives b before d: the selection picks columns and does not
    // arrange them.
    EXPECT_THAT(read("<readParquet fileName='t.parquet' columnSelection='1'>"
                     "<ColumnsToRead><c>d</c><c>b</c></ColumnsToRead></readParquet>"),
                Gives("b:K\td:K\n4\t4\n"));

    // With columnSelection='2' the names come from the rows of the table that from=',1' connects.
    // Here too, naming e before a changes nothing.
    writeFile("names.tsv", "n:U\ne\na\n");
    EXPECT_THAT(run("<readTable idx='1' file='names.tsv'/><readParquet idx='2' from=',1' fileName='t.parquet' "
                    "columnSelection='2'/><printTable idx='3' from='2'/>"),
                Gives("a:K\te:K\n4\t4\n"));
    // A table with a header but no rows names no column, which is an error and not a choice of all
    // columns.
    writeFile("names.tsv", "n:U\n");
    EXPECT_THAT(run("<readTable idx='1' file='names.tsv'/><readParquet idx='2' from=',1' fileName='t.parquet' "
                    "columnSelection='2'/><printTable idx='3' from='2'/>"),
                FailsWith("1 ERROR: No column to read on input pin 1??|"));

    // One unknown name is enough for a refusal, though the column a exists.
    const FlowOutcome absent = read(
        "<readParquet fileName='t.parquet' columnSelection='1'>"
        "<ColumnsToRead><c>a</c><c>z</c></ColumnsToRead></readParquet>");
    EXPECT_THAT(absent, FailsWith("for read\nit has no column 'z'\n"));
}

TEST_F(ParquetReading, FilesOfAWildcardOrOfAPinMustHaveTheFirstFilesColumns) {
    // What lies under cluster/ is addressed as hdfs:/ in the flow. The two files differ in codec,
    // which does not matter as long as their columns agree.
    writeFile("cluster/in/1.parquet", textsFile({"a", "b"}));
    writeFile("cluster/in/2.parquet", textsFile({"c"}, kGzip));
    // outputFilenames='1' adds a last column with the name of the file that each row came from, in
    // its hdfs:/ form.
    const FlowOutcome both = read("<readParquet fileName='hdfs:/in/*.parquet' outputFilenames='1'/>");
    EXPECT_THAT(both, Gives("t:U\t_FileNames:U\na\thdfs:/in/1.parquet\nb\thdfs:/in/1.parquet\n"
                            "c\thdfs:/in/2.parquet\n"));

    // Files named by a pin are read in the order of the table's rows, so c comes before a and b.
    writeFile("names.tsv", "n:U\ncluster/in/2.parquet\ncluster/in/1.parquet\n");
    EXPECT_THAT(run("<readTable idx='1' file='names.tsv'/><readParquet idx='2' from='1' fileNameFromPin='1'/>"
                    "<printTable idx='3' from='2'/>"),
                Gives("t:U\nc\na\nb\n"));
    // No row means no file name, and the run fails.
    writeFile("names.tsv", "n:U\n");
    EXPECT_THAT(run("<readTable idx='1' file='names.tsv'/><readParquet idx='2' from='1' fileNameFromPin='1'/>"
                    "<printTable idx='3' from='2'/>"),
                FailsWith("1 ERROR: Cannot read the name of the Parquet file on input pin??|"));

    // One column more than the other two files have. Each column has its own chunk, here with a
    // single null: a level and no value.
    writeFile("cluster/in/3.parquet", ParquetBuilder()
                                          .column("t", kByteArray)
                                          .column("u", kInt32)
                                          .rowGroup(1, {{kUncompressed, {{.values = 1, .body = levelsOf({false})}}},
                                                        {kUncompressed, {{.values = 1, .body = levelsOf({false})}}}})
                                          .bytes());
    // The numbers in the message are the columns of this file and those of the first.
    EXPECT_THAT(
        read("<readParquet fileName='hdfs:/in/*.parquet'/>"),
        FailsWith("1 Error: The Parquet file 'hdfs:/in/3.parquet' does have the right number of columns (2!=1)"));
}

TEST_F(ParquetReading, AMissingFileStopsTheRunOnlyWithAbortIfMissing) {
    writeFile("1.parquet", textsFile({"one"}));
    writeFile("3.parquet", textsFile({"three"}));
    // The absent file stands between two that exist, so the tables below show how far a run got.
    writeFile("names.tsv", "n:U\n1.parquet\n2.parquet\n3.parquet\n");
    const std::string flow =
        "<readTable idx='1' file='names.tsv'/><readParquet idx='2' from='1' fileNameFromPin='1' "
        "%/><printTable idx='3' from='2'/>";
    // The % in the flow marks where the setting goes. Replacing it in a copy keeps the mark for
    // the next call.
    const auto withSetting = [&](const std::string& setting) {
        return run(std::string(flow).replace(flow.find('%'), 1, setting));
    };
    const FlowOutcome skipped = withSetting("abortIfMissing='0'");
    EXPECT_TRUE(skipped.succeeded && skipped.warned);
    EXPECT_EQ(skipped.table, "t:U\none\nthree\n");
    // The log is compared whole: this one warning and nothing else.
    EXPECT_EQ(skipped.log, "2 Warning: The Parquet file '2.parquet' does not exists|");

    // Without the setting an absent file is an error. The row of 1.parquet has been printed by
    // then, and 3.parquet is not reached.
    const FlowOutcome stopped = withSetting("");
    EXPECT_THAT(stopped, FailsWith("1 Error: The Parquet file '2.parquet' does not exists|"));
    EXPECT_EQ(stopped.table, "t:U\none\n");
    EXPECT_THAT(read("<readParquet fileName='absent.parquet'/>"),
                FailsWith("1 Error: The Parquet file 'absent.parquet' does not exists|"));
}

TEST_F(ParquetReading, AFileThatCannotBeReadIsSkippedWithItsReason) {
    const std::string good = textsFile({"a"});
    // The builder stores this page uncompressed under the codec's number, and the number is what
    // the reader objects to.
    const std::string lzo = ParquetBuilder()
                                .column("t", kByteArray)
                                .rowGroup(1, {{kLzo, {{.values = 1, .body = levelsOf({false})}}}})
                                .bytes();
    // By case: seven bytes; a last magic that lost a byte; a footer length of 0xFFFFFFFF in a file
    // of twelve bytes; a footer of one zero byte, hence without any field; a schema without
    // columns; an unsupported codec; a repeated column.
    const std::pair<std::string, std::string> cases[] = {
        {"PARQUET", "the file is too short for a Parquet file"},
        {good.substr(0, good.size() - 1), "the file does not end as a Parquet file does"},
        {"PAR1" + std::string(4, '\xFF') + "PAR1", "the length of its footer is damaged"},
        {"PAR1\x00\x01\x00\x00\x00PAR1"s, "Error (1) deserializing thrift meta-data: FileMetaData has no version"},
        {ParquetBuilder().rowGroup(1, {}).bytes(), "Error (2) deserializing thrift meta-data (1,1,1)"},
        {lzo, "the column 't' cannot be read: the codec LZO (3) is not supported"},
        {ParquetBuilder().column("l", kInt32, kRepeated).rowGroup(1, {{kUncompressed, {}}}).bytes(),
         "the column 'l' cannot be read: a column is nested, as a repeated field"},
    };
    // Each bad file is read three ways. Behind a good one it is skipped and the run succeeds.
    // Alone it fails the run, as nothing could be read. Alone with abortIfMissing='0' the run
    // succeeds again.
    for (const auto& [bytes, reason] : cases) {
        writeFile("1.parquet", good);
        writeFile("2.parquet", bytes);
        const FlowOutcome later = read("<readParquet fileName='?.parquet'/>");
        EXPECT_TRUE(later.succeeded) << reason;
        EXPECT_EQ(later.table, "t:U\na\n");
        // The reason must follow directly on the line that names 2.parquet, so another message in
        // between would fail the test.
        EXPECT_THAT(later.log, HasSubstr("/2.parquet' for read\n" + reason)) << later.log;

        const FlowOutcome alone = read("<readParquet fileName='2.parquet'/>");
        EXPECT_THAT(alone, FailsWith("2 Warning: cannot open Parquet file '"));
        EXPECT_THAT(alone, FailsWith("1 ERROR: none of the Parquet files could be read|"));
        EXPECT_TRUE(read("<readParquet fileName='2.parquet' abortIfMissing='0'/>").succeeded) << reason;
    }
}

TEST_F(ParquetReading, APageHeaderIsReadUpToItsLimitAndAnyLongerOneIsRefusedForThat) {
    // A data page of four numbers whose header carries statistics of two texts of `statistics` bytes each.
    const auto file = [](std::size_t statistics) {
        // A binary field made by hand: the field byte, the length in groups of seven bits, lowest
        // first, then the bytes themselves. A length of 8,000,000 takes four length bytes.
        const auto text = [](char field, std::size_t length) {
            std::string bytes(1, field);
            std::size_t rest = length;
            for (; rest >= 0x80; rest >>= 7) bytes += static_cast<char>(0x80 | (rest & 0x7F));
            bytes += static_cast<char>(rest);
            return bytes + std::string(length, 'm');
        };
        // The builder's Page has no field for statistics, so the whole header is written here and
        // passed as Page::header, which replaces the builder's own.
        const std::string header = "\x15\x00\x15\x20\x15\x20\x2C\x15\x08\x15\x00\x15\x06\x15\x08\x1C"s +
                                   text('\x18', statistics) + text('\x18', statistics) + "\x00\x00\x00"s;
        return ParquetBuilder()
            .column("n", kInt32, kRequired)
            .rowGroup(4, {{kUncompressed, {{.values = 4, .body = plainInt32s({1, 2, 3, 4}), .header = header}}}})
            .bytes();
    };
    // Two texts of 8,000,000 bytes with 29 bytes around them make a header of 16,000,029 bytes,
    // under the limit of 16,777,216.
    writeFile("near.parquet", file(8'000'000));
    EXPECT_EQ(read("<readParquet fileName='near.parquet'/>").table, "n:K\n1\n2\n3\n4\n");
    // Twice 9,000,000 is already 18,000,000, over the limit. The message must name the limit
    // instead of calling the page damaged.
    writeFile("over.parquet", file(9'000'000));
    EXPECT_THAT(read("<readParquet fileName='over.parquet'/>"),
                FailsWith("the column 'n' cannot be read: a page header is longer than 16777216 bytes, the most "
                          "that is read"));
}

TEST_F(ParquetReading, APipeIsRefusedForWhatItIs) {
    // Nothing writes to this pipe, and an ordinary open for reading would wait for a writer.
    // Unless the reader finds out the file's kind without such a wait, the test hangs.
    ASSERT_EQ(::mkfifo("pipe.parquet", 0600), 0);
    EXPECT_THAT(read("<readParquet fileName='pipe.parquet'/>"),
                FailsWith("pipe.parquet' for read\nit is not a plain file, such as a pipe"));
}

TEST_F(ParquetReading, AFailureAfterRowsStopsTheRun) {
    // The first group is good and gives the row 1; the chunk under test is the second group, of 2
    // rows.
    const auto withSecondGroup = [](Chunk chunk) {
        return ParquetBuilder()
            .column("k", kInt32, kRequired)
            .rowGroup(1, {{kUncompressed, {{.values = 1, .body = plainInt32s({1})}}}})
            .rowGroup(2, {std::move(chunk)})
            .bytes();
    };
    // By case: an unsupported codec; a page whose header admits only 3 of its stored bytes; 4
    // bytes of values where two numbers need 8; 3 values in a group of 2 rows; indices without a
    // dictionary page; an encoding that is known by name but not read.
    const std::pair<Chunk, std::string> cases[] = {
        {{kLzo, {{.values = 2, .body = plainInt32s({2, 3})}}}, "the codec LZO (3) is not supported"},
        {{kSnappy, {{.values = 2, .body = plainInt32s({2, 3}), .storedSize = 3}}},
         "it does not decompress to its stated size"},
        {{kUncompressed, {{.values = 2, .body = plainInt32s({2})}}}, "the values of a page are damaged or cut short"},
        {{kUncompressed, {{.values = 3, .body = plainInt32s({2, 3, 4})}}},
         "holds more values than its row group has rows"},
        {{kUncompressed, {{.values = 2, .encoding = kPlainDictionary, .body = indicesOf({0, 0}, 1)}}},
         "refers to a dictionary that the column does not have"},
        {{kUncompressed, {{.values = 2, .encoding = 5, .body = plainInt32s({2, 3})}}},
         "the encoding DELTA_BINARY_PACKED (5) is not supported"},
    };
    for (const auto& [chunk, reason] : cases) {
        writeFile("cluster/t.parquet", withSecondGroup(chunk));
        // Even abortIfMissing='0' does not let the run go on, since a row of the file is already
        // in the output.
        const FlowOutcome outcome = read("<readParquet fileName='hdfs:/t.parquet' abortIfMissing='0'/>");
        EXPECT_THAT(outcome, FailsWith("1 ERROR: cannot read Parquet file 'hdfs:/t.parquet': the column 'k' cannot "
                                       "be read: "));
        EXPECT_THAT(outcome.log, HasSubstr(reason));
        EXPECT_EQ(outcome.table, "k:K\n1\n");
    }
}

TEST_F(ParquetReading, LevelsAndIndicesOfDamagedPagesStayInBounds) {
    // Three entries over the dictionary {10, 20}; `body` holds the levels and then the indices.
    const auto optionalInts = [](std::string body) {
        return ParquetBuilder()
            .column("k", kInt32)
            .rowGroup(3, {{kUncompressed,
                           {{.type = kDictionaryPage, .values = 2, .body = plainInt32s({10, 20})},
                            {.values = 3, .encoding = kRleDictionary, .body = std::move(body)}}}})
            .bytes();
    };
    const std::string allPresent = levelsOf({true, true, true});
    // The indices 1, 0, 1 become 01 03 05: the bit width, the header of one group, and the bits
    // 101.
    EXPECT_THAT(readFile(optionalInts(allPresent + indicesOf({1, 0, 1}, 1))), Gives("k:K\n20\n10\n20\n"));
    // An RLE run of ones whose value byte is 0xFF, and a last bit-packed run that ends where its values do.
    const std::string rleLevels = "\x02\x00\x00\x00\x06\xFF"s;
    // The index header 05 promises two groups, so 16 indices in two bytes, but only one byte
    // follows. That is accepted, because the three indices needed are in it.
    EXPECT_THAT(readFile(optionalInts(rleLevels + "\x01\x05\x05"s)), Gives("k:K\n20\n10\n20\n"));
    // By case: the index 2 with two entries; a bit width of 0x21, which is 33 and wider than a
    // 32-bit index; a group at width 8 that needs eight bytes and has none; levels said to take 9
    // bytes where 2 are left; levels whose single byte is a run's header, without the group it
    // announces.
    const std::pair<std::string, std::string> damaged[] = {
        {allPresent + indicesOf({2, 0, 1}, 2), "a dictionary index of a page is out of range"},
        {allPresent + "\x21\x03\x05"s, "the dictionary indices of a page are damaged"},
        {allPresent + "\x08\x03"s, "the dictionary indices of a page are cut short"},
        {"\x09\x00\x00\x00\x06\xFF"s, "the definition levels of a page are cut short"},
        {"\x01\x00\x00\x00\x03"s, "the definition levels of a page are cut short"},
    };
    for (const auto& [body, reason] : damaged) {
        EXPECT_THAT(readFile(optionalInts(body)), FailsWith(reason)) << reason;
    }
}

// Pages far longer than the cells that are made at once: windows end inside runs of levels, inside bytes of booleans
// and inside bit-packed indices, and pages and row groups end inside windows.
TEST_F(ParquetReading, LongPagesKeepTheirValuesAcrossWindows) {
    // The highest index, 299, needs 9 bits, so indices cross byte boundaries.
    constexpr int kEntries = 300;
    // Each of the four optional columns has its nulls at another interval: rows 2, 6, 10 in column
    // 0, and rows 2, 7, 12 in column 1.
    const auto presentAt = [](int row, int column) { return row % (column + 4) != 2; };
    // Lengths change from row to row and no text is empty: row 0 gives "ü0", row 5 gives five x
    // and a t.
    const auto textAt = [](int row) {
        return row % 11 == 0 ? "ü" + std::to_string(row) : std::string(row % 9, 'x') + "t";
    };
    // 7 and 300 have no common factor, so 300 successive rows use each entry once.
    const auto entryAt = [](int row) { return (row * 7) % kEntries; };

    // Rows [first, last) of each column.
    const auto pagesOf = [&](int first, int last) {
        // Bodies of all five columns over the same rows. A null adds a level but no value; the
        // fifth column is required and has no levels.
        std::vector<bool> levels[4];
        std::string booleans, texts, doubles, keys;
        std::vector<std::uint32_t> indices;
        std::uint8_t bits = 0;
        int bitCount = 0;
        for (int row = first; row < last; ++row) {
            for (int column = 0; column < 4; ++column) levels[column].push_back(presentAt(row, column));
            if (presentAt(row, 0)) {
                // Booleans are packed from the lowest bit up, and only present rows take a bit, so
                // bitCount drifts away from the row number.
                bits = static_cast<std::uint8_t>(bits | (row % 3 == 0) << bitCount);
                if (++bitCount == 8) {
                    booleans += static_cast<char>(bits);
                    bits = 0;
                    bitCount = 0;
                }
            }
            if (presentAt(row, 1)) texts += plainTexts({textAt(row)});
            if (presentAt(row, 2)) indices.push_back(static_cast<std::uint32_t>(entryAt(row)));
            if (presentAt(row, 3)) doubles += plainDoubles({row + 0.5});
            keys += plainInt64s({3LL * row});
        }
        // A last byte that is not full keeps zeros in its upper bits; the next page begins with a
        // fresh byte.
        if (bitCount > 0) booleans += static_cast<char>(bits);
        // This count takes in the nulls, unlike the number of values in the body.
        const auto values = last - first;
        return std::vector<Page>{
            {.values = values, .body = levelsOf(levels[0]) + booleans},
            {.values = values, .body = levelsOf(levels[1]) + texts},
            {.values = values, .encoding = kRleDictionary, .body = levelsOf(levels[2]) + indicesOf(indices, 9)},
            {.values = values, .body = levelsOf(levels[3]) + doubles},
            {.values = values, .body = keys}};
    };
    std::vector<std::string> entries;
    for (int entry = 0; entry < kEntries; ++entry) entries.push_back("e" + std::to_string(entry));
    const Page dictionary{.type = kDictionaryPage, .values = kEntries, .body = plainTexts(entries)};
    const std::int32_t codecs[] = {kUncompressed, kSnappy, kGzip, kSnappy, kUncompressed};
    // A group of the pages of each column's ranges, one after another.
    using Ranges = std::vector<std::pair<int, int>>;
    const auto group = [&](const std::vector<Ranges>& rangesOfColumns) {
        std::vector<Chunk> chunks;
        for (std::size_t column = 0; column < 5; ++column) {
            chunks.push_back({codecs[column], {}});
            // The dictionary goes ahead of the data pages and serves all of them in its chunk.
            if (column == 2) chunks.back().pages.push_back(dictionary);
            for (const auto& [first, last] : rangesOfColumns[column]) {
                // pagesOf makes the pages of all five columns, of which one is kept here.
                chunks.back().pages.push_back(std::move(pagesOf(first, last)[column]));
            }
        }
        return chunks;
    };
    // The pages of the values read in place end at other rows than those of the rest, and than each other's.
    const Ranges halves{{0, 1500}, {1500, 2600}};
    // Each column's ranges add up to the 2600 rows of the first group, but f changes pages at rows
    // 700 and 2000, k at 1100 and the others at 1500. The second group goes on from row 2600 with
    // one data page per column.
    ParquetBuilder builder;
    builder.column("b", kBoolean)
        .column("s", kByteArray)
        .column("d", kByteArray)
        .column("f", kDouble)
        .column("k", kInt64, kRequired)
        .rowGroup(2600,
                  group({halves, halves, halves, {{0, 700}, {700, 2000}, {2000, 2600}}, {{0, 1100}, {1100, 2600}}}))
        .rowGroup(1200, group(std::vector<Ranges>(5, {{2600, 3800}})));

    // The wanted table comes from the same row functions as the pages, without passing through any
    // encoding.
    std::string wanted = "b:K\ts:U\td:U\tf:F\tk:K\n";
    for (int row = 0; row < 3800; ++row) {
        const auto cell = [&](int column, const std::string& value) { return presentAt(row, column) ? value : "\\N"; };
        wanted += cell(0, row % 3 == 0 ? "1" : "0") + '\t' + cell(1, textAt(row)) + '\t' +
                  cell(2, "e" + std::to_string(entryAt(row))) + '\t' + cell(3, std::to_string(row) + ".5") + '\t' +
                  std::to_string(3 * row) + '\n';
    }
    EXPECT_THAT(readFile(builder.bytes()), Gives(wanted));
}

// A page is checked whole before its first row: damage near its end gives no row of it.
TEST_F(ParquetReading, DamageAtTheEndOfALongPageStopsBeforeItsFirstRow) {
    std::vector<std::string> texts(3000, "text");
    // Each text takes 4 + 4 bytes, 24,000 in all. One byte less leaves the last text a letter
    // short.
    std::string cut = plainTexts(texts);
    cut.resize(cut.size() - 1);
    std::vector<std::uint32_t> indices(3000, 1);
    // Only the last of 3000 indices is wrong: 2 fits into two bits, but the dictionary has just
    // the entries 0 and 1.
    indices.back() = 2;
    const std::pair<Page, std::string> cases[] = {
        {{.values = 3000, .body = levelsOf(std::vector<bool>(3000, true)) + cut},
         "the values of a page are damaged or cut short"},
        {{.values = 3000,
          .encoding = kRleDictionary,
          .body = levelsOf(std::vector<bool>(3000, true)) + indicesOf(indices, 2)},
         "a dictionary index of a page is out of range"},
    };
    // The damaged page is in the second group, behind a row that can be read. The page of plain
    // texts leaves the dictionary in front of it unused.
    for (const auto& [page, reason] : cases) {
        const std::string file =
            ParquetBuilder()
                .column("t", kByteArray)
                .rowGroup(1, {{kSnappy, {{.values = 1, .body = levelsOf({true}) + plainTexts({"first"})}}}})
                .rowGroup(3000,
                          {{kSnappy, {{.type = kDictionaryPage, .values = 2, .body = plainTexts({"a", "b"})}, page}}})
                .bytes();
        const FlowOutcome outcome = readFile(file);
        EXPECT_THAT(outcome, FailsWith(reason)) << reason;
        // None of the 2999 good values ahead of the damage may appear.
        EXPECT_EQ(outcome.table, "t:U\nfirst\n") << reason;
    }
}

// What other writers make of a constant or empty column in a large row group: one page of more values than a page
// of our own writer ever has.
TEST_F(ParquetReading, APageOfMillionsOfValuesIsReadInLittleMemory) {
    if (kSanitized) GTEST_SKIP() << "no room for a memory limit";
    // Written as runs, the page of c has a body of 15 bytes before compression: 9 for the levels
    // and 6 for the indices. The page of n has levels alone.
    constexpr std::uint32_t kRows = 8'400'000;
    writeFile("t.parquet", ParquetBuilder()
                               .column("c", kInt32)
                               .column("n", kInt32)
                               .rowGroup(kRows, {{kSnappy,
                                                  {{.type = kDictionaryPage, .values = 1, .body = plainInt32s({7})},
                                                   {.values = kRows,
                                                    .encoding = kRleDictionary,
                                                    .body = levelRun(kRows, true) + indexRun(kRows, 0, 1)}}},
                                                 {kSnappy, {{.values = kRows, .body = levelRun(kRows, false)}}}})
                               .bytes());
    writeFile("flow.xml", "<flow><readParquet idx='1' fileName='t.parquet'/><printTable idx='2' from='1'/></flow>");
    // uniq -c folds equal lines, so millions of rows come out as one line with their count. It
    // pads counts to seven places, which 8400000 fills, so only the header's 1 has spaces in
    // front.
    const ShellOutcome outcome = runInLimitedMemory("uniq -c");
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.out, "      1 c:K\tn:K\n" + std::to_string(kRows) + " 7\t\\N\n");
}

// Each of these took more memory than the limit before any row: a level byte for every value of a page, the stated
// size of a page, and memory for every column of a schema.
TEST_F(ParquetReading, MemoryFollowsTheDataAndNotWhatAFileClaims) {
    if (kSanitized) GTEST_SKIP() << "no room for a memory limit";
    // The rows are read to the end, and not printed.
    const auto run = [&](const std::string& file) {
        writeFile("t.parquet", file);
        writeFile("flow.xml", "<flow><readParquet idx='1' fileName='t.parquet'/></flow>");
        return runInLimitedMemory();
    };

    // 400 columns of 1,500,000 nulls are 600 million levels, or 600 MB at a byte apiece, yet each
    // page's body is 9 bytes.
    constexpr std::uint32_t kNulls = 1'500'000;
    ParquetBuilder nulls;
    std::vector<Chunk> chunks;
    for (int column = 0; column < 400; ++column) {
        nulls.column("n" + std::to_string(column), kDouble);
        chunks.push_back({kUncompressed, {{.values = kNulls, .body = levelRun(kNulls, false)}}});
    }
    const ShellOutcome empty = run(nulls.rowGroup(kNulls, std::move(chunks)).bytes());
    EXPECT_EQ(empty.status, 0);
    EXPECT_EQ(empty.err, "");

    // 2 MiB of random bytes, which gzip cannot shrink. Deflate can expand data about a
    // thousandfold, so the stored size alone does not rule out the claimed 2 GiB; decompressing
    // shows it. The fixed seed gives the same bytes on each run.
    std::string noise(2 << 20, '\0');
    std::mt19937 random(7);
    for (char& byte : noise) byte = static_cast<char>(random());
    const ShellOutcome claimed =
        run(ParquetBuilder()
                .column("t", kByteArray, kRequired)
                .rowGroup(1, {{kGzip, {{.values = 1, .body = noise, .statedSize = 0x7FFFFFFF}}}})
                .bytes());
    EXPECT_EQ(claimed.status, 1);
    EXPECT_THAT(claimed.err, HasSubstr("the column 't' cannot be read: a page is damaged: it does not decompress to "
                                       "its stated size"));

    // The single chunk belongs to the first of 170,000 columns; the builder writes such a group as
    // given.
    ParquetBuilder wide;
    for (int column = 0; column < 170'000; ++column) wide.column("c" + std::to_string(column), kInt32);
    const ShellOutcome refused =
        run(wide.rowGroup(1, {{kUncompressed, {{.values = 1, .body = levelsOf({false})}}}}).bytes());
    EXPECT_EQ(refused.status, 1);
    EXPECT_THAT(refused.err, HasSubstr("for read a row group has chunks for 1 of its 170000 columns"));
}

TEST_F(ParquetReading, CompletionReachesOneAtTheEnd) {
    writeFile("a.parquet", textsFile({"a", "b"}));
    writeFile("b.parquet", textsFile({"c"}));
    // The flow is loaded separately and kept, because completion() is asked of it after the run.
    const auto flow = load(chain({"<readParquet fileName='*.parquet'/>"}));
    EXPECT_THAT(run(*flow), Gives("t:U\na\nb\nc\n"));
    // Exact equality: over two files of unequal length the share done must end at 1 itself, not
    // merely near it.
    EXPECT_EQ(flow->completion(), 1);
}

}  // namespace
}  // namespace brisvane::parquet

/*
 * Checks the reading of whole DBF tables: saved settings, wildcards over several files, packed
 * files, record counts, and the reports on damaged or mismatched input. The tests write tables to
 * the current folder, or to a cluster folder that is read through hdfs: paths, then compare the
 * rows and the log. With a wildcard the first table fixes the columns that later ones must match.
 * Some faults give a warning and leave the run successful, while others make it fail, and the
 * tests pin down which is which.
 */
#include "support/dbf_builder.h"
#include "support/flow_test.h"
#include "support/shell.h"

namespace brisvane {
namespace {

std::string tableOf(const std::vector<std::string>& values) {
    // The column is six bytes wide, so a record takes seven with its deletion flag; the damage
    // test below relies on that.
    DbfBuilder table({{"A", 'C', 6}});
    for (const std::string& value : values) table.add({value});
    return table.bytes();
}

using DbfTables = FlowTest;

TEST_F(DbfTables, SettingsAreSavedInTheirOrder) {
    // Of the settings left at their defaults, just the version and the file name are written.
    EXPECT_EQ(save("<ReadXBF/>"), "<ReadXBF minVersion='2.08' fileName=''/>\n");
    const std::string changed =
        "<ReadXBF minVersion='2.08' bufferSize='4' encoding='2' useDBT='0' dbtInRam='1' level7='1' fileName='a'/>\n";
    EXPECT_EQ(save(changed), changed);
}

TEST_F(DbfTables, AWildcardReadsPlainAndPackedTablesInOrder) {
    for (const std::string name : {"a", "b", "c"}) writeFile("in/" + name + ".dbf", tableOf({name + "1", name + "2"}));
    // The copy is made before packing, so the cluster folder keeps three plain tables while the
    // other ends up with a plain, a gzip and a zip one.
    outputOf("cp -r in cluster; cd in; gzip b.dbf; zip -qm c.dbf.zip c.dbf");
    const std::string expected = "A:U\na1\na2\nb1\nb2\nc1\nc2\n";
    EXPECT_THAT(read("<ReadXBF fileName='hdfs:/in/*.dbf'/>"), Gives(expected));

    const auto flow = load(chain({"<ReadXBF fileName='in/*.dbf*'/>"}));
    EXPECT_EQ(flow->parameters().actions.front()->computeCompletion(), -1);
    EXPECT_THAT(run(*flow), Gives(expected));
    EXPECT_EQ(flow->completion(), 1);
    // Running the same flow object again must start over from the first file.
    EXPECT_THAT(run(*flow), Gives(expected)) << "on the second run";
}

TEST_F(DbfTables, RecordsAreReadToTheEndOfTheFileWhateverTheBuffer) {
    DbfBuilder table({{"A", 'C', 999}});
    std::string expected = "A:U\n";
    for (int i = 0; i < 2 * 1049; ++i) {  // exactly two buffers of the default size
        // A '*' marks the record as deleted, so every third one, from the first on, gives no row.
        table.add({std::to_string(i)}, i % 3 == 0 ? '*' : ' ');
        if (i % 3 != 0) expected += std::to_string(i) + '\n';
    }
    // Bytes 4 to 7 of the header hold the record count. It claims a single record here, yet
    // reading has to go on to the end of the file.
    writeFile("t.dbf", table.bytes().replace(4, 4, littleEndian(1)));
    // Zero, a negative size and one of two billion must give the same rows as a buffer size of 1.
    for (const std::string size : {"1", "0", "-1", "2000000000"}) {
        EXPECT_THAT(read("<ReadXBF fileName='t.dbf' bufferSize='" + size + "'/>"), Gives(expected)) << size;
    }
}

TEST_F(DbfTables, ACutRecordAndAnEmptyFileAreWarnedOf) {
    const std::string whole = tableOf({"one", "two"});
    writeFile("1.dbf", "");
    // Without its last two bytes the table loses the end of its second record, so one row is left.
    // Without the last byte alone both records are still whole, and the third table gives no
    // warning.
    writeFile("2.dbf", whole.substr(0, whole.size() - 2));
    writeFile("3.dbf", whole.substr(0, whole.size() - 1));
    const FlowOutcome outcome = read("<ReadXBF fileName='*.dbf'/>");
    EXPECT_TRUE(outcome.succeeded);
    EXPECT_EQ(outcome.table, "A:U\none\none\ntwo\n");
    // The expression has to match the whole log, so an extra warning would fail the test.
    EXPECT_THAT(outcome.log, testing::MatchesRegex("2 [^|]*1.dbf' is empty\n\\|2 [^|]*2.dbf' is cut short[^|]*\\|"
                                                   "2 [^|]*2.dbf' holds 1 records, but its header counts 2\n\\|"));
}

TEST_F(DbfTables, FewerRecordsThanTheHeaderCountsAreWarnedOf) {
    for (const std::uint8_t version : {std::uint8_t{0x03}, std::uint8_t{0x04}}) {
        DbfBuilder table({{"A", 'C', 3}}, version);
        table.add({"one"}).add({"two"}, '*').add({"six"});
        const std::string bytes = table.bytes();
        // A header that counts fewer records than are present still gives both undeleted rows.
        for (const std::uint32_t counted : {3, 2, 0}) {
            writeFile("t.dbf", std::string(bytes).replace(4, 4, littleEndian(counted)));
            EXPECT_THAT(read("<ReadXBF fileName='t.dbf' level7='" + std::to_string(version == 4) + "'/>"),
                        Gives("A:U\none\nsix\n"));
        }
        // Too large for a signed 32-bit number, so the count has to be handled as unsigned. The
        // warning speaks of 3 records because the deleted one is included, although two rows are
        // printed.
        writeFile("t.dbf", std::string(bytes).replace(4, 4, littleEndian(std::uint32_t{4000000000})));
        const FlowOutcome outcome = read("<ReadXBF fileName='t.dbf' level7='" + std::to_string(version == 4) + "'/>");
        EXPECT_TRUE(outcome.succeeded && outcome.warned);
        EXPECT_EQ(outcome.table, "A:U\none\nsix\n");
        EXPECT_EQ(outcome.log, "2 Warning: the DBF file 't.dbf' holds 3 records, but its header counts 4000000000\n|");
    }
}

TEST_F(DbfTables, ATableThatDoesNotOpenIsAnErrorOnlyWhenItIsTheFirst) {
    writeFile("1.dbf", tableOf({"one"}));
    writeFile("2.zip", "no archive");
    writeFile("3.dbf", tableOf({"three"}));
    // Matches the three files in order, so the broken archive comes second and is passed over with
    // a warning.
    const FlowOutcome later = read("<ReadXBF fileName='?.*'/>");
    EXPECT_TRUE(later.succeeded && later.warned);
    EXPECT_EQ(later.table, "A:U\none\nthree\n");
    EXPECT_THAT(later.log, testing::MatchesRegex("2 Warning: cannot open DBF file '/.*/2.zip'\n\\|"));

    // Now the broken archive comes first, which makes the run fail, but the rows of the next table
    // are still delivered.
    const FlowOutcome first = read("<ReadXBF fileName='[23].*'/>");
    EXPECT_THAT(first, FailsWith("1 ERROR: cannot open DBF file '/"));
    EXPECT_EQ(first.table, "A:U\nthree\n");
}

TEST_F(DbfTables, AWildcardThatMatchesNothingOpensNoFileOfAnotherFolder) {
    // Each file has the name that the pattern alone would give, in the current folder.
    for (const std::string name : {"x.dbf", "*.dbf", "?.dbf"}) writeFile(name, tableOf({"wrong"}));
    std::filesystem::create_directories("deep/sub");
    // The deep folder holds nothing but an empty subfolder, so none of these patterns has a match.
    // The error must quote the pattern in full, and no row may come from the files outside.
    for (const std::string specification : {"deep/**/x.dbf", "deep/*.dbf", "deep/**.dbf", "deep/?.dbf"}) {
        const FlowOutcome outcome = read("<ReadXBF fileName='" + specification + "'/>");
        EXPECT_THAT(outcome, FailsWith("1 ERROR: cannot open DBF file '" + specification + "'\n|")) << specification;
        EXPECT_EQ(outcome.table, "") << specification;
    }
}

TEST_F(DbfTables, ALaterTableMustHaveTheSameColumnsButNotTheirWidths) {
    // The first table stays the same and the second takes the given fields, so each call tests one
    // kind of difference.
    const auto readWith = [&](const std::vector<DbfBuilder::Field>& fields) {
        writeFile("cluster/1.dbf", DbfBuilder({{"A", 'C', 1}, {"B", 'C', 1}}).add({"a", "b"}).bytes());
        writeFile("cluster/2.dbf", DbfBuilder(fields).add({"xx", "yy"}).bytes());
        return read("<ReadXBF fileName='hdfs:/*'/>");
    };
    // Types C and N share the meta-type U, so a change of letter between them is accepted along
    // with the new widths. A change to L is not, since its meta-type is K.
    EXPECT_THAT(readWith({{"A", 'C', 5}, {"B", 'N', 2}}), Gives("A:U\tB:U\na\tb\nxx\tyy\n"));
    EXPECT_THAT(readWith({{"A", 'C', 1}}),
                FailsWith("1 Error: The DBF file 'hdfs:/2.dbf' does have the right number of columns (2!=1)|"));
    EXPECT_THAT(readWith({{"a", 'C', 1}, {"b", 'C', 1}}),
                FailsWith("1 An error occurred while initializing the 'ReadXBF' Action \nThe name of the column 1 do "
                          "not match in first file and file 'hdfs:/2.dbf' ('B'!='b'|"));
    EXPECT_THAT(readWith({{"A", 'L', 1}, {"B", 'C', 1}}),
                FailsWith("Action \nThe Meta-type of the column 'A' do not match in first file and file 'hdfs:/2.dbf' "
                          "(type: K!=U)|"));
}

TEST_F(DbfTables, DamageStopsTheRunAndSaysWhy) {
    const std::string whole = tableOf({"one"});
    const std::string packed = outputOf("gzip", whole);
    // Byte 10 is the low byte of the record length, which should be 7: one for the deletion flag
    // and six for the field. Both 0 and 6 are too small. The last case splits the table at byte 40
    // into two gzip members and changes the first byte of the second from 1F to 1E, so it no
    // longer starts like gzip data.
    const std::tuple<std::string, std::string, std::string> cases[] = {
        {"t.dbf", whole.substr(0, 5), "the header is cut short"},
        {"t.dbf", whole.substr(0, 70), "the header is cut short"},
        {"t.dbf", std::string(100'000, 'x'), "the list of fields has no end"},
        {"t.dbf", std::string(whole).replace(10, 1, "\0"s), "the fields do not fit in the record length"},
        {"t.dbf", std::string(whole).replace(10, 1, "\6"), "the fields do not fit in the record length"},
        {"t.dbf.gz", packed.substr(0, packed.size() - 1), "the gzip data is cut short"},
        {"t.dbf.gz", outputOf("gzip", whole.substr(0, 40)) + "\x1E" + outputOf("gzip", whole.substr(40)).substr(1),
         "a later gzip member is damaged"},
    };
    for (const auto& [name, bytes, reason] : cases) {
        writeFile(name, bytes);
        EXPECT_THAT(read("<ReadXBF fileName='" + name + "'/>"),
                    FailsWith("1 ERROR: cannot read DBF file '" + name + "': " + reason));
    }
}

}  // namespace
}  // namespace brisvane

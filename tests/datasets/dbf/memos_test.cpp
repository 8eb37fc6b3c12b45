/*
 * Checks that memo fields find their texts in a separate memo file, in the dBASE III, dBASE IV and
 * FoxPro layouts. A builder lays out the memo file and returns the block number of each memo,
 * which the test then stores in the table's field as digits or as a binary number. Memos must
 * therefore be added before the table that points to them is built, and the memo file written
 * after the last one is added. The tests also cover archives, damaged references and the amount of
 * data read.
 */
#include "support/dbf_builder.h"
#include "support/flow_test.h"
#include "support/shell.h"

namespace brisvane {
namespace {

// A memo file that grows a memo at a time.
class Memos {
public:
    Memos(std::string header, std::size_t blockSize) : bytes_(std::move(header)), blockSize_(blockSize) {
        // The header fills 512 bytes, so the first memo lands in block 1 with blocks of 512 or
        // 1024 bytes and in block 8 with blocks of 64. Block 0 is never handed out, which lets the
        // tests use it for an empty memo.
        bytes_.resize(512);
    }

    static Memos dbase3() { return {"", 512}; }
    // The block size stands at byte 20, little-endian; the FoxPro header has it at byte 6,
    // big-endian.
    static Memos dbase4() { return {std::string(20, 'x') + littleEndian<std::uint16_t>(1024), 1024}; }
    static Memos foxPro() { return {std::string(6, 'x') + bigEndian<std::uint16_t>(64), 64}; }

    std::uint32_t add(const std::string& memo) {
        // Rounds up to the next block boundary. With blocks of 64, a memo of 12 bytes in block 8
        // ends at 524, and the next one goes to (524 + 63) / 64 = 9. The gap is filled with '#',
        // which would show up if a memo were read too far.
        const std::size_t block = (bytes_.size() + blockSize_ - 1) / blockSize_;
        bytes_.resize(block * blockSize_, '#');
        bytes_ += memo;
        return static_cast<std::uint32_t>(block);
    }

    const std::string& bytes() const { return bytes_; }

private:
    std::string bytes_;
    std::size_t blockSize_;
};

std::string dbase4Memo(const std::string& text) {
    // The stored length includes the eight bytes of this header, so a text of 3 bytes is stored as
    // 11. The FoxPro length counts the text alone.
    return "\xFF\xFF\x08\x00"s + littleEndian(static_cast<std::uint32_t>(text.size() + 8)) + text;
}

std::string foxProMemo(const std::string& text) {
    return bigEndian(1) + bigEndian(static_cast<std::uint32_t>(text.size())) + text;
}

std::string digits(std::uint32_t block) { return QString::number(block).rightJustified(10).toStdString(); }

std::string tableOf(std::uint8_t version, const std::vector<std::string>& fields) {
    // The first entry sets the width of the column, so the list must not be empty and its first
    // entry must be as long as the longest.
    DbfBuilder table({{"M", 'M', static_cast<std::uint16_t>(fields.front().size())}}, version);
    for (const std::string& field : fields) table.add({field});
    return table.bytes();
}

// Each test runs with the memo file on demand and in memory.
class DbfMemos : public FlowTest, public testing::WithParamInterface<bool> {
protected:
    FlowOutcome readTable(const std::string& name = "t.dbf") {
        return read("<ReadXBF fileName='" + name + "' dbtInRam='" + std::to_string(GetParam()) + "'/>");
    }

    // Longer than a 16-bit length can express.
    const std::string kLong = std::string(70'000, 'x');
};

INSTANTIATE_TEST_SUITE_P(, DbfMemos, testing::Bool(),
                         [](const auto& mode) { return mode.param ? "InRam" : "OnDemand"; });

TEST_P(DbfMemos, Dbase3MemosEndAtTwoMarks) {
    Memos memos = Memos::dbase3();
    const auto first = memos.add(" \r\none\x1Amark \x1A\x1A");
    const auto second = memos.add(kLong + "\x1A\x1A");
    const auto third = memos.add("cut\0off\x1A\x1A"s);
    // A single mark at the very end of the file also closes a memo, whereas the one inside the
    // first memo is part of its text.
    const auto last = memos.add("last\x1A");
    writeFile("t.dbt", memos.bytes());
    writeFile("t.dbf",
              tableOf(0x83, {digits(last), digits(second), digits(first), digits(third), digits(0), "          "}));
    EXPECT_THAT(readTable(), Gives("M:U\nlast\n" + kLong + "\none\x1Amark\ncut\n\n\n"));
}

TEST_P(DbfMemos, Dbase4MemosHaveALength) {
    Memos memos = Memos::dbase4();
    // The entries of a braced list are evaluated from left to right, so both memos are added here,
    // before their bytes are written below. The literal is split because a 'b' right after \x1A
    // would be read as another hex digit.
    writeFile("t.dbf", tableOf(0x8B, {digits(memos.add(dbase4Memo(" a\x1A\x1A"
                                                                  "b\r\n"))),
                                      digits(memos.add(dbase4Memo(kLong)))}));
    writeFile("t.dbt", memos.bytes());
    EXPECT_THAT(readTable(), Gives("M:U\na\x1A\x1A"
                                   "b\n" +
                                   kLong + "\n"));
}

TEST_P(DbfMemos, FoxProMemosAreTakenAsStored) {
    Memos memos = Memos::foxPro();
    const auto first = memos.add(foxProMemo(" a\0b "s));
    const auto second = memos.add(foxProMemo(kLong));
    writeFile("T.FpT", memos.bytes());
    const std::string expected = "M:U\n" + kLong + "\n a\\0b \n\n";
    // Version 0xF5 holds the block number as ten characters and version 0x30 as four binary bytes;
    // both must give the same texts, with blanks and the zero byte kept.
    writeFile("t.dbf", tableOf(0xF5, {digits(second), digits(first), digits(0)}));
    EXPECT_THAT(readTable(), Gives(expected));
    writeFile("t.dbf", tableOf(0x30, {littleEndian(second), littleEndian(first), littleEndian(0)}));
    EXPECT_THAT(readTable(), Gives(expected));
}

TEST_P(DbfMemos, TheMemoFileIsFoundInArchivesAndOnHdfs) {
    Memos memos = Memos::dbase3();
    writeFile("cluster/t.dbf", tableOf(0x83, {digits(memos.add("only\x1A\x1A"))}));
    writeFile("cluster/T.DBT", memos.bytes());
    // The table's archive alone is copied to the cluster folder, so there a packed table has to
    // find the plain T.DBT beside it. In the current folder both are packed.
    outputOf("zip -q t.dbf.zip cluster/t.dbf; zip -q t.dbt.zip cluster/T.DBT; cp t.dbf.zip cluster");
    for (const std::string name : {"t.dbf.zip", "cluster/t.dbf.zip", "hdfs:/t.dbf"}) {
        EXPECT_THAT(readTable(name), Gives("M:U\nonly\n")) << name;
    }
}

TEST_P(DbfMemos, WithoutAUsableMemoFileMemosAreMissing) {
    writeFile("t.dbf", tableOf(0x30, {littleEndian(8)}));
    // 0 stands for no file at all, 5 is too short to reach the block size, and 512 zero bytes give
    // a block size of zero.
    for (const std::size_t size : {0, 5, 512}) {
        if (size > 0) writeFile("t.fpt", std::string(size, '\0'));
        const FlowOutcome outcome = readTable();
        EXPECT_EQ(outcome.table, "M:U\n\\N\n");
        EXPECT_EQ(outcome.log, "2 Warning: cannot open memo file\n|");
    }
}

TEST_P(DbfMemos, MemosOutsideTheFileAreMissingAndCounted) {
    Memos memos = Memos::foxPro();
    const auto good = memos.add(foxProMemo("good"));
    const auto huge = memos.add(bigEndian(1) + bigEndian(0xFFFFFFFF));
    // Must be the last memo added: 12 bytes hold the header and 4 of the 9 characters, and a later
    // memo would pad the rest with '#'.
    const auto cut = memos.add(foxProMemo("cut short").substr(0, 12));
    writeFile("t.fpt", memos.bytes());
    writeFile("t.dbf",
              tableOf(0xF5, {"9999999999", digits(100'000), digits(huge), digits(cut), "rubbish", digits(good)}));
    const FlowOutcome outcome = readTable();
    EXPECT_TRUE(outcome.succeeded);
    EXPECT_EQ(outcome.table, "M:U\n\\N\n\\N\n\\N\n\\N\n\\N\ngood\n");
    EXPECT_THAT(outcome.log, HasSubstr("2 Warning: 5 memo(s) of DBF file 't.dbf' are not in its memo file"));
}

TEST_P(DbfMemos, APackedMemoFileIsUnpackedOnceWhateverTheOrderOfItsMemos) {
    constexpr int kCount = 2000;
    Memos memos = Memos::foxPro();
    std::vector<std::uint32_t> blocks;
    for (int i = 0; i < kCount; ++i)
        blocks.push_back(memos.add(foxProMemo(std::to_string(i) + std::string(1000, 'm'))));
    std::vector<std::string> fields;
    std::string expected = "M:U\n";
    // The records ask for the memos from last to first, the worst order for data that can only be
    // unpacked forwards.
    for (int i = kCount - 1; i >= 0; --i) {
        fields.push_back(littleEndian(blocks[i]));
        expected += std::to_string(i) + std::string(1000, 'm') + '\n';
    }
    writeFile("t.dbf", tableOf(0x30, fields));
    writeFile("t.fpt", memos.bytes());
    // The -0 option stores the memo file uncompressed, so the archive's size is close to the
    // amount that one full pass reads. The -m option removes the plain files, which leaves just
    // the archives to read from.
    outputOf("zip -qm t.dbf.zip t.dbf; zip -qm0 t.fpt.zip t.fpt");
    const auto packed = static_cast<std::int64_t>(std::filesystem::file_size("t.fpt.zip"));
    writeFile("flow.xml", "<flow><ReadXBF idx='1' fileName='t.dbf.zip' dbtInRam='" + std::to_string(GetParam()) +
                              "'/><printTable idx='2' from='1'/></flow>");
    // What the run reads, as the shell counts it: each memo unpacked from the start again would read 2 GB.
    const ScopedVariable temporary("TMPDIR", std::filesystem::current_path().string());
    // The first line of /proc/<pid>/io counts the bytes read by the shell and by the children it
    // has waited for, so the difference covers the run.
    const ShellOutcome outcome = runShell(
        "read -r _ before < /proc/$$/io; brisvane-run flow.xml > printed; read -r _ after < /proc/$$/io; "
        "echo $((after - before))");
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_TRUE(readFile("printed") == expected) << "the memos differ";
    EXPECT_LT(std::stoll(outcome.out), 10 * packed);
    // TMPDIR points to this folder, so a temporary copy left behind would appear in the list.
    EXPECT_THAT(filesIn(), ElementsAre("flow.xml", "printed", "t.dbf.zip", "t.fpt.zip"));
}

TEST_P(DbfMemos, AMemoArchiveThatFailsItsChecksumStopsTheRun) {
    Memos memos = Memos::dbase3();
    writeFile("t.dbf", tableOf(0x83, {digits(memos.add("text\x1A\x1A"))}));
    writeFile("t.dbt", memos.bytes() + kLong);
    // Stored uncompressed, the memo can be changed inside the archive by a word of equal length,
    // which leaves the sizes right and the recorded checksum wrong.
    outputOf("zip -qm t.dbf.zip t.dbf; zip -qm0 t.dbt.zip t.dbt; LC_ALL=C sed -i s/text/next/ t.dbt.zip");
    EXPECT_THAT(readTable("t.dbf.zip"), FailsWith("in its memo file 't.dbt.zip': the zip entry fails its checksum"));
}

}  // namespace
}  // namespace brisvane

/*
 * Reads the same content through the different kinds of input: plain, HDFS, gzip and zip files,
 * and a pipe. The helpers turn an outcome into one string, either the bytes, a text starting with
 * "failed: ", or "not open", so that a single comparison covers success and failure. Archives are
 * made with the usual command-line tools in the scratch directory, whose cluster subdirectory
 * serves as the HDFS root. Tests that cut or change bytes demand an error or the right content,
 * never wrong content.
 */
#include "io/input_file.h"

#include <sys/stat.h>

#include <fstream>
#include <random>
#include <thread>

#include "core/global_parameters.h"
#include "support/scratch_test.h"
#include "support/shell.h"

namespace brisvane {
namespace {

// The generator starts from its default seed in each call, so equal sizes give equal texts and a
// shorter text is the beginning of a longer one.
std::string someText(std::size_t size) {
    std::minstd_rand random;
    std::string text(size, ' ');
    for (char& letter : text) letter = static_cast<char>('a' + random() % 20);
    return text;
}

// Returns fewer than count bytes when the input ends, and an empty string when it has already
// ended.
std::string take(InputFile& file, std::size_t count) {
    std::string bytes(count, '\0');
    const auto got = file.read(bytes);
    return got ? bytes.substr(0, *got) : "failed: " + got.reason().toStdString();
}

// Reads at most 1 MiB, so content must be smaller than that for the read to meet the end and any
// check made there.
std::string contentOf(const QString& name) {
    InputFile file(name);
    return file.isOpen() ? take(file, 1 << 20) : "not open";
}

using InputFiles = ScratchTest;

TEST_F(InputFiles, TheNameDecidesTheKind) {
    using enum InputFileKind;
    // The order of the checks matters for names with an entry. A rar name wins over the .gz of its
    // entry, but for a zip name the .gz wins; a workbook counts as a zip only when an entry is
    // given.
    const std::pair<const char*, InputFileKind> cases[] = {
        {"a.RAR", RarEntry}, {"a.rar@x.gz", RarEntry}, {"a.LZO", Lzop},    {"a.tar.gz", Gzip},    {"a.zip@x.gz", Gzip},
        {"a.ZIP", ZipEntry}, {"a.xlsx@x.z", ZipEntry}, {"a.ZIP@x", Plain}, {"a.z", UnixCompress}, {"a.xlsx", Plain},
    };
    for (const auto& [name, kind] : cases) EXPECT_EQ(InputFile::kindOf(name), kind) << name;
}

TEST_F(InputFiles, EveryKindReadsAndSeeksAlike) {
    const std::string text = someText(700'000);
    writeFile("t", text);
    // members.GZ joins a member of 1000 bytes, an empty one, the rest of the text and nine zeros.
    // unpacked.gz is plain text in spite of its name, and -fz forces the zip64 format.
    outputOf(
        "gzip -k t; zip -q t.zip t; zip -q0 stored.zip t; zip -qfz wide.zip t; cp t cluster; cp t unpacked.gz;"
        "(head -c 1000 t | gzip; gzip </dev/null; tail -c +1001 t | gzip; head -c 9 /dev/zero) > members.GZ");
    for (const QString name :
         {"t", "hdfs:/t", "HDFS:/t|3", "t.gz", "members.GZ", "unpacked.gz", "t.zip", "stored.zip@t", "wide.zip"}) {
        SCOPED_TRACE(name.toStdString());
        InputFile file(name);
        ASSERT_TRUE(file.isOpen());
        // Asking for one byte more than there is makes the read meet the end of the input.
        EXPECT_TRUE(take(file, text.size() + 1) == text);
        EXPECT_EQ(take(file, 1), "");
        EXPECT_EQ(file.progress(), 1);
        // Position 995 reads across the member boundary at 1000, and 699'995 has only five bytes
        // left. The jumps go both ways.
        for (const std::int64_t position : {995, 0, 10, 600'000, 699'995, 300'000}) {
            ASSERT_TRUE(file.seek(position));
            EXPECT_EQ(take(file, 10), text.substr(position, 10));
        }
        // The last read ended at 300'010 of 700'000, about 0.43; the tolerance allows for progress
        // that is not counted in unpacked bytes.
        EXPECT_NEAR(file.progress(), 0.43, 0.05);
        // Seeking past the end succeeds, and the next read finds nothing.
        ASSERT_TRUE(file.seek(std::int64_t{1} << 40));
        EXPECT_EQ(take(file, 1), "");
    }
    EXPECT_EQ(takeLog(), "");
}

TEST_F(InputFiles, SeeksBeyond4GiB) {
    constexpr std::int64_t kFar = std::int64_t{5} << 30;
    // Seeking before the write leaves a hole, so the file takes little disk space where the file
    // system supports sparse files. The position does not fit in 32 bits.
    std::ofstream("cluster/sparse").seekp(kFar) << "here";
    for (const QString name : {"cluster/sparse", "hdfs:/sparse"}) {
        InputFile file(name);
        EXPECT_EQ(file.size(), kFar + 4);
        ASSERT_TRUE(file.seek(kFar));
        EXPECT_EQ(take(file, 9), "here");
    }
}

TEST_F(InputFiles, ZipEntriesAreChosenByName) {
    writeFile("first", "1");
    writeFile("dir/X", "2");
    writeFile("dir/x", "3");
    writeFile("dir/Other", "4");
    outputOf("zip -q a.zip first dir/X dir/x dir/Other; cp a.zip a.xlsx; zip -q -P secret locked.zip first");
    // Without an entry name the first entry is taken. An exact match wins, so X and x stay apart;
    // otherwise case is ignored, as with DIR/other.
    EXPECT_EQ(contentOf("a.zip") + contentOf("a.zip@dir/X") + contentOf("a.xlsx@dir/x") + contentOf("a.zip@DIR/other"),
              "1234");
    EXPECT_EQ(contentOf("locked.zip"), "failed: the zip entry is encrypted");
}

TEST_F(InputFiles, ZipEntriesMayHaveAllTheirNumbersInTheZip64Field) {
    // Python uses the field for whatever exceeds this limit.
    outputOf("python3", R"(
import zipfile
zipfile.ZIP64_LIMIT = 10
with zipfile.ZipFile('a.zip', 'w', zipfile.ZIP_DEFLATED) as archive:
    archive.writestr('first', 'a' * 1000)
    archive.writestr('second', 'b' * 1000)
    archive.writestr('small', 'c', zipfile.ZIP_STORED)
)");
    EXPECT_EQ(contentOf("a.zip@second"), std::string(1000, 'b'));
    // Its sizes of one byte stay below the limit while its offset exceeds it, so the field holds
    // the offset without the sizes.
    EXPECT_EQ(contentOf("a.zip@small"), "c");
}

TEST_F(InputFiles, WhatIsNotThereDoesNotOpen) {
    writeFile("text.zip", "no archive");
    outputOf("zip -q a.zip text.zip");
    for (const QString name : {"", "absent", "cluster", "absent.zip", "text.zip", "a.zip@absent"}) {
        EXPECT_EQ(contentOf(name), "not open") << name.toStdString();
    }
    EXPECT_EQ(takeLog(), "");
    EXPECT_EQ(contentOf("absent.gz"), "not open");
    EXPECT_EQ(contentOf("hdfs:/absent"), "not open");
    // A missing gzip or HDFS file is logged, whereas the names above fail silently.
    EXPECT_EQ(takeLog(), "1 Cannot open file 'absent.gz' for read.|1 Open File for read in HDFS failed.\n|");
}

TEST_F(InputFiles, AReadErrorIsAFailure) {
    // A process's memory opens as a file, but its first page cannot be read.
    EXPECT_THAT(contentOf("/proc/self/mem"), testing::StartsWith("failed: "));
}

TEST_F(InputFiles, AGzipFileCutAnywhereFails) {
    const std::string member = outputOf("gzip", someText(300));
    const std::string whole = member + member;
    for (std::size_t size = 1; size < whole.size(); ++size) {
        // A cut exactly between the two members leaves one complete gzip file, which is valid.
        if (size == member.size()) continue;
        writeFile("cut.gz", whole.substr(0, size));
        ASSERT_EQ(contentOf("cut.gz"), "failed: the gzip data is cut short") << size;
    }
}

TEST_F(InputFiles, DamageAnywhereNeverGivesOtherBytesQuietly) {
    const std::string text = someText(300);
    writeFile("t", text);
    outputOf("gzip -k t; zip -qX t.zip t; zip -qX0 stored.zip t; zip -qXfz wide.zip t");
    for (const std::string name : {"t.gz", "t.zip", "stored.zip", "wide.zip"}) {
        const std::string whole = readFile(name);
        // Without its first two bytes a gzip file is taken as not packed.
        for (std::size_t at = 2; at < whole.size(); ++at) {
            std::string damaged = whole;
            // Flips one bit. The right text remains an accepted outcome, since some bytes, such as
            // a time stamp, do not affect the content.
            damaged[at] ^= 0x04;
            writeFile(name, damaged);
            ASSERT_THAT(contentOf(name.c_str()), testing::AnyOf(text, "not open", testing::StartsWith("failed: ")))
                << name << " at " << at;
        }
    }
}

TEST_F(InputFiles, AChecksumCountsAlsoWhenReadingStopsEarly) {
    std::string packed = outputOf("gzip", someText(300'000));
    // A gzip file ends with a CRC of four bytes and a length of four, so this changes the last
    // byte of the CRC.
    packed[packed.size() - 5] ^= 1;
    writeFile("t.gz", packed);
    InputFile file("t.gz");
    EXPECT_EQ(take(file, 5), someText(5));
    EXPECT_FALSE(file.verifyRest());
    // The failure found by verifyRest() sticks: later reads report it too.
    EXPECT_EQ(take(file, 5), "failed: the compressed data is damaged (incorrect data check)");
}

// The writer sends three bytes and then holds the pipe open, far longer than the test takes.
TEST_F(InputFiles, APipeGivesWhatHasComeAndAStopEndsTheWaitForMore) {
    ASSERT_EQ(::mkfifo("pipe", 0600), 0);
    // Opening the pipe waits until the other side opens it, hence the background job. Its outputs
    // are redirected away from the shell's, and exec lets the saved process number belong to sleep
    // itself, which the kill at the end needs.
    outputOf("( { printf abc; exec sleep 60; } > pipe 2>/dev/null & echo $! > writer )");
    GlobalParameters run;
    InputFile file("pipe", &run);
    ASSERT_TRUE(file.isOpen());
    std::string bytes(10, '\0');
    // readSome() returns what has come, here three of ten bytes, while read() waits for the full
    // count.
    const auto first = file.readSome(bytes);
    EXPECT_EQ(first ? bytes.substr(0, *first) : first.reason().toStdString(), "abc");
    // Declared after run, so it is joined before run is destroyed.
    const std::jthread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        run.runState = RunState::Stop;
    });
    EXPECT_EQ(take(file, 10), "failed: the run was stopped");
    outputOf("kill $(cat writer)");
}

TEST_F(InputFiles, ZerosBehindAGzipMemberArePaddingAndAnythingElseIsDamage) {
    // Zeros may also stand between members. A wrong first or second magic byte is damage, but a
    // lone 1F could still begin a member and so counts as cut.
    const std::string member = outputOf("gzip", "text");
    const std::string zeros(9, '\0');
    const std::pair<std::string, std::string> cases[] = {
        {member + zeros, "text"},
        {member + zeros + member + zeros, "texttext"},
        {member + "rest", "failed: a later gzip member is damaged"},
        {member + zeros + "rest", "failed: a later gzip member is damaged"},
        {member + std::string(member).replace(0, 1, "\x1E"), "failed: a later gzip member is damaged"},
        {member + std::string(member).replace(1, 1, "\x8C"), "failed: a later gzip member is damaged"},
        {member + "\x1F", "failed: the gzip data is cut short"},
    };
    for (const auto& [bytes, content] : cases) {
        writeFile("t.gz", bytes);
        EXPECT_EQ(contentOf("t.gz"), content) << testing::PrintToString(bytes);
    }
    EXPECT_EQ(takeLog(), "");
}

}  // namespace
}  // namespace brisvane

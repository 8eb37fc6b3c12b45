/*
 * Checks the packed formats lzop, Unix compress and RAR: whole reads, seeks, headers that are
 * refused, and data that is cut or damaged. Inputs for the first two come from the command-line
 * tools and are then patched, while RAR archives are put together byte by byte by the helpers
 * here. These build blocks first, then entries, then an archive, and take the bytes for the CRC
 * separately from the data, so a test can plant a wrong checksum. What must come out differs by
 * format, since lzop and RAR carry checksums and compress has none.
 */
#include <zlib.h>

#include <memory>
#include <random>

#include "common/byte_order.h"
#include "io/input_file.h"
#include "support/scratch_test.h"
#include "support/shell.h"

namespace brisvane {
namespace {

// A failure comes back as text, so one comparison covers both bytes and errors. Fewer bytes than
// count mean that the input ended.
std::string take(InputFile& file, std::size_t count) {
    std::string bytes(count, '\0');
    const auto got = file.read(bytes);
    return got ? bytes.substr(0, *got) : "failed: " + got.reason().toStdString();
}

// The RAR tests raise the limit because the first entry has 20 MiB; a read that stops earlier
// would not reach the CRC check at its end.
std::string contentOf(const QString& name, std::size_t limit = 1 << 20) {
    InputFile file(name);
    return file.isOpen() ? take(file, limit) : "not open";
}

// Words with stretches of noise between them: lzop stores the noisy blocks, and compress clears its table when its
// codes stop paying.
constexpr const char* kMixedData = R"(
import random, sys
random.seed(7)
words = [bytes(random.choice(b'abcdefghij') for _ in range(random.randint(2, 9))) for _ in range(3000)]
parts = []
for i in range(12):
    parts.append(b' '.join(random.choice(words) for _ in range(30000)))
    parts.append(random.randbytes(random.choice((1000, 70000, 300000))))
sys.stdout.buffer.write(b''.join(parts))
)";

void checkReadsAndSeeks(const QString& name, const std::string& data) {
    SCOPED_TRACE(name.toStdString());
    InputFile file(name);
    ASSERT_TRUE(file.isOpen());
    // Comparing inside ASSERT_TRUE keeps megabytes of binary data out of a failure message.
    ASSERT_TRUE(take(file, data.size() + 1) == data);
    EXPECT_EQ(take(file, 1), "");
    EXPECT_EQ(file.progress(), 1);
    const auto size = static_cast<std::int64_t>(data.size());
    // The positions lie on a multiple of 262144, one byte before another, close to both ends and
    // in between, and they go backwards as well as forwards. Reading 300'000 bytes from one of
    // them crosses at least one such multiple, except close to the end.
    for (const std::int64_t position : {std::int64_t{262144}, std::int64_t{10}, 3 * std::int64_t{262144} - 1, size - 5,
                                        std::int64_t{0}, size / 2, std::int64_t{1'000'001}}) {
        ASSERT_TRUE(file.seek(position));
        ASSERT_EQ(take(file, 300'000), data.substr(position, 300'000)) << position;
    }
    ASSERT_TRUE(file.seek(std::int64_t{1} << 40));
    EXPECT_EQ(take(file, 1), "");
}

// The same in RAR 5, with one entry: numbers in 7-bit groups, and a CRC-32 before each header.
std::string rar5Number(std::uint64_t value) {
    // Low groups come first, and the high bit says that more follow: 300 gives AC 02. Zero still
    // takes one byte.
    std::string bytes;
    for (; value >= 0x80; value >>= 7) bytes += static_cast<char>((value & 0x7F) | 0x80);
    return bytes + static_cast<char>(value);
}

// The length counts the header without itself, but the CRC covers the length as well.
std::string rar5Block(const std::string& header) {
    const std::string sized = rar5Number(header.size()) + header;
    std::string block(4, '\0');
    storeLittle(&block[0], static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(sized.data()),
                                                            static_cast<uInt>(sized.size()))));
    return block + sized;
}

// Makes a valid archive when crcOf equals data, and one with a wrong checksum otherwise.
std::string storedRar5Archive(const std::string& name, const std::string& data, std::string_view crcOf) {
    std::string crc(4, '\0');
    storeLittle(&crc[0], static_cast<std::uint32_t>(
                             crc32(0, reinterpret_cast<const Bytef*>(crcOf.data()), static_cast<uInt>(crcOf.size()))));
    constexpr int kFile = 2, kHasData = 0x02, kHasCrc = 0x04, kStored = 0, kUnix = 1;
    // The order of the fields is fixed by the format. The flag for data announces the first size,
    // the flag for a CRC the four bytes behind the mode. Both sizes are equal because the data is
    // stored.
    const std::string file = rar5Number(kFile) + rar5Number(kHasData) + rar5Number(data.size()) + rar5Number(kHasCrc) +
                             rar5Number(data.size()) + rar5Number(0644) + crc + rar5Number(kStored) +
                             rar5Number(kUnix) + rar5Number(name.size()) + name;
    const std::string main = rar5Number(1) + rar5Number(0) + rar5Number(0);
    const std::string end = rar5Number(5) + rar5Number(0) + rar5Number(0);
    // The data follows its header block and is not covered by that block's CRC. The s suffix keeps
    // the zero that ends the signature.
    return "Rar!\x1A\x07\x01\0"s + rar5Block(main) + rar5Block(file) + data + rar5Block(end);
}

// Adds a shared RAR archive to the scratch directory. Its writer is defined further down, behind
// the helpers that build the blocks.
class PackedInputs : public ScratchTest {
protected:
    // a.rar holds dir/big.bin, of 20 MiB, and then small.
    static std::string writeRarArchive();
};

TEST_F(PackedInputs, FilesOfLzopAndCompressReadBackAlsoAfterSeeks) {
    writeFile("data", outputOf("python3", kMixedData));
    // Covers lzop with its default checksum, with CRC-32 and with none, and compress with code
    // widths limited to 10, 12 and 13 bits as well as its default. The copies in cluster are read
    // through HDFS names.
    outputOf(
        "lzop -c data >data.lzo; lzop -9 --crc32 -c data >crc.LZO; lzop -F -c data >bare.lzo; cp data.lzo cluster;"
        "compress -c data >data.Z; compress -b10 -c data >ten.z; compress -b12 -c data >twelve.Z;"
        "compress -b13 -c data >thirteen.Z; cp data.Z cluster");
    const std::string data = readFile("data");
    for (const QString name : {"data.lzo", "crc.LZO", "bare.lzo", "hdfs:/data.lzo", "data.Z", "ten.z", "twelve.Z",
                               "thirteen.Z", "hdfs:/data.Z"}) {
        checkReadsAndSeeks(name, data);
    }
    EXPECT_EQ(takeLog(), "");
}

// lzop

std::string lzopOf(const std::string& data) { return outputOf("lzop -c", data); }

TEST_F(PackedInputs, LzopHeadersThatAreNotTakenDoNotOpen) {
    const std::string good = lzopOf("text");
    // Overwrites bytes in place, so the length and the later offsets stay the same. The nine bytes
    // of the magic come first, and the flags fill bytes 17 to 20 with the highest byte first, so
    // byte 20 holds the lowest flags and byte 19 the next.
    const auto patched = [&](std::size_t at, std::string_view bytes) {
        return std::string(good).replace(at, bytes.size(), bytes);
    };
    const std::pair<const char*, std::string> cases[] = {
        {"magic", patched(1, "X")},
        {"version", patched(9, "\x09\x30")},
        {"needed version", patched(13, "\x10\x20")},
        {"method", patched(15, "\x04")},
        {"level 10", patched(16, "\x0A")},
        {"checksum of packed data", patched(20, "\x0B")},
        {"crc of packed data", patched(19, "\x02")},
        {"filter", patched(19, "\x08")},
        {"cut header", good.substr(0, 30)},
    };
    for (const auto& [what, bytes] : cases) {
        writeFile("t.lzo", bytes);
        EXPECT_EQ(contentOf("t.lzo"), "not open") << what;
    }
    writeFile("t.lzo", good);
    EXPECT_EQ(contentOf("t.lzo"), "text");
    EXPECT_EQ(takeLog(), "");
}

TEST_F(PackedInputs, AnLzopFileCutAnywhereFails) {
    // Three blocks, the last one stored.
    const std::string data =
        std::string(300'000, 'a') +
        outputOf("python3", "import random, sys; random.seed(7); sys.stdout.buffer.write(random.randbytes(30000))");
    const std::string whole = lzopOf(data);
    // Starts behind the header, so the file opens and the error comes from reading. Single steps
    // up to 200 cover the first block's fields; larger ones keep the test short.
    for (std::size_t size = 50; size < whole.size(); size += size < 200 ? 1 : 997) {
        writeFile("cut.lzo", whole.substr(0, size));
        ASSERT_THAT(contentOf("cut.lzo"), testing::StartsWith("failed: the lzop data is cut short")) << size;
    }
    // Removes just the end mark of four bytes. All the data is there, yet its end is not
    // confirmed, so reading to the end must fail.
    writeFile("cut.lzo", whole.substr(0, whole.size() - 4));
    EXPECT_EQ(contentOf("cut.lzo"), "failed: the lzop data is cut short");
    InputFile file("cut.lzo");
    // A short read succeeds because it does not come to the cut; verifyRest() goes on to the end
    // and finds it.
    EXPECT_EQ(take(file, 10), data.substr(0, 10));
    EXPECT_FALSE(file.verifyRest());
}

TEST_F(PackedInputs, DamageInLzopDataNeverGivesOtherBytesQuietly) {
    // Hex digits use 16 of the 256 byte values, so lzop can pack them and the damage hits
    // compressed data too.
    const std::string text = outputOf("python3", "import random; random.seed(3); print(random.randbytes(900).hex())");
    const std::string whole = lzopOf(text);
    for (std::size_t at = 0; at < whole.size(); ++at) {
        std::string damaged = whole;
        damaged[at] ^= 0x10;
        writeFile("t.lzo", damaged);
        ASSERT_THAT(contentOf("t.lzo"), testing::AnyOf(text, "not open", testing::StartsWith("failed: "))) << at;
    }
}

// Unix compress

TEST_F(PackedInputs, CompressHeadersThatAreNotTakenDoNotOpen) {
    // The low five bits of the third byte give the largest code width and 0x80 marks block mode.
    // 70 sets unknown bits, 91 asks for 17 bits and 88 for 8. The last two have the magic of gzip
    // and no third byte.
    for (const std::string header : {"\x1F\x9D\x70", "\x1F\x9D\x91", "\x1F\x9D\x88", "\x1F\x8B\x90", "\x1F\x9D"}) {
        writeFile("t.Z", header);
        EXPECT_EQ(contentOf("t.Z"), "not open");
        EXPECT_EQ(takeLog(), "1 Cannot open file 't.Z' for read.|");
    }
    EXPECT_EQ(contentOf("absent.Z"), "not open");
    EXPECT_EQ(takeLog(), "1 Cannot open file 'absent.Z' for read.|");
}

TEST_F(PackedInputs, CompressDataIsCheckedCodeByCode) {
    // Codes are packed from the lowest bit up. 2C 01 gives 0x12C = 300, too large for a first
    // code. 61 58 02 gives 97 and then 300, while the next free code is 257, as 256 clears the
    // table. The -f option makes compress write its output even when that is longer than the
    // input.
    const std::pair<std::string, std::string> cases[] = {
        {"\x1F\x9D\x90", ""},
        {outputOf("compress -cf", "ab"), "ab"},
        // A first code that is not a byte; then a code beyond the next free one (9-bit codes: 'a', 300).
        {"\x1F\x9D\x90\x2C\x01", "failed: the compressed data is damaged"},
        {"\x1F\x9D\x90\x61\x58\x02", "failed: the compressed data is damaged"},
    };
    for (const auto& [bytes, content] : cases) {
        writeFile("t.Z", bytes);
        EXPECT_EQ(contentOf("t.Z"), content);
    }
}

TEST_F(PackedInputs, DamageInCompressDataNeverCrashes) {
    writeFile("data", outputOf("python3", kMixedData).substr(0, 400'000));
    const std::string whole = outputOf("compress -b12 -c data");
    // Begins behind the three header bytes, so the file must open. Without a checksum in the
    // format, changed data may decode to other bytes, and the content is therefore not compared.
    for (std::size_t at = 3; at < whole.size(); at += 331) {
        std::string damaged = whole;
        damaged[at] = static_cast<char>(~damaged[at]);
        writeFile("t.Z", damaged);
        ASSERT_NE(contentOf("t.Z"), "not open") << at;
    }
}

// RAR

// A RAR 4 archive whose entries are stored: the kind that libarchive reads and that a test can make. It is made
// here and not by a script, because a process started under ThreadSanitizer leaves it confused about later locks.
std::string rarBlock(std::uint8_t kind, std::uint16_t flags, std::string_view body) {
    // Holds the kind at 0, the flags at 1 and the size at 3; the CRC is put in front afterwards.
    std::string head(5, '\0');
    head[0] = static_cast<char>(kind);
    storeLittle(&head[1], flags);
    // The 7 counts the two CRC bytes and these five, so the size spans the whole block but no data
    // behind it.
    storeLittle(&head[3], static_cast<std::uint16_t>(7 + body.size()));
    head += body;
    std::string block(2, '\0');
    // A RAR 4 header keeps just the low 16 bits of the CRC-32.
    storeLittle(&block[0], static_cast<std::uint16_t>(
                               crc32(0, reinterpret_cast<const Bytef*>(head.data()), static_cast<uInt>(head.size()))));
    return block + head;
}

// Lays out the 25 fixed bytes of a file header, followed by the name. The CRC is taken over crcOf,
// which differs from data when a test wants a damaged entry.
std::string storedRarEntry(std::string_view name, std::string_view data, std::string_view crcOf) {
    std::string body(25, '\0');
    const auto size = static_cast<std::uint32_t>(data.size());
    // Packed and unpacked size are the same for stored data.
    storeLittle(&body[0], size);
    storeLittle(&body[4], size);
    body[8] = 3;  // made on Unix
    const auto crc = crc32(0, reinterpret_cast<const Bytef*>(crcOf.data()), static_cast<uInt>(crcOf.size()));
    storeLittle(&body[9], static_cast<std::uint32_t>(crc));
    storeLittle(&body[13], std::uint32_t{0x21} << 16);  // 1980-01-01
    body[17] = 29;
    body[18] = 0x30;  // stored
    storeLittle(&body[19], static_cast<std::uint16_t>(name.size()));
    storeLittle(&body[21], std::uint32_t{0100644} << 16);
    constexpr std::uint16_t kHasDataSize = 0x8000;
    // The data comes after the block and is left out of its size. The packed size in the header
    // tells a reader where the next block begins.
    return rarBlock(0x74, kHasDataSize, std::string(body) + std::string(name)) + std::string(data);
}

// Encloses the entries between the signature with the main header and the end block, in the order
// given. That order matters, as the reader takes the first entry.
std::string storedRarArchive(const std::vector<std::string>& entries) {
    std::string archive = "Rar!\x1A\x07\0"s + rarBlock(0x73, 0, std::string(6, '\0'));
    for (const std::string& entry : entries) archive += entry;
    return archive + rarBlock(0x7B, 0x4000, "");
}

// The fixed seed gives the same noise in each test. The returned bytes are what the first entry
// must read back as.
std::string PackedInputs::writeRarArchive() {
    std::minstd_rand random(5);
    std::string big(20 << 20, '\0');
    for (char& byte : big) byte = static_cast<char>(random());
    writeFile("a.rar",
              storedRarArchive({storedRarEntry("dir/big.bin", big, big), storedRarEntry("small", "second", "second")}));
    return big;
}

TEST_F(PackedInputs, TheFirstRarEntryReadsWholeThroughTheRing) {
    const std::string big = writeRarArchive();
    InputFile file("a.rar");
    ASSERT_TRUE(file.isOpen());
    // The size is that of the archive on disk, not of the entry.
    EXPECT_EQ(file.size(), std::ssize(readFile("a.rar")));
    // Asks for 30 MiB of an entry that has 20, so the read runs to the end, where the CRC is
    // checked.
    ASSERT_TRUE(take(file, 30 << 20) == big);
    EXPECT_EQ(take(file, 1), "");
    EXPECT_EQ(file.progress(), 1);
    // The step back to 5 needs data that was passed long ago.
    for (const std::int64_t position : {10'000'000, 5, 15'000'000}) {
        ASSERT_TRUE(file.seek(position));
        ASSERT_TRUE(take(file, 100'000) == big.substr(position, 100'000)) << position;
    }
    EXPECT_EQ(takeLog(), "");
}

TEST_F(PackedInputs, ClosingARarEntryEarlyStopsTheExtraction) {
    const std::string big = writeRarArchive();
    // Closes before any byte is read, after a few, and in the middle of the entry. The test ends
    // only if closing does not wait for an extraction that nobody reads.
    for (const std::size_t count : {0, 10, 6 << 20}) {
        auto file = std::make_unique<InputFile>("a.rar");
        EXPECT_TRUE(take(*file, count) == big.substr(0, count));
        file.reset();
    }
}

TEST_F(PackedInputs, ARarNameWithAnEntryOpensOnlyThatFirstEntry) {
    writeRarArchive();
    EXPECT_EQ(contentOf("a.rar@dir/big.bin", 30 << 20).size(), 20 << 20);
    // small exists but is not the first entry, BIG.bin differs in case, and an empty entry name
    // matches nothing. None of these is logged.
    for (const QString name : {"a.rar@small", "a.rar@dir/BIG.bin", "a.rar@", "absent.rar", "absent.rar@small"}) {
        EXPECT_EQ(contentOf(name), "not open") << name.toStdString();
    }
    writeFile("text.rar", "no archive");
    EXPECT_EQ(contentOf("text.rar"), "not open");
    EXPECT_EQ(takeLog(), "");
}

TEST_F(PackedInputs, AStoredRarEntryIsCheckedAgainstItsCrc) {
    constexpr const char* kFails = "failed: the RAR entry is damaged, fails its CRC check or is encrypted";
    // The stored bytes are text but the CRC is that of test, so only the checksum can reveal the
    // difference.
    writeFile("a.rar", storedRarArchive({storedRarEntry("a", "text", "test")}));
    EXPECT_EQ(contentOf("a.rar"), kFails);
    writeFile("5.rar", storedRar5Archive("a", "text", "test"));
    EXPECT_EQ(contentOf("5.rar"), kFails);
    writeFile("5.rar", storedRar5Archive("a", "text", "text"));
    EXPECT_EQ(contentOf("5.rar@a"), "text");
    // The bad CRC belongs to the second entry, which is not read, so the first one still succeeds.
    writeFile("a.rar", storedRarArchive({storedRarEntry("a", "text", "text"), storedRarEntry("b", "text", "test")}));
    EXPECT_EQ(contentOf("a.rar"), "text");
}

TEST_F(PackedInputs, ARarArchiveCutShortFails) {
    writeRarArchive();
    const std::string whole = readFile("a.rar");
    // The signature and main header take 7 + 13 = 20 bytes, and the first file header 7 + 25 + 11
    // = 43 more. So 30 cuts inside that header, 70 leaves seven bytes of data, and the others cut
    // further into the data.
    for (const std::size_t size : {std::size_t{30}, std::size_t{70}, std::size_t{1000}, std::size_t{12 << 20}}) {
        writeFile("cut.rar", whole.substr(0, size));
        ASSERT_THAT(contentOf("cut.rar", 30 << 20), testing::AnyOf("not open", testing::StartsWith("failed: ")))
            << size;
    }
}

TEST_F(PackedInputs, WithoutTheUnrarModuleEveryAttemptSaysSo) {
    writeRarArchive();
    writeFile("flow.xml", "<flow><ReadXBF idx='1' fileName='a.rar'/><ReadXBF idx='2' fileName='a.rar'/></flow>");
    // The program is copied with two of its libraries but without the RAR module into a directory
    // of its own, so loading the module fails although the archive is good.
    const auto run = runShell(
        "bin=$(dirname \"$(command -v brisvane-run)\"); mkdir alone;"
        "cp \"$bin\"/{brisvane-run,BrisvaneWriteReport.so,libBrisvaneConsoleCore.so} alone; alone/brisvane-run "
        "flow.xml");
    EXPECT_EQ(run.status, 1);
    EXPECT_THAT(run.err, HasSubstr("ERROR: unable to load unrar.dll"));
}

}  // namespace
}  // namespace brisvane

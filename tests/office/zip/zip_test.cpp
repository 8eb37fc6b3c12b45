/*
 * Checks copying, adding and reading of ZIP entries, with Python's zipfile as the independent
 * judge of the packages. A copying test makes in.zip with a script, steps through it with
 * ZipReader, hands each entry to a ZipWriter, closes that and has another script describe the
 * result. Other tests meet a damaged input, a full disk or a stop request and check that the
 * failure is reported. A package has to be closed before it is read back.
 */
#include <gmock/gmock.h>

#include "office/zip/zip_copy.h"
#include "support/full_disk.h"
#include "support/scratch_test.h"
#include "support/shell.h"
#include "support/xlsx_support.h"

namespace brisvane {
namespace {

// Entries of every kind that a package may hold, each with a date and attributes.
constexpr char kMakePackage[] = R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as package:
    def put(name, data, method, attributes):
        entry = zipfile.ZipInfo(name, (2001, 2, 3, 4, 5, 6))
        entry.external_attr = attributes
        package.writestr(entry, data, method)
    put("empty", b"", zipfile.ZIP_DEFLATED, 0o100644 << 16)
    put("stored.xml", b"<a>stored</a>", zipfile.ZIP_STORED, 0o100600 << 16)
    put("folder/", b"", zipfile.ZIP_STORED, (0o40755 << 16) | 0x10)
    put("large.bin", bytes((i * 7919 >> 8) % 251 for i in range(3 << 20)), zipfile.ZIP_DEFLATED, 0)
)";

constexpr char kDescribe[] = R"(
import sys, zipfile, hashlib
with zipfile.ZipFile(sys.argv[1]) as package:
    for entry in package.infolist():
        print(entry.filename, entry.date_time, entry.compress_type, oct(entry.external_attr),
              hashlib.sha1(package.read(entry)).hexdigest()[:12])
)";

class ZipPackages : public ScratchTest {};

TEST_F(ZipPackages, ACopyKeepsNamesDatesAttributesAndContent) {
    outputOf("/usr/bin/python3 - in.zip", kMakePackage);
    auto input = ZipReader::open("in.zip");
    ASSERT_TRUE(input);
    {
        const auto output = ZipWriter::create("out.zip", "out.zip");
        ASSERT_TRUE(output);
        // The loop ends both at a failure and after the last entry, so an early end is caught by
        // the comparison of the two descriptions below.
        for (auto entry = input->goToFirstEntry(); entry && *entry; entry = input->goToNextEntry()) {
            EXPECT_EQ(copyZipEntry(*output, *input), CopyResult::Copied) << input->entry().name;
        }
        EXPECT_EQ(output->close(), Status::Ok);
    }
    const std::string before = outputOf("/usr/bin/python3 - in.zip", kDescribe);
    const std::string after = outputOf("/usr/bin/python3 - out.zip", kDescribe);
    // Every entry is deflated now; all else is the same.
    std::string expected = before;
    // Compression method 0 is stored and 8 deflated. The pattern starts at the bracket that closes
    // the date and ends at the octal attributes, so no other 0 is hit. A replaced line no longer
    // matches, so the search moves on.
    for (std::size_t at = 0; (at = expected.find(") 0 0o", at)) != std::string::npos;) expected.replace(at, 4, ") 8 ");
    EXPECT_EQ(after, expected);
    // Two empty descriptions would be equal as well, so one known line is looked for.
    EXPECT_THAT(after, HasSubstr("large.bin (2001, 2, 3, 4, 5, 6) 8"));

    const auto content = readZipEntry(*input, "stored.xml");
    ASSERT_TRUE(content && *content);
    EXPECT_EQ(**content, "<a>stored</a>");
    // The lookup heeds case, so this name is not found. That is a valid result with nothing in it,
    // unlike a failed read, which gives no result.
    const auto missing = readZipEntry(*input, "Stored.xml");
    EXPECT_TRUE(missing && !*missing);
}

// Other programs find an entry whose name is not ASCII only where its flag says that the name is UTF-8.
TEST_F(ZipPackages, NamesMarkedAsUtf8StaySo) {
    outputOf(
        "/usr/bin/python3 -c \"import zipfile; z = zipfile.ZipFile('in.zip', 'w'); "
        "z.writestr('word/media/bild\u00e4.png', b'png'); z.writestr('plain.xml', b'<a/>'); z.close()\"");
    auto input = ZipReader::open("in.zip");
    ASSERT_TRUE(input);
    {
        const auto output = ZipWriter::create("out.zip", "out.zip");
        ASSERT_TRUE(output);
        for (auto entry = input->goToFirstEntry(); entry && *entry; entry = input->goToNextEntry())
            EXPECT_EQ(copyZipEntry(*output, *input), CopyResult::Copied) << input->entry().name;
        EXPECT_EQ(output->addEntry("neu/gr\xC3\xBC\xC3\x9F.xml", kNewEntryInfo, "<b/>"), Status::Ok);
        EXPECT_EQ(output->addEntry("new.xml", kNewEntryInfo, "<c/>"), Status::Ok);
        EXPECT_EQ(output->close(), Status::Ok);
    }
    // Bit 0x800 of the flags, printed as 2048, marks a name as UTF-8. Copied and added entries
    // both have it just where the name is not ASCII.
    EXPECT_EQ(outputOf("/usr/bin/python3 -c \"import zipfile\nfor e in zipfile.ZipFile('out.zip').infolist(): "
                       "print(e.filename, e.flag_bits & 0x800)\""),
              "word/media/bild\xC3\xA4.png 2048\nplain.xml 0\nneu/gr\xC3\xBC\xC3\x9F.xml 2048\nnew.xml 0\n");
}

TEST_F(ZipPackages, ADamagedEntryIsNeverCopiedWhole) {
    outputOf("/usr/bin/python3 - in.zip", kMakePackage);
    // A changed byte in the deflated data of the large entry.
    outputOf(
        "/usr/bin/python3 -c \"import sys; d = bytearray(open('in.zip','rb').read()); "
        "i = d.index(b'large.bin') + 2000; d[i] ^= 0x55; open('in.zip','wb').write(d)\"");
    auto input = ZipReader::open("in.zip");
    ASSERT_TRUE(input);
    const auto output = ZipWriter::create("out.zip", "out.zip");
    ASSERT_TRUE(input->goToEntry("large.bin", Qt::CaseSensitive));
    EXPECT_EQ(copyZipEntry(*output, *input), CopyResult::ReadFailed);
    EXPECT_FALSE(readZipEntry(*input, "large.bin"));
}

TEST_F(ZipPackages, AFullDiskIsAskedAboutAndTheRetryLosesNothing) {
    std::string content;
    // The product wraps at 32 bits, so the numbers jump about: 0;427799;901187; and so on. Such
    // text stays large when deflated, which is needed for the limits below to be reached several
    // times.
    for (int i = 0; i < 200000; ++i) content += std::to_string(i * 2654435761U % 1000003) + ';';
    rlim_t room = 100;
    int questions = 0;
    {
        FullDisk disk(room);
        // Each question raises the limit by 50000 bytes, from 100 to 50100 and then 100100, and
        // true asks for another try. The handler refers to locals, so it has to be replaced once
        // this block ends.
        onFullDisk = [&] {
            ++questions;
            disk.allow(room += 50000);
            return true;
        };
        const auto output = ZipWriter::create("out.zip", "out.zip");
        ASSERT_TRUE(output);
        EXPECT_EQ(output->addEntry("a.txt", kNewEntryInfo, content), Status::Ok);
        EXPECT_EQ(output->close(), Status::Ok);
        EXPECT_FALSE(output->userGaveUp());
    }
    EXPECT_GT(questions, 2);
    EXPECT_EQ(outputOf("/usr/bin/python3 -c \"import zipfile; print(len(zipfile.ZipFile('out.zip').read('a.txt')))\""),
              std::to_string(content.size()) + "\n");

    onFullDisk = [] { return false; };
    {
        const FullDisk disk(1000);
        const auto output = ZipWriter::create("full.zip", "full.zip");
        ASSERT_TRUE(output);
        // Either call may be the one that meets the limit, so the failure of one is enough;
        // close() is called just after a successful addEntry().
        const bool written = !failed(output->addEntry("a.txt", kNewEntryInfo, content)) && !failed(output->close());
        EXPECT_FALSE(written);
        EXPECT_TRUE(output->userGaveUp());
    }
}

// A write of many pieces asks after each of them, and the same bytes make the same entry whether it is asked or not.
TEST_F(ZipPackages, AStopEndsALongWriteAfterOnePiece) {
    std::string content;
    for (int i = 0; i < 1000000; ++i) content += std::to_string(i * 2654435761U % 1000003) + ';';
    for (const int stopAfter : {1, 1000}) {
        const auto output = ZipWriter::create("out.zip", "out.zip");
        ASSERT_TRUE(output);
        int asked = 0;
        output->stopWhen([&] { return ++asked == stopAfter; });
        const bool written = !failed(output->addEntry("a.txt", kNewEntryInfo, content)) && !failed(output->close());
        EXPECT_EQ(written, stopAfter > 1);
        // One question follows each piece of 1 MiB and one the rest: content of 6.5 MiB shifts to
        // 6 and gives 7. The stop at 1000 is not reached, so that entry is completed; with a stop
        // at 1 no second question is asked.
        EXPECT_EQ(asked, stopAfter > 1 ? static_cast<int>(content.size() >> 20) + 1 : 1);
    }
    EXPECT_EQ(outputOf("/usr/bin/python3 -c \"import zipfile; print(len(zipfile.ZipFile('out.zip').read('a.txt')))\""),
              std::to_string(content.size()) + "\n");
}

}  // namespace
}  // namespace brisvane

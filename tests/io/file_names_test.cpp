/*
 * Checks how names are taken apart and built: where a suffix or extension goes, how a value
 * becomes part of a name, and what the options behind an HDFS name mean. A bar starts options only
 * in names with the hdfs: prefix, in either case.
 */
#include "io/file_names.h"

#include "io/writable_file.h"
#include "support/scratch_test.h"

namespace brisvane {
namespace {

TEST(FileNames, SuffixesGoBeforeHdfsOptions) {
    EXPECT_EQ(insertBeforeHdfsOptions("HDFS:/d/f.parquet|3|128", "_TMP"), "HDFS:/d/f.parquet_TMP|3|128");
    EXPECT_EQ(insertBeforeHdfsOptions("hdfs:/d/f", "_TMP"), "hdfs:/d/f_TMP");
    EXPECT_EQ(insertBeforeHdfsOptions("/d/a|b", "_TMP"), "/d/a|b_TMP");
}

TEST(FileNames, TheExtensionBelongsToTheLastComponent) {
    // The caret marks the expected position and is removed before the call; without an extension
    // that is the end of the path, before HDFS options.
    for (const QString marked : {"a.b^.c", "a.b/c^", "a.b\\c^", "a^", "hdfs:/a^.b|1.5", "hdfs:/a^|1.5"}) {
        EXPECT_EQ(extensionStart(QString(marked).remove('^')), marked.indexOf('^')) << marked.toStdString();
    }
}

// The percent sign is escaped too, so a literal %2F stays distinct from an escaped slash.
TEST(FileNames, AValueStaysOnePieceOfAName) {
    const std::pair<QString, QString> cases[] = {
        {"São Paulo 😀.x", "São Paulo 😀.x"},
        {"../a\\b|c", "..%2Fa%5Cb%7Cc"},
        {"%2F", "%252F"},
        {"..", "%2E%2E"},
        {QString::fromStdString("\0\n\x7F"s), "%00%0A%7F"},
        {QChar(0xDCAF), "%ED%B2%AF"},
        {"", ""},
    };
    for (const auto& [value, piece] : cases) EXPECT_EQ(encodeFileNamePiece(value), piece);
}

TEST(FileNames, HdfsOptionsAreReplicationAndBlockSize) {
    // Block sizes count in MiB, at least one. Replication keeps 16 bits: 70000 - 65536 = 4464.
    const std::tuple<QString, int, std::int64_t> cases[] = {
        {"hdfs:/f", 1, 64 << 20},
        {"hdfs:/f|3.9|128", 3, 128 << 20},
        {"hdfs:/f||0", 1, 1 << 20},
        {"hdfs:/f|70000", 4464, 64 << 20},
        {"hdfs:/f|1e99|4096", 1, std::int64_t{1} << 32},
    };
    for (const auto& [name, replication, blockSize] : cases) {
        EXPECT_EQ(HdfsWriteOptions::of(name).replication, replication) << name.toStdString();
        EXPECT_EQ(HdfsWriteOptions::of(name).blockSize, blockSize) << name.toStdString();
    }
}

}  // namespace
}  // namespace brisvane

/*
 * Writes through local and HDFS names and checks what ends up on disk, with the HDFS root mapped
 * to the cluster directory. It covers direct writing, disks that fill up, and pending files, which
 * are written under a temporary name and moved into place by a commit. A failure must leave the
 * old file as it was. Log texts are compared as well, because takeLog() returns what has been
 * logged since its last call.
 */
#include "io/file_system.h"
#include "io/pending_file.h"
#include "io/readable_file.h"
#include "io/writable_file.h"
#include "support/full_disk.h"
#include "support/scratch_test.h"

namespace brisvane {
namespace {

// The same file, by its local and its HDFS name.
const QStringList kBothNames = {"cluster/f", "HDFS:/f|3|128"};

using OutputFiles = ScratchTest;

TEST_F(OutputFiles, LocalFilesAreReplacedPatchedAndAppendedTo) {
    writeFile("f", "something older and longer");
    auto file = openWritableFile("f", WriteMode::Replace);
    EXPECT_EQ(file->write("abcd"), Status::Ok);
    EXPECT_EQ(file->seek(1), Status::Ok);
    // close() first writes the bytes it is given, at the current position: X replaces b, which
    // gives aXcd before the append.
    EXPECT_EQ(file->close("X"), Status::Ok);
    EXPECT_FALSE(file->isOpen());
    // Closing a closed file with nothing to write is harmless.
    EXPECT_EQ(file->close({}), Status::Ok);
    EXPECT_EQ(openWritableFile("f", WriteMode::Append)->close("e"), Status::Ok);
    EXPECT_EQ(readFile("f"), "aXcde");
    // A missing local directory is not created, unlike the directory new of the HDFS file in the
    // next test.
    EXPECT_FALSE(openWritableFile("absent/f", WriteMode::Replace));
    EXPECT_EQ(takeLog(), "");
}

TEST_F(OutputFiles, HdfsFilesAreWrittenInSequenceOnly) {
    auto file = openWritableFile("hdfs:/new/f|2", WriteMode::Replace);
    EXPECT_EQ(file->write("ab"), Status::Ok);
    // The refused seek does not spoil the file: c still lands behind ab.
    EXPECT_EQ(file->seek(0), Status::Failed);
    EXPECT_EQ(file->close("c"), Status::Ok);
    EXPECT_EQ(readFile("cluster/new/f"), "abc");
    EXPECT_FALSE(openWritableFile("hdfs:/new/f", WriteMode::Append));
    EXPECT_EQ(takeLog(), "1 Open File for append in HDFS failed (not implemented yet).\n|");
}

TEST_F(OutputFiles, NoHdfsPathLeavesTheRoot) {
    writeFile("secret", "x");
    // One link leads to the directory above the root and the other to a target that does not exist
    // yet. Opening the latter for writing would create made outside the root.
    std::filesystem::create_directory_symlink("..", "cluster/up");
    std::filesystem::create_symlink("../made", "cluster/dangling");
    for (const QString name : {"hdfs:/../secret", "hdfs:/a/../../secret", "hdfs:/up/secret", "hdfs:/dangling"}) {
        EXPECT_EQ(ReadableFileHandle().open(name, ReadableFileHandle::Access::Random), Status::Failed);
        EXPECT_FALSE(openWritableFile(name, WriteMode::Replace)) << name.toStdString();
        // The result does not matter here, because the check below proves that secret is still
        // there.
        static_cast<void>(removeFile(name));
    }
    EXPECT_THAT(filesIn(), ElementsAre("secret"));
    EXPECT_EQ(readFile("secret"), "x");
}

TEST_F(OutputFiles, WithoutARootHdfsSaysWhatIsMissing) {
    const ScopedVariable root("BRISVANE_HDFS_ROOT", std::nullopt);
    EXPECT_FALSE(fileExists("hdfs:/"));
    EXPECT_THAT(takeLog(), HasSubstr("BRISVANE_HDFS_ROOT"));
}

TEST_F(OutputFiles, AFullDiskFailsTheWriteOrTheClose) {
    for (const QString& name : kBothNames) {
        std::vector<Status> outcomes;
        {
            // Room for four bytes, one less than each attempt writes. The limit ends with this
            // block, before the outcomes are checked.
            const FullDisk disk(4);
            outcomes = {openWritableFile(name, WriteMode::Replace)->write("12345"),
                        openWritableFile(name, WriteMode::Replace)->writeOrAsk("12345", name),
                        openWritableFile(name, WriteMode::Replace)->close("12345")};
        }
        EXPECT_THAT(outcomes, testing::Each(Status::Failed));
    }
}

TEST_F(OutputFiles, ARetryWritesNoByteTwice) {
    for (const QString& name : kBothNames) {
        rlim_t room = 0;
        std::vector<Status> outcomes;
        {
            FullDisk disk(room);
            // Each question is answered with three more bytes of room and a yes. The 11 bytes
            // therefore need four questions: 3, 6, 9, 12. A retry has to continue behind the part
            // already written, or bytes would appear twice.
            onFullDisk = [&] {
                disk.allow(room += 3);
                return true;
            };
            const auto file = openWritableFile(name, WriteMode::Replace);
            outcomes = {file->writeOrAsk("abcdefg", name), file->writeOrAsk("hijk", name), file->close({})};
        }
        EXPECT_THAT(outcomes, testing::Each(Status::Ok));
        EXPECT_EQ(room, 12U);
        EXPECT_EQ(readFile("cluster/f"), "abcdefghijk");
    }
}

TEST_F(OutputFiles, APendingFileReplacesTheOldOneOnlyInARunThatIsWell) {
    for (const QString& name : kBothNames) {
        for (const RunState state : {RunState::Running, RunState::Stop}) {
            writeFile("cluster/f", "old");
            GlobalParameters parameters;
            parameters.runState = state;
            {
                PendingFile pending(parameters, name);
                ASSERT_EQ(openWritableFile(pending.temporaryName(), WriteMode::Replace)->close("new"), Status::Ok);
                // Until the commit both files exist side by side, so the old one stays usable.
                EXPECT_THAT(filesIn("cluster"), ElementsAre("f", "f_TMP"));
                EXPECT_EQ(pending.commit(0), okIf(state == RunState::Running));
            }
            // Checked after pending is gone: a successful commit has moved the temporary file, and
            // otherwise it has been deleted.
            EXPECT_THAT(filesIn("cluster"), ElementsAre("f"));
            EXPECT_EQ(readFile("cluster/f"), state == RunState::Running ? "new" : "old");
        }
    }
}

TEST_F(OutputFiles, AFailedMoveIsRetriedAndLeavesTheOldFile) {
    writeFile("f", "old");
    // There is no f_TMP to move, so the attempt fails and is logged once.
    EXPECT_EQ(renameTmpToFinal("f", nullptr, 1), Status::Failed);
    EXPECT_EQ(takeLog(), "2 \nWARNING failed attempt to rename file 'f_TMP' to 'f'|");
    EXPECT_EQ(readFile("f"), "old");

    GlobalParameters stopped;
    stopped.runState = RunState::Stop;
    // In a stopped run it gives up without logging a failed attempt, even though the last argument
    // is 5.
    EXPECT_EQ(renameTmpToFinal("f", &stopped, 5), Status::Failed);
    EXPECT_EQ(takeLog(), "");
}

}  // namespace
}  // namespace brisvane

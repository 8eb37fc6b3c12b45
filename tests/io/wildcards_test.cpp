/*
 * Checks how expandWildcards splits a specification into a folder and the names found there. The
 * tests build a tree under cluster/ with makeFiles, and expand joins folder and names into one
 * string to compare. The hdfs:/ cases expect names from that same tree.
 */
#include "io/wildcards.h"

#include "core/file_name_codec.h"
#include "support/scratch_test.h"

namespace brisvane {
namespace {

class Wildcards : public ScratchTest {
protected:
    static void makeFiles(std::initializer_list<const char*> names) {
        for (const char* name : names) writeFile("cluster/"s + name, "");
    }

    // The folder, with "~" for the test's own, then the names.
    static std::string expand(const QString& specification) {
        // Starts with a value that no expectation holds, so a call that leaves the folder
        // untouched fails the test.
        QString folder = "stale";
        const QStringList names = expandWildcards(specification, folder);
        folder.replace(QString::fromStdString(std::filesystem::current_path()), "~");
        return encodeFileName(folder + ": " + names.join(' '));
    }
};

TEST_F(Wildcards, MatchInAnyCaseAndSortWithoutIt) {
    makeFiles({"b.csv", "A.csv", "c.CSV", ".hidden.csv", "\xE9.csv", "d.txt", "folder.csv/e.csv"});
    EXPECT_EQ(expand(" cluster/*.csv "), "~/cluster/: .hidden.csv A.csv b.csv c.CSV \xE9.csv");
    EXPECT_EQ(expand("cluster/[ad].???"), "~/cluster/: A.csv d.txt");
    EXPECT_EQ(expand("cluster/folder.csv/"), "~/cluster/folder.csv/: e.csv");
    // The prefix counts in any case and keeps its spelling; ".hidden.csv" is too long for a single
    // "?".
    EXPECT_EQ(expand("HDFS:/?.csv"), "HDFS:/: A.csv b.csv c.CSV \xE9.csv");
}

TEST_F(Wildcards, WithoutAMatchTheWholeSpecificationIsLeftToFail) {
    std::filesystem::create_directories("cluster/x");
    // Without a wildcard the blanks stay; the failed patterns below come back trimmed.
    EXPECT_EQ(expand(" no wildcard "), ":  no wildcard ");
    for (const char* specification : {"cluster/**.csv", "absent/*.csv", "cluster/[*", "cluster/x/", "deep/**/x.csv",
                                      "cluster/?.csv", " hdfs:/absent/**.csv", "hdfs:/x/*", "hdfs:/x/?.csv"}) {
        EXPECT_EQ(expand(specification), ": "s + QString(specification).trimmed().toStdString());
    }
}

TEST_F(Wildcards, TwoStarsWalkDepthFirst) {
    makeFiles({"z.csv", "B.csv", "a.csv", "x/1.csv", "x/deep/2.csv", "y/3.csv", "y/4.txt"});
    EXPECT_EQ(expand("cluster/**.csv"), "~/cluster/: B.csv a.csv z.csv x/1.csv x/deep/2.csv y/3.csv");
    // Here y comes before x, but x/deep still follows x.
    EXPECT_EQ(expand("hdfs:/**.csv"), "hdfs:/: B.csv a.csv z.csv y/3.csv x/1.csv x/deep/2.csv");
}

TEST_F(Wildcards, LinksAreFollowedButNeverInACircle) {
    makeFiles({"x/1.csv"});
    writeFile("outside/2.csv", "");
    // Leads from cluster/x back to cluster, so following it blindly would never end.
    std::filesystem::create_directory_symlink("..", "cluster/x/up");
    std::filesystem::create_directory_symlink("../outside", "cluster/y");
    EXPECT_EQ(expand("cluster/**.csv"), "~/cluster/: x/1.csv y/2.csv");
    EXPECT_EQ(expand("hdfs:/**.csv"), "hdfs:/: x/1.csv");
}

}  // namespace
}  // namespace brisvane

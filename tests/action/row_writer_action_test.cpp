/*
 * Tests the base class of row writers through a small writer that puts the chosen cells, each
 * followed by a semicolon, into the file "out". The base filters the rows and drives begin, write,
 * finish and release; the sample picks its columns in begin, writes to a temporary file, and gives
 * it the final name in finish. The tests compare that file with the table passed on, which the
 * filter must not change, and check what remains on disk after a failure.
 */
#include "action/row_writer_action.h"

#include <stdexcept>

#include "action/column_choice.h"
#include "action/hosted.h"
#include "action/settings.h"
#include "core/name_collision.h"
#include "io/pending_file.h"
#include "io/writable_file.h"
#include "support/flow_test.h"

namespace brisvane {
namespace {

// The smallest writer that uses all that writers share. It writes the chosen cells into the file "out".
class SampleWriter : public RowWriterAction {
public:
    static constexpr char kTag[] = "sample";

    SampleWriter(const XMLNode& node, GlobalParameters* parameters)
        : RowWriterAction(node, parameters),
          filter_(loadSettings<RowFilterSettings>(node)),
          names_(fromXMLSL(node)),
          inRowOrder_(node.getAttribute("inRowOrder")) {}

    void saveSettings(QTextStream& /*out*/, const QString& /*hostText*/) const override {}

private:
    RowFilterSettings filterSettings() const override { return filter_; }
    QString errorHead() const override { return "ERROR writing to 'out'"; }

    Status begin(const OneRow& row) override {
        // Without names the whole row is written. With inRowOrder the columns come in the order of
        // the row and unknown names are skipped; otherwise they come in the order of the names,
        // and an unknown one is an error.
        const auto columns = names_.isEmpty() ? allColumns(row)
                             : inRowOrder_    ? columnsAmong(row, names_)
                                              : requireColumns(*this, row, names_, errorHead());
        if (!columns || failed(doCheckNameCollision(row, true, *this, *columns, "out"))) return Status::Failed;
        columns_ = *columns;
        // Writing under a temporary name keeps an existing "out" intact until finish commits.
        file_ = openWritableFile(pending_.emplace(*globalParameters(), "out").temporaryName(), WriteMode::Replace);
        return Status::Ok;
    }

    Status write(const OneRow& row) override {
        // Stands for a library that throws in the middle of the rows, when the temporary file is
        // already open.
        if (row.col(0) == "throw") throw std::runtime_error("a library has thrown");
        for (const int column : columns_) {
            if (failed(file_->write(row.col(column).toStdString() + ';'))) return fail("cannot write");
        }
        return Status::Ok;
    }

    Status finish() override {
        // Without a file opened by begin there is nothing to close or commit.
        if (!file_) return Status::Ok;
        // The file is closed first, and a failed close prevents the commit, so an incomplete file
        // does not replace the old one.
        return failed(file_->close({})) ? Status::Failed : pending_->commit(0);
    }

    void release() override {
        // The handle goes before the pending file, so that the temporary file is no longer open
        // when its owner lets go of it.
        file_.reset();
        pending_.reset();
    }

    RowFilterSettings filter_;
    QStringList names_;
    bool inRowOrder_;
    std::vector<int> columns_;
    std::optional<PendingFile> pending_;
    std::unique_ptr<WritableFile> file_;
};

// A key, a text and a float column. The last row has a missing text and a missing number, both
// written as \N here and as empty cells in the sample's file.
const std::string kTable = "u:U\tk:K\tf:F\na\t1\t0.5\nA\t2\t1e+05\n\\N\t1\t\\N\n";

class RowWriters : public FlowTest {
protected:
    RowWriters() { catalog.add(Hosted<SampleWriter>::create(XMLNode::emptyNode(), nullptr)); }
};

TEST_F(RowWriters, FilterAndColumnChoiceAffectTheFileOnly) {
    // The strings complete the opening tag and add the column names. The first case names an
    // absent test column without harm, because writeAllRows is not '0'. In the third, a filter
    // without testValue takes the row whose cell is missing. The fifth finds 1e+05 by the text
    // 100000 and writes u before f, in the order of the row.
    const std::pair<std::string, std::string> cases[] = {
        {"testCol='absent'>", "a;1;0.5;A;2;100000;;1;;"},
        {"writeAllRows='0' testCol='u' testValue='A'>", "A;2;100000;"},
        {"writeAllRows='0' testCol='u'>", ";1;;"},
        {"writeAllRows='0' testCol='k' testValue='1'><c>f</c><c>u</c>", "0.5;a;;;"},
        {"writeAllRows='0' testCol='f' testValue='100000' inRowOrder=''><c>f</c><c>absent</c><c>u</c>", "A;100000;"},
    };
    for (const auto& [settings, written] : cases) {
        EXPECT_THAT(feed(kTable, "<sample " + settings + "</sample>"), Gives(kTable));
        EXPECT_EQ(readFile("out"), written) << settings;
    }
}

TEST_F(RowWriters, MissingAndCollidingColumnsStopTheRun) {
    // The table has 'u' but not 'U': the test column is looked up with its exact case.
    EXPECT_THAT(feed(kTable, "<sample writeAllRows='0' testCol='U'/>"),
                FailsWith("1 ERROR writing to 'out': cannot find column 'U' to test\n|"));
    // Both unknown names are reported, not just the first.
    EXPECT_THAT(feed(kTable, "<sample><c>x</c><c>u</c><c>y</c></sample>"),
                FailsWith("'x' to write\n|1 ERROR writing to 'out': cannot find column 'y' to write\n|"));
    EXPECT_THAT(feed("a:U\ta:U\n1\t2\n", "<sample/>"), FailsWith("several columns are named 'a'"));
    EXPECT_THAT(filesIn(), IsEmpty());
}

TEST_F(RowWriters, WithoutFilesRowsAreOnlyPassedOn) {
    noFileMode = true;
    // The same absent test column that could stop a writing run goes unnoticed here, since no file
    // is to be written.
    EXPECT_THAT(feed(kTable, "<sample writeAllRows='0' testCol='absent'/>"), Gives(kTable));
    EXPECT_THAT(filesIn(), IsEmpty());
}

TEST_F(RowWriters, AFailureAnywhereLeavesTheOldFileAndNoTemporaryOne) {
    writeFile("out", "old");
    writeFile("t.tsv", kTable);
    EXPECT_THAT(feed(kTable + "not a row\n", "<sample/>"), FailsWith("line 5"));
    EXPECT_THAT(feed("u:U\na\nthrow\n", "<sample/>"), FailsWith("ERROR in the 'sample' Action: a library has thrown"));
    // This reader's error does not stop the run.
    const FlowOutcome outcome = run("<ReadXBF fileName='absent'/>" + chain({"<readTable file='t.tsv'/>", "<sample/>"}));
    EXPECT_THAT(outcome, FailsWith("cannot open DBF file"));
    // The whole table went through the writer, and yet "out" keeps its old content: an error
    // elsewhere in the run is enough to hold back the commit.
    EXPECT_EQ(outcome.table, kTable);

    EXPECT_EQ(readFile("out"), "old");
    EXPECT_THAT(filesIn(), ElementsAre("out", "t.tsv"));
}

// The column k moves from index 1 to index 0 between the runs, so both the filter and the writer
// must look their columns up anew.
TEST_F(RowWriters, RunAgainOnOtherColumns) {
    const auto flow =
        load(chain({"<readTable file='t.tsv'/>", "<sample writeAllRows='0' testCol='k' testValue='1'/>"}));
    writeFile("t.tsv", kTable);
    EXPECT_TRUE(run(*flow).succeeded);
    writeFile("t.tsv", "k:K\n1\n2\n");
    EXPECT_TRUE(run(*flow).succeeded);
    EXPECT_EQ(readFile("out"), "1;");
}

}  // namespace
}  // namespace brisvane

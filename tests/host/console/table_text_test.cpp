/*
 * Sends tables through readTable and compares what is printed with what was written. The helper
 * puts the text into t.tsv and runs a flow with that one action, so a table in its normal form
 * must come back byte for byte.
 */
#include "support/flow_test.h"

namespace brisvane {
namespace {

class TableText : public FlowTest {
protected:
    FlowOutcome reprint(const std::string& text, const std::string& attributes = "") {
        writeFile("t.tsv", text);
        return read("<readTable file='t.tsv' " + attributes + "/>");
    }
};

TEST_F(TableText, EveryKindOfValueComesBackAsItWas) {
    const std::string table =
        "id:K\tprice:F\ta:b\\t:U\tcode:S\n"
        "0\t0.1\ttwo\\nlines\\r\\t\\0\\\\N\té😀\n"
        "4294967294\t-1.7976931348623157e+308\t\t\xEF\xBB\xBF\n"
        "\\N\t\\N\t\\N\t\\N\n"
        "1\tinf\t \t" +
        std::string(100000, 'x') +
        "\n"
        "2\t-inf\tx\ty\n"
        "3\tnan\tx\ty\n"
        "4\t-nan\tx\ty\n";
    EXPECT_THAT(reprint(table), Gives(table));
}

TEST_F(TableText, EdgesOfTheFile) {
    EXPECT_THAT(reprint(""), Gives(""));
    EXPECT_THAT(reprint("a:U\n"), Gives(""));
    // A column without a type becomes U, an empty line is a row with an empty value, and the
    // missing last newline is added.
    EXPECT_THAT(reprint("untyped\n\nlast"), Gives("untyped:U\n\nlast\n"));
    EXPECT_THAT(read("<readTable file='absent'/>"), FailsWith("'absent': No such file or directory"));
    EXPECT_THAT(read("<readTable file='.'/>"), FailsWith("Is a directory"));
    EXPECT_THAT(reprint("a:U\nx\n", "sortedBy='b'"), FailsWith("no column 'b'"));
}

TEST_F(TableText, ALineThatDoesNotFitFailsWhenItIsReached) {
    // These are too few and too many fields, numbers out of range or malformed, a wrong or cut-off
    // escape, and a byte that is not UTF-8.
    for (const std::string line : {"1\t2", "1\t2\tx\ty", "-1\t2\tx", "4294967296\t2\tx", "1\t2,5\tx", "1\t\tx",
                                   "1\t2\t\\q", "1\t2\tx\\", "1\t2\t\xE9"}) {
        const FlowOutcome outcome = reprint("k:K\tf:F\tu:U\n1\t2\tx\n" + line + "\n3\t4\ty\n");
        EXPECT_THAT(outcome, FailsWith("line 3")) << line;
        EXPECT_EQ(outcome.table, "k:K\tf:F\tu:U\n1\t2\tx\n");
    }
}

}  // namespace
}  // namespace brisvane

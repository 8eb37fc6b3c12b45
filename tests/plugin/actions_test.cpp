// All seventeen actions, as the host meets them: made by the factory, loaded from and saved to a flow, and run.
#include <QCoreApplication>
#include <QFile>
#include <QPluginLoader>
#include <QXmlStreamReader>

#include <algorithm>
#include <cctype>
#include <map>

#include "core/plugin_interface.h"
#include "datasets/dbf/read_xbf_action.h"
#include "datasets/parquet/read_parquet_action.h"
#include "datasets/parquet/write_parquet_action.h"
#include "datasets/stat/read_stat_action.h"
#include "datasets/stat/write_sas_action.h"
#include "datasets/stat/write_sas_xpt_action.h"
#include "jsonxml/reader/read_json_action.h"
#include "jsonxml/reader/read_xml_action.h"
#include "jsonxml/writer/write_json_action.h"
#include "jsonxml/writer/write_xml_action.h"
#include "office/excel_reader/excel_reader_settings.h"
#include "office/excel_reader/read_excel_sheets_action.h"
#include "office/excel_writer/write_excel_action.h"
#include "office/templates/write_doc_action.h"
#include "office/templates/write_doc_table_action.h"
#include "support/flow_test.h"

namespace brisvane {
namespace {

// Works on the UTF-8 bytes. The bytes of a character outside ASCII are never equal to one of the
// five marks, so they pass through unchanged. The apostrophe matters because attributes are
// written between single quotes.
std::string escaped(const QString& text) {
    std::string out;
    for (const char c : text.toStdString()) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '\'':
                out += "&apos;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Writes the attributes and lists of a settings struct with every value unlike its default: each bool flipped, each
// number changed, each text and each list filled with characters that must be escaped.
class ChangedSettings {
public:
    // The visit calls back the members below with the name and default value of the settings, and
    // both texts are complete once the constructor returns. The settings are taken by value, so
    // the caller's struct stays as it was.
    template <class Settings>
    explicit ChangedSettings(Settings settings) {
        settings.visit(*this);
    }

    // The type picks the overload: false turns into 1, an integer 4 into 7 and a double 0.5 into
    // 0.75.
    void operator()(const char* name, bool value) { attribute(name, value ? "0" : "1"); }
    void operator()(const char* name, int value) { attribute(name, std::to_string(value + 3)); }
    void operator()(const char* name, std::int64_t value) { attribute(name, std::to_string(value + 3)); }
    void operator()(const char* name, double value) { attribute(name, QString::number(value + 0.25).toStdString()); }
    void operator()(const char* name, const QString& value) { attribute(name, escaped(value + kFilling)); }
    // An enum is written as its number plus one, so a default of 0 gives 1. That next value must
    // be one that the action keeps, or the round trip fails.
    template <class Enum>
    requires std::is_enum_v<Enum>
    void operator()(const char* name, Enum value) { attribute(name, std::to_string(static_cast<int>(value) + 1)); }
    // A settings struct can also report a value under one of these three names. The difference has
    // no bearing on this test, so each passes on to the overload for the value's type.
    void always(const char* name, const auto& value) { (*this)(name, value); }
    void file(const char* name, const QString& value) { (*this)(name, value); }
    void optionalFile(const char* name, const QString& value) { (*this)(name, value); }
    // The default is ignored, as the list gets two items of its own: one with characters to escape
    // and one plain, so that a change of order would be noticed.
    void list(const char* name, const QStringList& /*value*/) {
        lists += "<" + std::string(name) + "><c>" + escaped(kFilling) + "</c><c>b</c></" + name + ">";
    }

    std::string attributes;
    std::string lists;

private:
    inline static const QString kFilling = QStringLiteral("Ü <&>'\" x");

    void attribute(const char* name, const std::string& text) {
        attributes += " " + std::string(name) + "='" + text + "'";
    }
};

// An element as a tree, for comparing what was given with what was saved.
struct Element {
    QString name;
    // Sorted by name, so the order in which attributes were written has no effect on a comparison;
    // that of the children does.
    std::map<QString, QString> attributes;
    QString text;  // without the blanks between children
    std::vector<Element> children;
};

Element parsed(const std::string& markup) {
    QXmlStreamReader reader(QByteArray::fromStdString(markup));
    // A stack of the elements not yet closed. Its first entry is a nameless holder that no end tag
    // removes, so there is a parent for the outermost element. For an element a with a child b the
    // stack grows to three, and b and then a move into their parents.
    std::vector<Element> open{{}};
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
            case QXmlStreamReader::StartElement: {
                Element element{reader.name().toString(), {}, {}, {}};
                for (const auto& attribute : reader.attributes())
                    element.attributes[attribute.name().toString()] = attribute.value().toString();
                open.push_back(std::move(element));
                break;
            }
            case QXmlStreamReader::Characters:
                // Text can arrive in several pieces, so it is appended. Indentation between
                // children is dropped, as saved flows have line breaks that the given ones lack.
                if (!reader.isWhitespace()) open.back().text += reader.text();
                break;
            case QXmlStreamReader::EndElement: {
                Element done = std::move(open.back());
                open.pop_back();
                open.back().children.push_back(std::move(done));
                break;
            }
            default:
                break;
        }
    }
    // A syntax error also ends the loop. It fails the test here, and an empty element is returned
    // when the outermost one was not closed.
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString() << " in " << markup;
    return open.front().children.empty() ? Element{} : open.front().children.front();
}

// Where `saved` lacks or alters something of `given`. Attributes that were not given may be added.
void expectKept(const Element& given, const Element& saved, const std::string& where) {
    // The path grows with each level, so a failure deep in the tree names its place, such as
    // /writeReport/Chart@type.
    const std::string here = where + "/" + given.name.toStdString();
    ASSERT_EQ(saved.name, given.name) << where;
    for (const auto& [name, value] : given.attributes) {
        const auto found = saved.attributes.find(name);
        if (found == saved.attributes.end()) {
            ADD_FAILURE() << here << " lost " << name.toStdString();
        } else {
            EXPECT_EQ(found->second, value) << here << "@" << name.toStdString();
        }
    }
    EXPECT_EQ(saved.text, given.text) << here;
    // The assertion leaves this call if the counts differ, which keeps the loop below from
    // indexing past the end of saved.children.
    ASSERT_EQ(saved.children.size(), given.children.size()) << here;
    for (std::size_t i = 0; i < given.children.size(); ++i) expectKept(given.children[i], saved.children[i], here);
}

// Transport files with each stamp of the time of writing, such as "29DEC26:20:31:05", made the same.
std::string withoutStamps(std::string bytes) {
    static constexpr std::string_view kShape = "99AAA99:99:99:99";
    const auto fits = [](char shape, char c) {
        return shape == '9'   ? std::isdigit(static_cast<unsigned char>(c)) != 0
               : shape == 'A' ? std::isalpha(static_cast<unsigned char>(c)) != 0
                              : shape == c;
    };
    // Adding on the left avoids an unsigned subtraction that would wrap for a text shorter than
    // the 16 bytes of a stamp. A stamp is overwritten with a shape of equal length, so the bytes
    // after it keep their offsets.
    for (std::size_t i = 0; i + kShape.size() <= bytes.size(); ++i) {
        if (std::ranges::equal(kShape, std::string_view(bytes).substr(i, kShape.size()), fits))
            bytes.replace(i, kShape.size(), kShape);
    }
    return bytes;
}

struct ActionCase {
    // Position in the factory, from 0 to 16.
    int index;
    // Name of the action's element, which also becomes the name of its test.
    const char* tag;
    ActionKind kind;
    std::string changed;  // the element with every setting changed
    const char* example;  // the flow of examples/ that runs it
};

// The attributes go into the start tag, the lists come first inside the element and the children
// follow them. The children are given as finished XML with their escapes.
template <class Settings>
std::string changedElement(const char* tag, const Settings& settings, const std::string& children = {}) {
    const ChangedSettings changed(settings);
    return "<" + std::string(tag) + changed.attributes + ">" + changed.lists + children + "</" + tag + ">";
}

// The children that the settings structs do not declare, filled in the same way.
const std::string kExtractionLevels =
    "<Level initialPath='a/b' subtagName='&lt;r&gt;'><e path='x'/><e name='n &amp; m' path='y/z' tagName='1'/>"
    "</Level><Level initialPath='c'><e path='w'/></Level>";
// The first level's attributes are passed in, because the JSON writer is also given
// commaSeparated. The second item of that level calls the level named in, which is defined right
// after it.
std::string outputLevels(const std::string& topLevel) {
    return "<Prefix>&lt;p&gt;</Prefix><Suffix>s</Suffix><Levels><Level " + topLevel +
           "><Item text='&lt;t&gt;'/><Item type='5' calledLevel='in'/></Level><Level name='in' partitionCol='p'>"
           "<Item type='2' text='x' p1='_'><c>a</c><c>b &amp; c</c></Item></Level></Levels>";
}
const std::string kTextWidths =
    "<StringColDef><CD n='a &amp; b' l='20' ol='3'/><CD n='c' l='1' ol='0'/></StringColDef>";

// One row for each action, in the factory's order. The row of writeReport is written out by hand,
// with a chart of two axes and one of four; the others take their attributes from a default
// settings struct. Examples may be shared, as read-xlsx is by two readers.
std::vector<ActionCase> allActions() {
    using enum ActionKind;
    return {
        {0, "writeReport", Writer,
         "<writeReport nPinIn='2' output='o &amp; p.docx' template='t &apos;u&apos;.xlsx'>"
         "<Chart type='3' name='c &lt;1&gt;'><axis pinIdx='1'>a</axis><axis pinIdx='0'>b</axis></Chart>"
         "<Chart type='0' name='d'><axis pinIdx='1'>e</axis><axis pinIdx='0'>f</axis><axis pinIdx='1'>g</axis>"
         "<axis pinIdx='1'>h &amp; i</axis></Chart></writeReport>",
         "report-chart"},
        {1, "readExcel", Reader, changedElement("readExcel", XlsxReaderSettings{}), "read-xlsx"},
        {2, "readExcelOld", Reader, changedElement("readExcelOld", XlsReaderSettings{}), "read-xls"},
        {3, "readExcelSheets", Reader, changedElement("readExcelSheets", ExcelSheetsSettings{}), "read-xlsx"},
        {4, "writeExcel", Writer, changedElement("writeExcel", ExcelWriterSettings{}), "write-excel"},
        {5, "readStat", Reader, changedElement("readStat", StatReaderSettings{}), "read-stat"},
        {6, "readXML", Reader, changedElement("readXML", XmlReaderSettings{}, kExtractionLevels), "read-xml"},
        {7, "writeXML", Writer, changedElement("writeXML", XmlWriterSettings{}, outputLevels("name='top'")),
         "write-xml"},
        {8, "readJSON", Reader, changedElement("readJSON", JsonReaderSettings{}, kExtractionLevels), "read-json"},
        {9, "writeJSON", Writer,
         changedElement("writeJSON", JsonWriterSettings{}, outputLevels("name='top' commaSeparated='0'")),
         "write-json"},
        {10, "ReadXBF", Reader, changedElement("ReadXBF", DbfSettings{}), "read-dbf"},
        {11, "readParquet", Reader, changedElement("readParquet", ParquetReaderSettings{}), "read-parquet"},
        {12, "writeParquet", Writer, changedElement("writeParquet", ParquetWriterSettings{}), "write-parquet"},
        {13, "writeSAS", Writer, changedElement("writeSAS", SasWriterSettings{}, kTextWidths), "write-sas"},
        {14, "writeSASXPT", Writer, changedElement("writeSASXPT", XptWriterSettings{}, kTextWidths), "write-xpt"},
        {15, "writeDoc", Writer,
         changedElement("writeDoc", WriteDocSettings{}, "<text><c>t &amp; u</c><c>v</c></text><image><c>i</c></image>"),
         "fill-word"},
        {16, "writeDocTable", Writer,
         changedElement("writeDocTable", WriteDocTableSettings{},
                        "<v markerName='T &amp; 1' colWidths='10,20' styleID='s' includeHeaders='0'/>"
                        "<v markerName='T2' colWidths='' styleID=''/>"),
         "fill-word-tables"},
    };
}

class Actions : public FlowTest, public testing::WithParamInterface<ActionCase> {
protected:
    // An example flow as the console host loads it, its files in the test's folder.
    std::unique_ptr<Flow> loadExample(const char* name) {
        const QString path = QString(BRISVANE_EXAMPLES) + "/" + name + ".xml";
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        auto flow = Flow::load(file.readAll(), catalog);
        EXPECT_TRUE(flow) << flow.reason().toStdString();
        // The callers assert on the pointer, so a flow that does not load fails its test without
        // being run.
        if (!flow) return nullptr;
        (*flow)->parameters().noFileMode = noFileMode;
        (*flow)->parameters().variables = {{"flowDir", BRISVANE_EXAMPLES}};
        return std::move(*flow);
    }

    // What a run left in the test's folder: each file's name and content. The SAS formats hold the time of writing,
    // which is left out.
    std::map<std::string, std::string> written() {
        std::map<std::string, std::string> files;
        for (const std::string& name : filesIn()) {
            // A sas7bdat file is read back and represented by its table and log, so two runs are
            // compared by content; an xpt file keeps its bytes apart from the stamps.
            if (name.ends_with(".sas7bdat")) {
                const FlowOutcome back = read("<readStat fileName='" + name + "'/>");
                files[name] = back.table + back.log;
            } else if (name.ends_with(".xpt")) {
                files[name] = withoutStamps(readFile(name));
            } else {
                files[name] = readFile(name);
            }
        }
        return files;
    }
};

// Loads the built library from the folder of the test program. A missing file or a wrong interface
// gives null, which the tests assert on first. The loader is a temporary, but its end does not
// unload the library, so the pointer stays valid.
BrisvanePluginInterface* plugin() {
    return qobject_cast<BrisvanePluginInterface*>(
        QPluginLoader(QCoreApplication::applicationDirPath() + "/BrisvaneWriteReport.so").instance());
}

TEST(Factory, AnswersNullOutsideItsIndexes) {
    ASSERT_TRUE(plugin());
    // The valid indexes end at 16, so 17 is the first one past them.
    for (const int index : {-1, 17, 1000}) EXPECT_FALSE(plugin()->createAction(index, 0)) << index;
}

TEST_P(Actions, TheFactoryGivesEachAtItsIndex) {
    ASSERT_TRUE(plugin());
    const auto action = plugin()->createAction(GetParam().index, 0);
    ASSERT_TRUE(action);
    EXPECT_EQ(std::string(action->getTagName()), GetParam().tag);
    EXPECT_EQ(action->actionKind, GetParam().kind);
    EXPECT_EQ(action->actionSubKind,
              GetParam().kind == ActionKind::Reader ? ActionSubKind::Reader : ActionSubKind::Writer);
}

// The start tag that each action saves with the factory's defaults: what is always saved, and nothing else.
const std::pair<std::string, std::string> kDefaultElements[] = {
    {"writeReport", "<writeReport idx='1' minVersion='2.08'  nPinIn='1' output='' template=''>\n"},
    {"readExcel", "<readExcel idx='1' minVersion='2.81' autoDate='1' fileName=''/>\n"},
    {"readExcelOld", "<readExcelOld idx='1' minVersion='2.74' fileName=''/>\n"},
    {"readExcelSheets", "<readExcelSheets idx='1' minVersion='2.35' fileName=''/>\n"},
    {"writeExcel", "<writeExcel idx='1' minVersion='2.58' fileNameDestination=''/>\n"},
    {"readStat", "<readStat idx='1' minVersion='2.08' fileFormat='0' fileName=''/>\n"},
    {"readXML", "<readXML idx='1' minVersion='2.08' fileName=''>\n"},
    {"writeXML", "<writeXML idx='1' minVersion='2.08' fileName=''>\n"},
    {"readJSON", "<readJSON idx='1' minVersion='2.08' fileName=''>\n"},
    {"writeJSON", "<writeJSON idx='1' minVersion='2.8' fileName='' specialBool='1'>\n"},
    {"ReadXBF", "<ReadXBF idx='1' minVersion='2.08' fileName=''/>\n"},
    {"readParquet", "<readParquet idx='1' minVersion='2.08' fileName=''/>\n"},
    {"writeParquet", "<writeParquet idx='1' minVersion='2.08' file=''/>\n"},
    {"writeSAS", "<writeSAS idx='1' minVersion='2.08' fileName=''/>\n"},
    {"writeSASXPT", "<writeSASXPT idx='1' minVersion='2.08' fileName=''/>\n"},
    {"writeDoc", "<writeDoc idx='1' minVersion='2.43'/>\n"},
    {"writeDocTable", "<writeDocTable idx='1' minVersion='2.2' template='' output=''>\n"},
};

using Defaults = FlowTest;

TEST_F(Defaults, SaveOnlyWhatIsAlwaysSaved) {
    for (const auto& [tag, startTag] : kDefaultElements) {
        const std::string saved = save("<" + tag + " idx='1'/>");
        // Compares the first line with its line break, as elements with children go on after it.
        // Without a line break find gives npos, adding one makes 0, and the empty result fails the
        // comparison.
        EXPECT_EQ(saved.substr(0, saved.find('\n') + 1), startTag);
        EXPECT_EQ(save(saved), saved) << tag;
    }
}

TEST_P(Actions, KeepEveryChangedSettingThroughSavingAndLoading) {
    const std::string& given = GetParam().changed;
    const std::string saved = save(given);
    // The trees are compared instead of the texts, because saving adds attributes such as idx and
    // minVersion and may order or escape the others differently.
    expectKept(parsed(given), parsed(saved), "");
    EXPECT_EQ(save(saved), saved);  // loaded into a fresh action
}

TEST_P(Actions, RunTwiceWithTheSameResult) {
    const auto flow = loadExample(GetParam().example);
    ASSERT_TRUE(flow);
    // The same flow object runs both times, so anything that an action wrongly keeps from the
    // first run can show in the second.
    const FlowOutcome first = run(*flow);
    ASSERT_TRUE(first.succeeded) << testing::PrintToString(first);
    const auto firstFiles = written();
    // With the files of the first run gone, those found after the second must have been written by
    // it.
    for (const auto& [name, bytes] : firstFiles) std::filesystem::remove(name);
    const FlowOutcome second = run(*flow);
    EXPECT_EQ(second.succeeded, first.succeeded);
    EXPECT_EQ(second.table, first.table);
    EXPECT_EQ(second.log, first.log);
    EXPECT_EQ(written(), firstFiles);
}

using Writers = Actions;

// The alias makes a suite of its own out of the same fixture, so this test can be given the
// writers alone.
TEST_P(Writers, WriteNoFileInNoFileMode) {
    // Has to be set before loadExample(), which copies it into the flow's parameters.
    noFileMode = true;
    const auto flow = loadExample(GetParam().example);
    ASSERT_TRUE(flow);
    const FlowOutcome outcome = run(*flow);
    // Success is not demanded, just an empty folder; the outcome is printed to explain a failure.
    EXPECT_THAT(filesIn(), IsEmpty()) << testing::PrintToString(outcome);
}

std::vector<ActionCase> allWriters() {
    // Filters the full table by kind, so a writer added there is tested here as well; of the
    // seventeen actions nine remain.
    std::vector<ActionCase> writers = allActions();
    std::erase_if(writers, [](const ActionCase& action) { return action.kind != ActionKind::Writer; });
    return writers;
}

// GoogleTest requires unique names made of letters, digits and underscores, and the tags meet
// this.
std::string tagOf(const testing::TestParamInfo<ActionCase>& tested) { return tested.param.tag; }

INSTANTIATE_TEST_SUITE_P(All, Actions, testing::ValuesIn(allActions()), tagOf);
INSTANTIATE_TEST_SUITE_P(All, Writers, testing::ValuesIn(allWriters()), tagOf);

}  // namespace
}  // namespace brisvane

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <set>

#include "support/flow_test.h"

// What holds for all seventeen actions alike, tried on each through the loaded plug-in.
namespace brisvane {
namespace {

// The attributes of an element's start tag, and the lists among its children, as they are saved.
std::vector<std::string> savedPieces(const std::string& element) {
    std::vector<std::string> pieces;
    const QString text = QString::fromStdString(element);
    static const QRegularExpression attribute(R"( (\w+)='[^']*')");
    for (const auto& match : attribute.globalMatch(text.left(text.indexOf('>')))) {
        if (match.captured(1) != "idx") pieces.push_back(match.captured().toStdString());
    }
    static const QRegularExpression list(R"(<(\w+)>(<c>[^<]*</c>)+</\1>)");
    for (const auto& match : list.globalMatch(text)) pieces.push_back(match.captured().toStdString());
    return pieces;
}

// Each action with every one of its settings away from its default, and its lists filled.
const char* const kChangedSettings[] = {
    "<ReadXBF idx='1' bufferSize='4' encoding='2' useDBT='0' dbtInRam='1' level7='1' fileName='t.dbf'/>",
    "<readExcel idx='1' bufferSize='3' firstLineContainsColumnNames='0' dropEmptyLine='1' outputFilenames='1' "
    "mergeByName='1' readFormulas='1' abortIfMissing='0' timeOut='5' colFile='f' colSheet='s' sheetMode='1' "
    "columnMode='1' rowMode='1' sheetIdx='2' sheetName='S' columnStart1='B' columnStart2='C' columnEnd='Y' "
    "columnNumber='9' rowStart1='2' rowStart2='3' rowStart3='4' rowEnd='99' rowNumber='98' ecc='1' "
    "dateFormat='yyyy' autoDate='0' allisDT='1' fileNameFromPin='1' fileName='b.xlsx'>"
    "<ColDates><c>B</c><c>D</c></ColDates></readExcel>",
    "<readExcelOld idx='1' firstLineContainsColumnNames='0' outputFilenames='1' mergeByName='1' abortIfMissing='0' "
    "timeOut='5' colFile='f' colSheet='s' sheetMode='1' columnMode='1' rowMode='1' sheetIdx='2' sheetName='S' "
    "columnStart1='B' columnStart2='C' columnEnd='Y' columnNumber='9' rowStart1='2' rowStart2='3' rowStart3='4' "
    "rowEnd='99' rowNumber='98' ecc='1' fileNameFromPin='1' fileName='b.xls'/>",
    "<readExcelSheets idx='1' fileNameFromPin='1' fileName='b.xlsx'/>",
    "<writeExcel idx='1' mode='2' fileNameSource='s.xlsx' fileNameDestination='d.xlsx' createIfNotExists='0' "
    "checkNameCollision='0' firstLineContainsColumnNames='0' forceRecompute='0' writeAllColumns='0' "
    "writeAllRows='0' createDir='1' testCol='t' testValue='v' useComma='1' noNans='0' floatToString='%.3f' "
    "sheetMode='0' sheetIdx='2' sheetName='S' startRow='5' namedRange='r' nrIncludeTitleRow='1' "
    "equalisFormula='1' runExcel='1' dateFormatType='1' dateFormat='yyyy' dateFormatExcel='2'>"
    "<ToWrite><c>a</c><c>b</c></ToWrite><ToDate><c>b</c></ToDate><ToFormula><c>a</c></ToFormula></writeExcel>",
    "<readStat idx='1' fileFormat='1' fileNameFromPin='1' outputFilenames='1' columnNamefromLabel='1' "
    "extractLabels='1' bufferSize='5' encoding='latin1' fileName='s.sav'/>",
    "<readXML idx='1' encoding='UTF-8' colXML='x' fromInputPin='1' iconvDiscardUnconvertible='0' bufferSize='4' "
    "autoFillNRows='7' fileName='a.xml' readClearTags='1' readHTML='1' outputFilenames='1' outputSubTags='1' "
    "addOnlyText='1' zeroBased='0' outputTagNames='1' skipCorruptedFiles='1' tagNameSummary='0' "
    "ignoreUnknownEntities='1' ignoreEmptyTag='1' ignoreInvalidCharInTagName='1' getTagPresenceFlag='1' "
    "discardNameSpaces='1' abortIfMissing='0' timeOut='3' addColBefore='1'/>",
    "<writeXML idx='1' fileName='o.xml' fileMode='1' checkNameCollision='0' createDir='1' writeAllRows='0' "
    "testCol='t' testValue='v' useComma='1' nullString='0' nullNumber='0' nan='0' floatToString='%.3f'>"
    "<Prefix>P</Prefix><Suffix>S</Suffix></writeXML>",
    "<readJSON idx='1' colJSON='j' fromInputPin='1' autoFillNRows='7' fileName='a.json' outputFilenames='1' "
    "appendToRow='1' outputSubTags='1' oneJSONPerRow='1' readTagsFromInPin='1' abortIfMissing='0' timeOut='3' "
    "permissiveNumbers='0' ignoreErrors='1'/>",
    "<writeJSON idx='1' fileName='o.json' fileMode='1' checkNameCollision='0' createDir='1' writeAllRows='0' "
    "testCol='t' testValue='v' nullString='0' nullNumber='0' nan='0' floatToString='%.3f' specialBool='0' "
    "replaceLF='1' splitFile='1' advancedNaming='1' alwaysWrite='1' splitCol='s'>"
    "<Prefix>P</Prefix><Suffix>S</Suffix></writeJSON>",
    "<readParquet idx='1' fileNameFromPin='1' abortIfMissing='0' int64ToKey='0' columnSelection='1' "
    "outputFilenames='1' fileName='p.parquet'><ColumnsToRead><c>a</c><c>b</c></ColumnsToRead></readParquet>",
    "<writeParquet idx='1' pageSize='8' rowGroupSize='9' keyStorage='1' splitVar='s' writeAllColumns='0' "
    "createDir='1' checkNameCollision='0' segmentSize='7' split='2' writeAllRows='0' testCol='t' testValue='v' "
    "file='p.parquet'><c>a</c><c>b</c></writeParquet>",
    "<writeSAS idx='1' fileName='o.sas7bdat' columnNameMode='2' f1='2.5' f2='3' writeAllRows='0' testCol='t' "
    "testValue='v' writeAllColumns='0' createDir='1' checkNameCollision='0'>"
    "<ColWrite><c>a</c></ColWrite></writeSAS>",
    "<writeSASXPT idx='1' fileName='o.xpt' dsName='D' dsLabel='L' openMode='1' columnNameMode='1' encoding='1' "
    "stringStorage='1' f1='2.5' f2='3' writeAllRows='0' testCol='t' testValue='v' writeAllColumns='0' "
    "createDir='1' checkNameCollision='0' dateFormat='d' dateTimeFormat='dt' dft='1' dtft='2' "
    "elapsedTimeUnit='3' elapsedDateTimeUnit='4' refDate='r' refDateTime='rt'><ColWrite><c>a</c></ColWrite>"
    "<Date><c>b</c></Date><DateTime><c>c</c></DateTime><DateET><c>d</c></DateET>"
    "<DateTimeET><c>e</c></DateTimeET></writeSASXPT>",
    "<writeDoc idx='1' output='o' template='t' processCR='0' processLF='1' inlineImg='0'>"
    "<text><c>A</c></text><image><c>B</c></image></writeDoc>",
    "<writeDocTable idx='1' template='t.docx' output='o.docx' processCR='0' processLF='1'/>",
    "<writeReport idx='1' nPinIn='2' output='o.xlsx' template='t.xlsx'/>",
};

// Each action's tag, and the start of its element when every setting has its default: only what is always saved,
// its file names and the settings whose default depends on the version.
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

using Actions = FlowTest;

TEST_F(Actions, ChangedSettingsSurviveSavingAndLoading) {
    for (const std::string element : kChangedSettings) {
        const std::string saved = save(element);
        for (const std::string& piece : savedPieces(element)) EXPECT_THAT(saved, HasSubstr(piece)) << element;
        EXPECT_EQ(save(saved), saved);
    }
}

TEST_F(Actions, DefaultsSaveOnlyWhatIsAlwaysSaved) {
    for (const auto& [tag, startTag] : kDefaultElements) {
        const std::string saved = save("<" + tag + " idx='1'/>");
        EXPECT_EQ(saved.substr(0, saved.find('\n') + 1), startTag);
        EXPECT_EQ(save(saved), saved) << tag;
    }
}

// A writer passes its rows on as ever, and the chart report still tells its status, but no file is written.
TEST_F(Actions, WithoutFilesWritersOnlyPassRowsOn) {
    noFileMode = true;
    const std::string table = "templateFile:U\twordFile:U\tn:K\nt.docx\to.docx\t1\n";
    const std::pair<std::string, std::string> writers[] = {
        {"<writeReport output='r.xlsx' template='t.xlsx'/>", "WriteReportStatus:U\nok\n"},
        {"<writeExcel fileNameDestination='o.xlsx'/>", table},
        {"<writeXML fileName='o.xml'/>", table},
        {"<writeJSON fileName='o.json' alwaysWrite='1'/>", table},
        {"<writeParquet file='o.parquet'/>", table},
        {"<writeSAS fileName='o.sas7bdat'/>", table},
        {"<writeSASXPT fileName='o.xpt'/>", table},
        {"<writeDoc/>", table},
        {"<writeDocTable template='t.docx' output='o.docx'/>", ""},
    };
    for (const auto& [writer, passedOn] : writers) {
        EXPECT_THAT(feed(table, writer), Gives(passedOn)) << writer;
        EXPECT_THAT(filesIn(), IsEmpty()) << writer;
    }
}

class Examples : public FlowTest {
protected:
    // Each example flow, loaded as the console host loads it.
    std::vector<std::pair<std::string, std::unique_ptr<Flow>>> examples() {
        std::vector<std::pair<std::string, std::unique_ptr<Flow>>> flows;
        const QDir folder(BRISVANE_EXAMPLES);
        for (const QString& name : folder.entryList({"*.xml"}, QDir::Files, QDir::Name)) {
            QFile file(folder.filePath(name));
            EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
            auto flow = Flow::load(file.readAll(), catalog);
            EXPECT_TRUE(flow) << name.toStdString() << ": " << flow.reason().toStdString();
            if (!flow) continue;
            (*flow)->parameters().variables = {{"flowDir", folder.path()}};
            flows.emplace_back(name.toStdString(), std::move(*flow));
        }
        return flows;
    }

    // The files that a run left in the test's folder, with their sizes; they are removed.
    static std::vector<std::pair<std::string, std::uintmax_t>> takeFiles() {
        std::vector<std::pair<std::string, std::uintmax_t>> files;
        for (const std::string& name : filesIn()) {
            files.emplace_back(name, std::filesystem::file_size(name));
            std::filesystem::remove(name);
        }
        return files;
    }
};

// The second run must not see what the first one left in the actions: every init starts afresh. Every action has
// an example.
TEST_F(Examples, RunTwiceAlike) {
    std::set<std::string> tags;
    for (auto& [name, flow] : examples()) {
        for (const auto& action : flow->parameters().actions) tags.insert(action->getTagName());
        const FlowOutcome first = run(*flow);
        const auto firstFiles = takeFiles();
        EXPECT_TRUE(first.succeeded) << name << ": " << first.log;
        const FlowOutcome second = run(*flow);
        EXPECT_EQ(second.succeeded, first.succeeded) << name;
        EXPECT_EQ(second.table, first.table) << name;
        EXPECT_EQ(second.log, first.log) << name;
        EXPECT_EQ(takeFiles(), firstFiles) << name;
    }
    for (const auto& [tag, element] : kDefaultElements) EXPECT_TRUE(tags.contains(tag)) << tag;
}

}  // namespace
}  // namespace brisvane

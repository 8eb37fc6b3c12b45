// Times each action that streams rows, through the plug-in beside this program, on a table that it makes itself:
//
//     build/bin/bench-actions [--benchmark_filter=REGEX] [--benchmark_repetitions=N]
//
// A reader reads a file that one of our writers (or, for DBF, the program) has written; a writer is fed by readTable,
// whose own time the case ReadTable shows.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "console/flow.h"
#include "markup/json_pull_parser.h"
#include "markup/token_dump.h"
#include "markup/xml_pull_parser.h"
#include "support/dbf_builder.h"

namespace brisvane {
namespace {

constexpr int kRows = 20'000;

const char* const kCities[] = {"Antwerpen", "Köln", "Orléans", "Zürich", "Tampere", "Ljubljana", "Brno"};

std::string cityOf(int row) { return kCities[row % std::size(kCities)]; }
std::string nameOf(int row) { return "customer " + std::to_string(row * 7919 % 100'003); }
double priceOf(int row) { return (row % 1000) / 8.0 + 0.125; }
int quantityOf(int row) { return row % 97; }

void writeText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// The input of the writers, and the source of every file that the readers read.
std::string tableText() {
    std::string text = "id:K\tname:U\tcity:U\tprice:F\tquantity:F\n";
    for (int row = 0; row < kRows; ++row) {
        text += std::to_string(row) + '\t' + nameOf(row) + '\t' + cityOf(row) + '\t' + std::to_string(priceOf(row)) +
                '\t' + std::to_string(quantityOf(row)) + '\n';
    }
    return text;
}

std::string dbfBytes() {
    DbfBuilder table({{"ID", 'N', 8}, {"NAME", 'C', 20}, {"CITY", 'C', 12}, {"PRICE", 'N', 10}, {"QUANTITY", 'N', 4}});
    for (int row = 0; row < kRows; ++row) {
        table.add({std::to_string(row), nameOf(row), cityOf(row), std::to_string(priceOf(row)),
                   std::to_string(quantityOf(row))});
    }
    return table.bytes();
}

std::string jsonLines() {
    std::string text;
    for (int row = 0; row < kRows; ++row) {
        text += "{\"id\":" + std::to_string(row) + ",\"name\":\"" + nameOf(row) + "\",\"city\":\"" + cityOf(row) +
                "\",\"price\":" + std::to_string(priceOf(row)) + ",\"quantity\":" + std::to_string(quantityOf(row)) +
                "}\n";
    }
    return text;
}

std::string xmlDocument() {
    std::string text = "<?xml version='1.0' encoding='UTF-8'?>\n<orders>\n";
    for (int row = 0; row < kRows; ++row) {
        text += "<order id='" + std::to_string(row) + "'><name>" + nameOf(row) + "</name><city>" + cityOf(row) +
                "</city><price>" + std::to_string(priceOf(row)) + "</price><quantity>" +
                std::to_string(quantityOf(row)) + "</quantity></order>\n";
    }
    return text + "</orders>\n";
}

const std::string kTextWidths = "<StringColDef><CD n='name' l='20' ol='0'/><CD n='city' l='12' ol='0'/></StringColDef>";
const std::string kFields = "<e path='id'/><e path='name'/><e path='city'/><e path='price'/><e path='quantity'/>";

// The folder of the inputs, made once, and the flows that read and write there.
class Workbench {
public:
    Workbench() : catalog_(ActionCatalog::load(discarded_)) {
        if (!catalog_) return;
        writeText(path("table.tsv"), tableText());
        writeText(path("table.dbf"), dbfBytes());
        writeText(path("table.jsonl"), jsonLines());
        writeText(path("table.xml"), xmlDocument());
        // The readers' other inputs come from our writers.
        for (const char* writer : {"writeExcel", "writeParquet", "writeSAS"}) {
            const auto flow = load(writerFlow(writer, "table"));
            if (!flow || failed((*flow)->run())) failure_ = std::string("cannot prepare the input of ") + writer;
        }
    }

    // Null, and a reason, when something is wrong.
    const char* failure() const {
        if (!catalog_) return "cannot load the plug-in";
        return failure_.empty() ? nullptr : failure_.c_str();
    }

    // The files of the flow are named "${bench}/...".
    Result<std::unique_ptr<Flow>> load(const std::string& actions) const {
        auto flow = Flow::load(QByteArray::fromStdString("<flow version='3.03'>" + actions + "</flow>"), *catalog_);
        if (flow) (*flow)->parameters().variables = {{"bench", folder_.path()}};
        return flow;
    }

    // A writer fed by readTable, writing the file `stem` with the extension of its format.
    // The rows that a reader, as the action of index 1, gives.
    long rowsRead(const std::string& reader) {
        const auto flow = load(reader + "<printTable idx='2' from='1'/>");
        discarded_.str({});
        if (!flow || failed((*flow)->run())) return -1;
        const std::string printed = discarded_.str();
        return static_cast<long>(std::count(printed.begin(), printed.end(), '\n')) - 1;  // the header
    }

    static std::string writerFlow(const std::string& tag, const std::string& stem) {
        const std::string feed = "<readTable idx='1' file='${bench}/table.tsv'/>";
        const auto writer = [&](const char* fileSetting, const char* extension, const std::string& children = {}) {
            return feed + "<" + tag + " idx='2' from='1' " + fileSetting + "='${bench}/" + stem + extension + "'>" +
                   children + "</" + tag + ">";
        };
        if (tag == "writeExcel") return writer("fileNameDestination", ".xlsx");
        if (tag == "writeJSON") return writer("fileName", ".json");
        if (tag == "writeXML") return writer("fileName", ".xml");
        if (tag == "writeParquet") return writer("file", ".parquet");
        if (tag == "writeSAS") return writer("fileName", ".sas7bdat", kTextWidths);
        if (tag == "writeSASXPT") return writer("fileName", ".xpt", kTextWidths);
        return feed;
    }

private:
    std::string path(const std::string& name) const {
        return folder_.filePath(QString::fromStdString(name)).toStdString();
    }

    std::ostringstream discarded_;  // what printTable would print
    Result<ActionCatalog> catalog_;
    QTemporaryDir folder_;
    std::string failure_;
};

Workbench& workbench() {
    static Workbench bench;
    return bench;
}

// Runs a flow once for each iteration. The flow is loaded once, as the host runs a flow again.
void runFlow(benchmark::State& state, const std::string& actions) {
    if (const char* failure = workbench().failure()) {
        state.SkipWithError(failure);
        return;
    }
    const auto flow = workbench().load(actions);
    if (!flow) {
        state.SkipWithError(qPrintable(flow.reason()));
        return;
    }
    for (auto _ : state) {
        if (failed((*flow)->run())) {
            state.SkipWithError("the flow failed");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

// A reader that gave fewer rows would be quick for the wrong reason.
void reader(benchmark::State& state, const std::string& element) {
    if (!workbench().failure() && workbench().rowsRead(element) != kRows) {
        state.SkipWithError("the reader does not give the rows of the table");
        return;
    }
    runFlow(state, element);
}
void writer(benchmark::State& state, const char* tag) { runFlow(state, Workbench::writerFlow(tag, "out")); }

// CPU time is that of the whole process, since some readers read ahead in a thread of their own.
void timed(benchmark::internal::Benchmark* bench) { bench->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime(); }

BENCHMARK_CAPTURE(writer, ReadTable, "readTable")->Apply(timed);
BENCHMARK_CAPTURE(reader, ReadXBF, "<ReadXBF idx='1' fileName='${bench}/table.dbf'/>")->Apply(timed);
BENCHMARK_CAPTURE(reader, readExcel, "<readExcel idx='1' fileName='${bench}/table.xlsx'/>")->Apply(timed);
BENCHMARK_CAPTURE(reader, readJSON,
                  "<readJSON idx='1' oneJSONPerRow='1' fileName='${bench}/table.jsonl'><Level initialPath=''>" +
                      kFields + "</Level></readJSON>")
    ->Apply(timed);
BENCHMARK_CAPTURE(reader, readXML,
                  "<readXML idx='1' fileName='${bench}/table.xml'><Level initialPath='orders' subtagName='order'>" +
                      kFields + "</Level></readXML>")
    ->Apply(timed);
BENCHMARK_CAPTURE(reader, readParquet, "<readParquet idx='1' fileName='${bench}/table.parquet'/>")->Apply(timed);
BENCHMARK_CAPTURE(reader, readStat, "<readStat idx='1' fileName='${bench}/table.sas7bdat'/>")->Apply(timed);
BENCHMARK_CAPTURE(writer, writeExcel, "writeExcel")->Apply(timed);
BENCHMARK_CAPTURE(writer, writeJSON, "writeJSON")->Apply(timed);
BENCHMARK_CAPTURE(writer, writeXML, "writeXML")->Apply(timed);
BENCHMARK_CAPTURE(writer, writeParquet, "writeParquet")->Apply(timed);
BENCHMARK_CAPTURE(writer, writeSAS, "writeSAS")->Apply(timed);
BENCHMARK_CAPTURE(writer, writeSASXPT, "writeSASXPT")->Apply(timed);

// One text of 16 million characters that comes 4 KiB at a time, as from a pipe: its time should follow its length.
void longTextInSmallReads(benchmark::State& state, bool json) {
    const std::string text(16'000'000, 'x');
    const std::string document = json ? "[\"" + text + "\"]" : "<a>" + text + "</a>";
    for (auto _ : state) {
        TrickleSource source(document, 4096);
        std::unique_ptr<PullParser> parser;
        if (json) {
            parser = std::make_unique<JSONPullParser>(&source, 1 << 16);
        } else {
            parser = std::make_unique<XMLPullParser>(&source, 1 << 16);
        }
        parser->setLongestToken(std::size_t{1} << 25);
        std::size_t length = 0;
        for (PullToken token = parser->nextToken(); token != PullToken::EndOfData; token = parser->nextToken()) {
            if (token == PullToken::Error) {
                state.SkipWithError("the document does not parse");
                return;
            }
            if (token == PullToken::Text) length = parser->text().size();
        }
        benchmark::DoNotOptimize(length);
    }
}
BENCHMARK_CAPTURE(longTextInSmallReads, JsonLongText, true)->Apply(timed);
BENCHMARK_CAPTURE(longTextInSmallReads, XmlLongText, false)->Apply(timed);

}  // namespace
}  // namespace brisvane

int main(int argc, char** argv) {
    const QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// How long readExcel takes for a sheet of numbers and shared strings, at two sizes: the second, four times the rows,
// should take about four times as long.
#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <sstream>
#include <string>

#include "console/flow.h"
#include "office/excel_reader/xlsx_builder.h"

namespace brisvane {
namespace {

// Ten columns: five numbers and five texts, of which every row brings one new one.
std::string sheetRows(int rows, std::vector<std::string>& sharedStrings) {
    std::string data;
    for (int row = 1; row <= rows; ++row) {
        const std::string number = std::to_string(row);
        data += "<row r=\"" + number + "\" spans=\"1:10\">";
        for (int column = 0; column < 10; ++column) {
            const std::string reference = std::string(1, static_cast<char>('A' + column)) + number;
            if (column < 5) {
                data += "<c r=\"" + reference + "\"><v>" + std::to_string(row * (column + 1)) + ".25</v></c>";
                continue;
            }
            const int index = column == 9 ? static_cast<int>(sharedStrings.size()) : column - 5;
            if (column == 9) sharedStrings.push_back("<t>note " + number + " of the sheet</t>");
            data += "<c r=\"" + reference + "\" t=\"s\"><v>" + std::to_string(index) + "</v></c>";
        }
        data += "</row>";
    }
    return data;
}

void readExcel(benchmark::State& state) {
    const QTemporaryDir folder;
    const std::string path = folder.filePath("book.xlsx").toStdString();
    XlsxBook book;
    book.sharedStrings = {"<t>paid</t>", "<t>TX-8B90ED42856C</t>", "<t>2019-04-20</t>", "<t>Paris</t>"};
    book.sheets[0].second = sheetRows(static_cast<int>(state.range(0)), book.sharedStrings);
    book.write(path);

    std::ostringstream printed;
    auto catalog = ActionCatalog::load(printed);
    if (!catalog) {
        state.SkipWithError(catalog.reason().toStdString().c_str());
        return;
    }
    const std::string document = "<flow version='3.03'><readExcel idx='1' fileName='" + path + "'/></flow>";
    for (auto _ : state) {
        auto flow = Flow::load(QByteArray::fromStdString(document), *catalog);
        if (!flow || failed((*flow)->run())) {
            state.SkipWithError("the flow failed");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(readExcel)->Arg(25000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace brisvane

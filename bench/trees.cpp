// Builds the tree of one record at a time from generated XML and JSON documents, and looks up each column's value
// in it, as the XML and JSON readers do. Run with --benchmark_filter=... to pick a case.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <type_traits>

#include "markup/dom.h"
#include "markup/json_pull_parser.h"
#include "markup/xml_pull_parser.h"

namespace brisvane {
namespace {

constexpr int kRecords = 20000;
// The index of a name here is the column number that field() switches on, and jsonDocument()
// writes columns 0 and 1 as bare numbers. A change of order must be made in those places too.
constexpr std::array<std::u16string_view, 6> kColumns = {u"id", u"price", u"status", u"code", u"city", u"note"};

// A UTF-8 document in memory, read from its start again for every pass.
class TextSource final : public ByteSource {
public:
    explicit TextSource(std::string text) : text_(std::move(text)) {}

    // Gives as many bytes as the buffer and the remaining text allow, and 0 once the text is used
    // up. next_ never passes the size of the text, so the unsigned subtraction cannot wrap.
    std::ptrdiff_t read(std::span<char> buffer) override {
        const std::size_t count = std::min(buffer.size(), text_.size() - next_);
        std::copy_n(text_.data() + next_, count, buffer.data());
        next_ += count;
        return static_cast<std::ptrdiff_t>(count);
    }
    void reset() override { next_ = 0; }

private:
    std::string text_;
    std::size_t next_ = 0;
};

// The value depends on record and column alone, so both documents hold the same data and every run
// repeats it. Record 205 has the price 205.5, as 205 % 100 is 5 and gets no leading zero.
std::string field(int record, int column) {
    switch (column) {
        case 0:
            return std::to_string(record);
        case 1:
            return std::to_string(record % 9973) + "." + std::to_string(record % 100);
        case 2:
            return record % 3 == 0 ? "paid" : "returned";
        case 3:
            // The product is reduced before the addition, so the number keeps seven digits: record
            // 200 gives 1583800 % 1000000 = 583800, thus TX-1583800. The largest product, 19999 *
            // 7919, still fits a 32-bit int.
            return "TX-" + std::to_string(1000000 + record * 7919 % 1000000);
        case 4:
            return record % 2 == 0 ? "Paris" : "Madrid";
        default:
            return record % 5 == 0 ? "door R&D at café" : "box new";
    }
}

// Narrows each UTF-16 unit to one char, which is right only for ASCII names such as those in
// kColumns.
std::string utf8(std::u16string_view name) { return {name.begin(), name.end()}; }

std::string xmlDocument() {
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<data>\n";
    for (int record = 0; record < kRecords; ++record) {
        text += "<row>";
        for (int column = 0; column < static_cast<int>(kColumns.size()); ++column) {
            std::string value = field(record, column);
            // Replacing the first ampersand is enough, because field() puts at most one in a value
            // and no '<' at all.
            if (const std::size_t amp = value.find('&'); amp != std::string::npos) value.replace(amp, 1, "&amp;");
            const std::string name = utf8(kColumns[column]);
            text += "<" + name + ">" + value + "</" + name + ">";
        }
        text += "</row>\n";
    }
    return text + "</data>\n";
}

std::string jsonDocument() {
    std::string text = "[";
    for (int record = 0; record < kRecords; ++record) {
        text += record == 0 ? "{" : ",\n{";
        for (int column = 0; column < static_cast<int>(kColumns.size()); ++column) {
            const std::string value = field(record, column);
            text += (column == 0 ? "\"" : ",\"") + utf8(kColumns[column]) + "\":";
            // Text goes between quotes without escaping, which holds as long as field() makes no
            // quote, backslash or control character.
            text += column <= 1 ? value : "\"" + value + "\"";
        }
        text += "}";
    }
    return text + "]\n";
}

// The records below the path; JSON records are the items of the array at the top, with the empty name.
template <class Parser>
void readRecords(benchmark::State& state, const std::string& document, std::u16string_view listPath) {
    TextSource source(document);
    Parser parser(&source, std::size_t{3} << 20);
    if constexpr (std::is_same_v<Parser, JSONPullParser>) parser.setArrayItemName(u"");
    DomBuilder builder;
    for (auto _ : state) {
        source.reset();
        parser.reset();
        // Both generators write UTF-8, so the encoding is stated rather than detected, and this is
        // done on every pass, after the reset.
        parser.setAutoDetectEncoding(false);
        (void)parser.setCharEncoding(CharEncoding::Utf8);
        if (!parser.findPath(listPath, '/', true, nullptr)) state.SkipWithError("no list of records");
        for (;;) {
            DomNode record = builder.parseNextElement(parser);
            if (record.isEmpty()) break;
            // A nameless node with a single child is taken for a wrapper and replaced by that
            // child, so that the lookups below search the fields. A node that holds the six
            // columns itself has six children and stays as it is.
            if (!record.getName() && record.nChildNode() == 1) record = record.getChildNode(0);
            for (const std::u16string_view column : kColumns) benchmark::DoNotOptimize(record.getValueOfName(column));
        }
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(document.size()));
}

// The document is built as an argument, before the timed loop begins, so its cost is not measured.
void xmlRecords(benchmark::State& state) { readRecords<XMLPullParser>(state, xmlDocument(), u"data"); }
void jsonRecords(benchmark::State& state) { readRecords<JSONPullParser>(state, jsonDocument(), u""); }

BENCHMARK(xmlRecords)->Unit(benchmark::kMillisecond);
BENCHMARK(jsonRecords)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace brisvane

BENCHMARK_MAIN();

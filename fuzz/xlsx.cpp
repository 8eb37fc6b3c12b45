// An XLSX workbook from any bytes: the zip archive through the entry source, the workbook's structure, its shared
// strings and styles, and the rows of each sheet with their cells decoded as the reader decodes them. The input is
// the archive, or the contents of its parts (see writePackage).

#include <QString>

#include "common/wide_double.h"
#include "fuzz_support.h"
#include "markup/tree_text.h"
#include "office/excel_reader/column_letters.h"
#include "office/excel_reader/xlsx_package.h"
#include "office/excel_reader/xlsx_texts.h"

using namespace brisvane;

namespace {

constexpr int kMostSheets = 4;
constexpr int kMostRows = 20000;

constexpr std::initializer_list<const char*> kWorkbookParts = {
    "xl/workbook.xml",          "xl/_rels/workbook.xml.rels", "xl/sharedStrings.xml", "xl/styles.xml",
    "xl/worksheets/sheet1.xml", "xl/worksheets/sheet2.xml",   "[Content_Types].xml"};

std::size_t lengthOf(const char16_t* treeText) { return treeText ? tree_text::view(treeText).size() : 0; }

const char16_t* firstText(DomNode element) { return element.nText() > 0 ? element.getText(0) : nullptr; }

// What the reader makes of one cell, by its type.
std::size_t readCell(DomNode cell, const std::vector<Cell>& strings, const std::vector<std::uint8_t>& kinds,
                     bool date1904, RowBuffer& buffer) {
    const char16_t* const reference = attributeNamed(cell, u"r");
    std::size_t sum = reference ? static_cast<std::size_t>(columnLettersToNumber(tree_text::view(reference))) : 0;
    const char16_t* const typeText = attributeNamed(cell, u"t");
    const std::u16string_view type = typeText ? tree_text::view(typeText) : std::u16string_view();
    const DomNode value = childNamed(cell, u"v");
    if (!type.empty() && type[0] == 's') {
        const std::int64_t index = leadingNumber(firstText(value), 0);
        if (index >= 0 && static_cast<std::size_t>(index) < strings.size())
            sum += fuzz::touchText(strings[static_cast<std::size_t>(index)]);
        return sum;
    }
    if (!type.empty() && type[0] == 'i') {
        const DomNode item = childNamed(cell, u"is");
        if (const auto text = stringItemText(item)) sum += text->size();
        return sum;
    }
    if (const auto formula = joinedText(childNamed(cell, u"f"))) sum += formula->size();
    const char16_t* const text = firstText(value);
    const std::optional<std::u16string> joined = text ? std::nullopt : joinedText(value);
    if (!text && !joined) return sum;
    const std::u16string_view units = text ? tree_text::view(text) : std::u16string_view(*joined);
    bool ok = false;
    const double serial = parseWideDouble(units, ok);
    const std::int64_t style = leadingNumber(attributeNamed(cell, u"s"), 0);
    if (ok && style >= 0 && static_cast<std::size_t>(style) < kinds.size() &&
        kinds[static_cast<std::size_t>(style)] != 0) {
        if (const auto date = serialDateCell(buffer, serial, kinds[static_cast<std::size_t>(style)], date1904))
            sum += fuzz::touchText(*date);
        if (const auto milliseconds = serialToEpochMilliseconds(serial, date1904))
            sum += static_cast<std::size_t>(*milliseconds & 1);
    }
    if (text) sum += fuzz::touchText(excelCellInPlace(text));
    return sum;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::initialise(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString path = fuzz::writePackage("book.xlsx", fuzz::textOf({data, size}), kWorkbookParts);
    XlsxPackage package;
    package.setBlockSize(std::size_t{1} << 16);
    if (!package.open(path)) return 0;

    RowBuffer stringBuffer;
    std::vector<Cell> strings;
    if (package.readSharedStrings(stringBuffer, strings) != 0) return 0;
    std::vector<std::uint8_t> kinds;
    (void)package.readDateKinds(size % 2 == 0, kinds);
    XlsxPackage::Workbook workbook;
    if (package.readWorkbook(workbook, 6) != 0) return 0;
    QStringList names;
    (void)xlsxSheetNames(package, names);

    std::size_t sum = 0;
    RowBuffer cellBuffer;
    for (std::size_t s = 0; s < workbook.sheets.size() && s < kMostSheets; ++s) {
        QString target;
        if (package.findTarget(workbook.sheets[s].relationId, target) != 0) continue;
        if (package.openWorksheet(target) != 0) continue;
        for (int r = 0; r < kMostRows; ++r) {
            int status = 0;
            const DomNode row = package.nextElement(status);
            if (row.isEmpty()) break;
            cellBuffer.reset();
            sum += static_cast<std::size_t>(leadingNumber(attributeNamed(row, u"r"), -1) & 1);
            sum += lengthOf(row.getAttribute(u"spans"));
            for (int c = 0; c < row.nChildNode(); ++c) {
                sum += readCell(row.getChildNode(c), strings, kinds, workbook.date1904, cellBuffer);
            }
        }
    }
    fuzz::keep(sum);
    return 0;
}

#include "office/excel_reader/xlsx_package.h"

#include <algorithm>
#include <climits>
#include <stdexcept>
#include <unordered_map>

#include "common/cells.h"
#include "core/packed_utf16_string.h"
#include "markup/names.h"
#include "markup/tree_text.h"
#include "office/excel_reader/xlsx_texts.h"

namespace brisvane {
namespace {

constexpr int kEndOfElement = static_cast<int>(PullParserError::NoTagFound);
constexpr std::size_t kPartBufferBytes = 0x100000;
constexpr std::size_t kMostColumns = 16384;

QString qStringOf(const char16_t* treeText) {
    if (!treeText) return {};
    const std::u16string_view text = tree_text::view(treeText);
    return QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
}

// A part's name in the package: a leading slash goes, "xl/" comes in front of names relative to it.
std::string entryOfTarget(const QString& target) {
    QString name = target.startsWith('/') ? target.mid(1) : target;
    if (!name.startsWith("xl/")) name.prepend("xl/");
    return name.toStdString();
}

}  // namespace

XlsxPackage::XlsxPackage() : parser_(&source_, kPartBufferBytes) {
    parser_.setAutoDetectEncoding(false);
    (void)parser_.setCharEncoding(CharEncoding::Utf8);
    parser_.discardNameSpaces = true;
    // Texts keep their blanks: only the elements decide what a text is.
    builder_.setTrimText(false);
    builder_.setSkipBlankText(false);
    builder_.setSkipClears(false);
    builder_.setTrimAttributeValues(false);
}

void XlsxPackage::close() {
    source_.closeArchive();
    parser_.reset();
    parser_.freeBuffers();
    builder_.release();
    scanner_.release();
    text_ = {};
}

void XlsxPackage::setBlockSize(std::size_t bytes) {
    parser_.reset();
    (void)parser_.setBufferSize(3 * bytes);
    builder_.setBlockSize(bytes);
    scanner_.setBufferSize(bytes);
}

bool XlsxPackage::begin(const std::string& entry, Qt::CaseSensitivity sensitivity) {
    withoutRows_ = false;
    parser_.reset();
    scanner_.reset();
    scanner_.setMostChildren(SIZE_MAX);
    scanner_.setMostTextUnits(PackedUtf16String::kMaxUnits);
    return source_.openEntry(entry, sensitivity);
}

XlsxElementScanner::Step XlsxPackage::refuseLongText(XlsxElementScanner::Step step) const {
    // As a cell would refuse it, but before the text is read whole.
    if (step == XlsxElementScanner::Step::Damage && scanner_.textTooLong())
        throw std::length_error("a text is too long for a cell");
    return step;
}

DomNode XlsxPackage::nextElement(int& status) {
    DomNode node = builder_.parseNextElement(parser_);
    status = builder_.results().error;
    if (status == kEndOfElement) {
        status = 0;
        return {};
    }
    // Blanks in front of the element leave it inside the build's root.
    if (!node.isEmpty() && !node.getName()) node = node.getChildNode(0);
    return node;
}

int XlsxPackage::readSharedStrings(RowBuffer& buffer, std::vector<Cell>& strings,
                                   const std::function<bool()>& stopped) {
    constexpr std::size_t kStopCheck = 4096;  // strings between two looks at the run
    strings.clear();
    buffer.reset();
    if (!begin("xl/sharedStrings.xml", Qt::CaseInsensitive)) return 0;
    if (!scanner_.enter({"sst"})) return scanner_.damaged() ? 2 : 1;
    for (;;) {
        switch (refuseLongText(scanner_.next())) {
            case XlsxElementScanner::Step::End:
                return 0;
            case XlsxElementScanner::Step::Damage:
                return 2;
            case XlsxElementScanner::Step::Element:
                break;
        }
        if (strings.size() % kStopCheck == 0 && stopped()) return 0;
        const XlsxElementScanner::Node& item = scanner_.element();
        // Mostly a single text, which is converted straight from the part's bytes.
        const int only = item.firstChild;
        if (only >= 0 && scanner_.node(only).nextSibling < 0 && scanner_.node(only).name == "t") {
            const std::string_view plain = XlsxElementScanner::plainContent(scanner_.node(only));
            if (!plain.empty()) {
                strings.push_back(utf8TextCell(buffer, plain, true));
                continue;
            }
        }
        text_.clear();
        strings.push_back(stringItemText(scanner_, item, text_) ? utf8TextCell(buffer, text_, true) : kMissingTextCell);
    }
}

QString XlsxPackage::attributeText(const XlsxElementScanner::Node& node, std::string_view name) {
    const std::string_view raw = scanner_.attributeValue(node, name);
    if (!raw.data()) return {};
    text_.clear();
    XlsxElementScanner::appendDecoded(raw, text_);
    return QString::fromUtf8(text_.data(), static_cast<qsizetype>(text_.size()));
}

// Both parts are read an element at a time, for a workbook may hold millions of styles or sheets.
int XlsxPackage::readDateKinds(bool allAreDateTimes, std::vector<std::uint8_t>& kinds) {
    kinds.clear();
    // A workbook's own format replaces the built-in one of that number, unless it shows no date.
    std::unordered_map<std::int64_t, int> customKinds;
    if (!begin("xl/styles.xml", Qt::CaseInsensitive)) return 0;
    if (scanner_.enter({"styleSheet", "numFmts"})) {
        while (scanner_.next() == XlsxElementScanner::Step::Element) {
            const QString code = attributeText(scanner_.element(), "formatCode");
            const int kind = dateKindOfFormat(
                {reinterpret_cast<const char16_t*>(code.utf16()), static_cast<std::size_t>(code.size())});
            if (kind != 0)
                customKinds.emplace(leadingNumber(scanner_.attributeValue(scanner_.element(), "numFmtId"), 0), kind);
        }
    }
    // Damage after the styles that count loses nothing.
    if (!begin("xl/styles.xml", Qt::CaseInsensitive) || !scanner_.enter({"styleSheet", "cellXfs"})) return 0;
    while (scanner_.next("xf") == XlsxElementScanner::Step::Element) {
        const std::int64_t number = leadingNumber(scanner_.attributeValue(scanner_.element(), "numFmtId"), 0);
        const auto custom = customKinds.find(number);
        const int kind = custom != customKinds.end()        ? custom->second
                         : number >= 0 && number <= INT_MAX ? dateKindOfBuiltInFormat(static_cast<int>(number))
                                                            : 0;
        kinds.push_back(static_cast<std::uint8_t>(kind != 0 && allAreDateTimes ? 3 : kind));
    }
    return 0;
}

int XlsxPackage::readWorkbook(Workbook& workbook, int parseError,
                              const std::function<bool(qsizetype, QStringView)>& isWanted) {
    workbook = {};
    if (!begin("xl/workbook.xml")) return 3;
    if (!scanner_.enter({"workbook", "sheets"})) return scanner_.damaged() ? parseError : 4;
    for (;;) {
        const XlsxElementScanner::Step step = scanner_.next();
        if (step == XlsxElementScanner::Step::Damage) return parseError;
        if (step == XlsxElementScanner::Step::End) break;
        const XlsxElementScanner::Node& sheet = scanner_.element();
        workbook.sheetNames << attributeText(sheet, "name");
        const qsizetype position = workbook.sheetNames.size() - 1;
        if (isWanted && isWanted(position, workbook.sheetNames.back())) {
            workbook.chosen = position;
            workbook.relationId = attributeText(sheet, "id");
            break;
        }
    }
    // The date system stands before the sheets; what stands after them loses nothing.
    if (begin("xl/workbook.xml") && scanner_.enter({"workbook"}) &&
        scanner_.next("workbookPr") == XlsxElementScanner::Step::Element) {
        const QString date1904 = attributeText(scanner_.element(), "date1904");
        workbook.date1904 = date1904 == "1" || date1904.compare("true", Qt::CaseInsensitive) == 0;
    }
    return 0;
}

int XlsxPackage::findTarget(const QString& relationId, QString& target) {
    target.clear();
    if (!begin("xl/_rels/workbook.xml.rels")) return 7;
    if (!parser_.findPath(u"Relationships", '/', true, nullptr)) return 8;
    for (;;) {
        int status = 0;
        const DomNode relation = nextElement(status);
        if (status != 0) return 9;
        if (relation.isEmpty()) return 0;
        if (qStringOf(relation.getAttribute(u"Id")) == relationId) {
            target = qStringOf(relation.getAttribute(u"Target"));
            return 0;
        }
    }
}

int XlsxPackage::openWorksheet(const QString& target) {
    const std::string entry = entryOfTarget(target);
    if (target.isEmpty() || !begin(entry)) return 10;
    // A row has room for no more cells than a sheet has columns: any more can only repeat a column, where the first
    // counts, or lie beyond the last.
    scanner_.setMostChildren(kMostColumns);
    if (scanner_.enter({"worksheet", "sheetData"})) return 0;
    if (scanner_.damaged()) return 10;
    // A chart sheet or a dialog sheet is a sheet without rows.
    for (const std::string_view root : {"chartsheet", "dialogsheet"}) {
        if (!begin(entry)) return 10;
        if (scanner_.enter({root})) {
            withoutRows_ = true;
            return 0;
        }
        if (scanner_.damaged()) return 10;
    }
    return 10;
}

int xlsxSheetNames(XlsxPackage& package, QStringList& names) {
    names.clear();
    XlsxPackage::Workbook workbook;
    if (const int error = package.readWorkbook(workbook, 6)) return error;
    names = std::move(workbook.sheetNames);
    return 0;
}

}  // namespace brisvane

#include "office/excel_reader/xlsx_package.h"

#include <algorithm>

#include "common/cells.h"
#include "markup/names.h"
#include "markup/tree_text.h"
#include "office/excel_reader/xlsx_texts.h"

namespace brisvane {
namespace {

constexpr int kEndOfElement = static_cast<int>(PullParserError::NoTagFound);
constexpr std::size_t kPartBufferBytes = 0x100000;

QString qStringOf(const char16_t* treeText) {
    if (!treeText) return {};
    const std::u16string_view text = tree_text::view(treeText);
    return QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
}

std::int64_t numberOf(const char16_t* treeText) { return treeText ? leadingNumber(tree_text::view(treeText), 0) : 0; }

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
    parser_.reset();
    scanner_.reset();
    return source_.openEntry(entry, sensitivity);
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
        switch (scanner_.next()) {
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

int XlsxPackage::readDateKinds(bool allAreDateTimes, std::vector<std::uint8_t>& kinds) {
    kinds.clear();
    if (!begin("xl/styles.xml", Qt::CaseInsensitive)) return 0;
    if (!parser_.findPath(u"styleSheet", '/', true, nullptr)) return 0;
    std::vector<std::pair<int, int>> customFormats;  // number, kind
    std::vector<int> styleFormats;                   // of each cell style
    for (;;) {
        int status = 0;
        const DomNode part = nextElement(status);
        if (part.isEmpty()) break;  // damage after the styles that count loses nothing
        if (equalsWithoutCase(part.name(), u"numFmts")) {
            for (int i = 0; i < part.nChildNode(); ++i) {
                const DomNode format = part.getChildNode(i);
                const char16_t* const code = format.getAttribute(u"formatCode");
                const int kind = code ? dateKindOfFormat(tree_text::view(code)) : 0;
                customFormats.emplace_back(static_cast<int>(numberOf(format.getAttribute(u"numFmtId"))), kind);
            }
        } else if (equalsWithoutCase(part.name(), u"cellXfs")) {
            for (int i = 0; i < part.nChildNode(); ++i) {
                const DomNode style = part.getChildNode(i);
                if (!equalsWithoutCase(style.name(), u"xf")) continue;
                styleFormats.push_back(static_cast<int>(numberOf(style.getAttribute(u"numFmtId"))));
            }
        }
    }
    const auto kindOf = [&](int number) {
        // A workbook's own format replaces the built-in one of that number, unless it shows no date.
        for (const auto& [custom, kind] : customFormats) {
            if (custom == number && kind != 0) return kind;
        }
        return dateKindOfBuiltInFormat(number);
    };
    kinds.reserve(styleFormats.size());
    for (const int number : styleFormats) {
        const int kind = kindOf(number);
        kinds.push_back(static_cast<std::uint8_t>(kind != 0 && allAreDateTimes ? 3 : kind));
    }
    return 0;
}

int XlsxPackage::readWorkbook(Workbook& workbook, int parseError) {
    workbook = {};
    if (!begin("xl/workbook.xml")) return 3;
    if (!parser_.findPath(u"workbook", '/', true, nullptr)) return 4;
    bool sheetsFound = false;
    for (;;) {
        int status = 0;
        const DomNode part = nextElement(status);
        if (status != 0) return sheetsFound ? 0 : parseError;
        if (part.isEmpty()) return sheetsFound ? 0 : 4;
        if (equalsWithoutCase(part.name(), u"workbookPr")) {
            const char16_t* const date1904 = part.getAttribute(u"date1904");
            if (date1904) {
                const std::u16string_view value = tree_text::view(date1904);
                workbook.date1904 = value == u"1" || equalsWithoutCase(value, u"true");
            }
        } else if (equalsWithoutCase(part.name(), u"sheets") && !sheetsFound) {
            sheetsFound = true;
            for (int i = 0; i < part.nChildNode(); ++i) {
                const DomNode sheet = part.getChildNode(i);
                workbook.sheets.push_back(
                    {qStringOf(sheet.getAttribute(u"name")), qStringOf(sheet.getAttribute(u"id"))});
            }
        }
    }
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
    if (target.isEmpty() || !begin(entryOfTarget(target))) return 10;
    return scanner_.enter({"worksheet", "sheetData"}) ? 0 : 10;
}

int xlsxSheetNames(XlsxPackage& package, QStringList& names) {
    names.clear();
    XlsxPackage::Workbook workbook;
    if (const int error = package.readWorkbook(workbook, 6)) return error;
    for (const XlsxPackage::Sheet& sheet : workbook.sheets) names << sheet.name;
    return 0;
}

}  // namespace brisvane

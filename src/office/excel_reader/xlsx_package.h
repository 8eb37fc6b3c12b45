#pragma once

#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/cell.h"
#include "core/row_buffer.h"
#include "markup/dom.h"
#include "markup/xml_pull_parser.h"
#include "office/excel_reader/xlsx_element_scanner.h"
#include "office/excel_reader/xlsx_entry_source.h"

namespace brisvane {

// An XLSX package, read straight out of the zip archive: the small parts that say where the sheets are with the pull
// parser and the tree, the shared strings and a sheet's rows, which make up nearly all of a workbook, with a scanner
// of their own. Element names are taken without their namespace prefix.
//
// The reading operations answer 0, or the number of the structure error that the package has.
class XlsxPackage {
public:
    XlsxPackage();

    bool open(const QString& path) { return source_.openArchive(path); }
    // Closes the package and gives the memory up.
    void close();
    // The sizes of the tree's blocks and of the parser's buffer, before a part is opened.
    void setBlockSize(std::size_t bytes);

    // The shared strings as cells in `buffer`, by index. A package without them has none. A workbook may hold millions,
    // so `stopped` is asked now and then; once it says yes, reading ends early and what was read is incomplete.
    int readSharedStrings(RowBuffer& buffer, std::vector<Cell>& strings, const std::function<bool()>& stopped);
    // The date kind (1 date, 2 time, 3 both) of each cell style, by index; every one is 3 with `allAreDateTimes`.
    // A package without styles has none.
    int readDateKinds(bool allAreDateTimes, std::vector<std::uint8_t>& kinds);

    struct Workbook {
        QStringList sheetNames;           // in workbook order, up to the chosen sheet
        std::optional<qsizetype> chosen;  // the position of the chosen sheet; none when no sheet is
        QString relationId;               // of the chosen sheet; empty when it has none
        bool date1904 = false;
    };
    // Walks the sheets up to the first that `isWanted` (position from 0, name) chooses, or all of them without it.
    // `parseError` is the number for damage among the sheets.
    int readWorkbook(Workbook& workbook, int parseError,
                     const std::function<bool(qsizetype, QStringView)>& isWanted = {});
    // The worksheet part that the relationship names; empty when none does.
    int findTarget(const QString& relationId, QString& target);
    // Opens the worksheet and stands before its first row element. A chart sheet or a dialog sheet opens as a sheet
    // without rows.
    int openWorksheet(const QString& target);

    // The next row element of the worksheet opened, in the scanner. Throws std::length_error for a text longer than
    // a cell holds, as soon as it is read.
    XlsxElementScanner::Step nextRow() {
        return withoutRows_ ? XlsxElementScanner::Step::End : refuseLongText(scanner_.next());
    }
    const XlsxElementScanner& scanner() const { return scanner_; }
    XlsxEntrySource& source() { return source_; }

private:
    bool begin(const std::string& entry, Qt::CaseSensitivity sensitivity = Qt::CaseSensitive);
    XlsxElementScanner::Step refuseLongText(XlsxElementScanner::Step step) const;
    // The decoded value of the scanned element's attribute; empty when it has none.
    QString attributeText(const XlsxElementScanner::Node& node, std::string_view name);
    // The next element inside the one being walked; the empty node at its end (status 0) or on damage (status set).
    DomNode nextElement(int& status);

    XlsxEntrySource source_;
    XMLPullParser parser_;
    DomBuilder builder_;
    XlsxElementScanner scanner_{source_};
    bool withoutRows_ = false;  // the part opened is a sheet that holds no rows
    std::string text_;
};

// The names of the sheets of an XLSX package, in workbook order; the number of a structure error when the package
// has none that can be read: 3 no workbook part, 4 no sheet list, 6 damage in it.
int xlsxSheetNames(XlsxPackage& package, QStringList& names);

}  // namespace brisvane

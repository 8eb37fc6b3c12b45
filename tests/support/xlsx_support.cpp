/*
 * Makes workbooks with different producers and turns workbooks into plain text that a test can
 * compare. The work is done by Python scripts, passed to the interpreter on standard input, and by
 * LibreOffice started from bash. Everything goes through outputOf(), so a script or command that
 * fails also fails the test. File names enter the bash commands as they stand, so each must be a
 * single plain word.
 */
#include "support/xlsx_support.h"

#include "support/shell.h"

namespace brisvane {
namespace {

// Debian's, which has openpyxl.
constexpr char kPython[] = "/usr/bin/python3 - ";

// Prints each sheet as a "==" line and its rows with tabs between the cells, then the defined
// names. An empty cell gives empty text, and strings are printed bare, so the text "4" and the
// number 4 look alike. A name that belongs to one sheet gets that sheet's index, counted from 0:
// "Local=Defines!$A$1@1". The scripts are raw literals, so "\t" reaches Python as an escape, and a
// parenthesis directly followed by a double quote would end the literal.
constexpr char kDump[] = R"(
import sys, datetime, openpyxl
book = openpyxl.load_workbook(sys.argv[1], data_only=sys.argv[2] == "values")
def text(value):
    if value is None: return ""
    if isinstance(value, str): return value
    if isinstance(value, datetime.datetime): return value.isoformat()
    return repr(value)
for sheet in book.worksheets:
    print("==", sheet.title)
    for row in sheet.iter_rows():
        print("\t".join(text(cell.value) for cell in row))
for name in book.defined_names.definedName:
    print(name.name + "=" + name.attr_text + ("" if name.localSheetId is None else "@" + str(name.localSheetId)))
)";

// Lists the entries in the order of the package's directory, with date and compression method but
// no time of day. The second pass reads every entry in full, because only that checks its
// checksum. A bad one is reported and the loop goes on; an exception of another type ends the
// script with an error.
constexpr char kListing[] = R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as package:
    for entry in package.infolist():
        print(entry.filename, "%04d-%02d-%02d" % entry.date_time[:3], entry.compress_type)
    for entry in package.infolist():
        try:
            package.read(entry)
        except zipfile.BadZipFile:
            print("damaged:", entry.filename)
)";

// Renames the sheet that a new workbook already has, so "Data" and "Other" are the only two. The
// name "Items" covers exactly the three appended rows and must grow with them.
constexpr char kOpenpyxl[] = R"(
import sys, openpyxl
from openpyxl.workbook.defined_name import DefinedName
book = openpyxl.Workbook()
data = book.active
data.title = "Data"
for row in [["item", "count"], ["nut", 4], ["bolt", 2]]:
    data.append(row)
book.create_sheet("Other")["A1"] = "other"
book.defined_names.append(DefinedName("Items", attr_text="Data!$A$1:$B$3"))
book.save(sys.argv[1])
)";

// Writes the package part by part, so the parts must agree with each other. Sheets are found
// through their relationship ids: "Uses" is rId1 and so sheet1.xml, although sheet2.xml comes
// first. In cells of type "s" the value is an index into the shared strings, so 0 is "defined" and
// 1 is "uses". The stored results must fit the formulas: Defines!B2 is 42, so B1 holds 42 and
// Global*2 holds 84. Rows 2 and 4 of "Uses" are absent. The entry date is fixed, so the package
// does not depend on the clock.
constexpr char kExcel[] = R"(
import sys, zipfile
main = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"'
relations = 'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"'
declaration = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\r\n'
kinds = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
types = "application/vnd.openxmlformats-officedocument.spreadsheetml."
parts = {
    "[Content_Types].xml": '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
        '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
        '<Default Extension="xml" ContentType="application/xml"/>'
        '<Override PartName="/xl/workbook.xml" ContentType="' + types + 'sheet.main+xml"/>'
        '<Override PartName="/xl/worksheets/sheet1.xml" ContentType="' + types + 'worksheet+xml"/>'
        '<Override PartName="/xl/worksheets/sheet2.xml" ContentType="' + types + 'worksheet+xml"/>'
        '<Override PartName="/xl/styles.xml" ContentType="' + types + 'styles+xml"/>'
        '<Override PartName="/xl/sharedStrings.xml" ContentType="' + types + 'sharedStrings+xml"/>'
        '<Override PartName="/xl/calcChain.xml" ContentType="' + types + 'calcChain+xml"/></Types>',
    "_rels/.rels": '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
        '<Relationship Id="rId1" Type="' + kinds + 'officeDocument" Target="xl/workbook.xml"/></Relationships>',
    "xl/_rels/workbook.xml.rels": '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
        '<Relationship Id="rId3" Type="' + kinds + 'styles" Target="styles.xml"/>'
        '<Relationship Id="rId2" Type="' + kinds + 'worksheet" Target="worksheets/sheet2.xml"/>'
        '<Relationship Id="rId1" Type="' + kinds + 'worksheet" Target="worksheets/sheet1.xml"/>'
        '<Relationship Id="rId5" Type="' + kinds + 'calcChain" Target="calcChain.xml"/>'
        '<Relationship Id="rId4" Type="' + kinds + 'sharedStrings" Target="sharedStrings.xml"/></Relationships>',
    "xl/workbook.xml": '<workbook ' + main + ' ' + relations + '><fileVersion appName="xl" lastEdited="5" '
        'lowestEdited="5" rupBuild="9302"/><bookViews><workbookView xWindow="120" yWindow="135" windowWidth="15180" '
        'windowHeight="7815"/></bookViews><sheets><sheet name="Uses" sheetId="1" r:id="rId1"/>'
        '<sheet name="Defines" sheetId="3" r:id="rId2"/></sheets><definedNames>'
        '<definedName name="Global">Defines!$B$2</definedName>'
        '<definedName name="Local" localSheetId="1">Defines!$A$1</definedName></definedNames>'
        '<calcPr calcId="145621"/></workbook>',
    "xl/styles.xml": '<styleSheet ' + main + '><fonts count="1"><font><sz val="11"/><name val="Calibri"/></font>'
        '</fonts><fills count="2"><fill><patternFill patternType="none"/></fill><fill><patternFill '
        'patternType="gray125"/></fill></fills><borders count="1"><border><left/><right/><top/><bottom/><diagonal/>'
        '</border></borders><cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/>'
        '</cellStyleXfs><cellXfs count="2"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/>'
        '<xf numFmtId="14" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/></cellXfs>'
        '<cellStyles count="1"><cellStyle name="Normal" xfId="0" builtinId="0"/></cellStyles></styleSheet>',
    "xl/worksheets/sheet2.xml": '<worksheet ' + main + ' ' + relations + '><dimension ref="A1:B2"/><sheetData>'
        '<row r="1" spans="1:2"><c r="A1" t="s"><v>0</v></c></row><row r="2" spans="1:2"><c r="B2"><v>42</v></c>'
        '</row></sheetData><pageMargins left="0.7" right="0.7" top="0.75" bottom="0.75" header="0.3" footer="0.3"/>'
        '</worksheet>',
    "xl/worksheets/sheet1.xml": '<worksheet ' + main + ' ' + relations + '><dimension ref="A1:B5"/><sheetViews>'
        '<sheetView tabSelected="1" workbookViewId="0"/></sheetViews><sheetFormatPr defaultRowHeight="15"/>'
        '<sheetData><row r="1" spans="1:2"><c r="A1" t="s"><v>1</v></c><c r="B1"><f>Defines!B2</f><v>42</v></c>'
        '</row><row r="3" spans="1:2"><c r="A3"><v>3</v></c></row><row r="5" spans="1:2"><c r="A5"><v>5</v></c>'
        '<c r="B5"><f>Global*2</f><v>84</v></c></row></sheetData><pageMargins left="0.7" right="0.7" top="0.75" '
        'bottom="0.75" header="0.3" footer="0.3"/></worksheet>',
    "xl/sharedStrings.xml": '<sst ' + main + ' count="2" uniqueCount="2"><si><t>defined</t></si><si><t>uses</t></si>'
        '</sst>',
    "xl/calcChain.xml": '<calcChain ' + main + '><c r="B1" i="1"/><c r="B5"/></calcChain>',
}
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as package:
    for name, text in parts.items():
        package.writestr(zipfile.ZipInfo(name, (2010, 5, 6, 7, 8, 10)), declaration + text, zipfile.ZIP_DEFLATED)
)";

}  // namespace

// The script compares its second argument with "values" only, so any other word leaves the
// formulas as text.
std::string workbookAsText(const std::string& file) { return outputOf(kPython + file + " formulas", kDump); }

// Shows the results stored in the file. Nothing is calculated, so a formula saved without a result
// appears as an empty cell.
std::string workbookValuesAsText(const std::string& file) { return outputOf(kPython + file + " values", kDump); }

std::string zipListing(const std::string& file) { return outputOf(kPython + file, kListing); }

std::string libreOfficeSheets(const std::string& file) {
    // A fresh profile keeps the run apart from the user's settings and from a running LibreOffice,
    // and the trap removes both folders even after a failure. The converter's own output is
    // discarded, so only the loop prints. It goes by file name, not by the order in the workbook,
    // and cuts each name up to its last hyphen: "t-Data.csv" gives "== Data.csv". If no CSV file
    // was made, the pattern stays unexpanded and cat fails, which fails the test.
    return outputOf(
        "profile=$(mktemp -d); out=$(mktemp -d); trap 'rm -rf $profile $out' EXIT; "
        "soffice -env:UserInstallation=file://$profile --headless --convert-to "
        "'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1' --outdir $out " +
        file + " >/dev/null 2>&1; for sheet in $out/*.csv; do echo \"== ${sheet##*-}\"; cat $sheet; done");
}

// The script prints nothing; outputOf() is used for its check of the status.
void makeOpenpyxlWorkbook(const std::string& file) { outputOf(kPython + file, kOpenpyxl); }

void makeLibreOfficeWorkbook(const std::string& file) {
    // LibreOffice needs a workbook to load, so the same content is first made under a temporary
    // name and then saved anew by LibreOffice.
    makeOpenpyxlWorkbook(file + ".made.xlsx");
    // The result goes to a folder of its own, where the pattern for mv matches just that one file,
    // whatever LibreOffice called it. The temporary workbook is removed last.
    outputOf(
        "profile=$(mktemp -d); out=$(mktemp -d); trap 'rm -rf $profile $out' EXIT; "
        "soffice -env:UserInstallation=file://$profile --headless --convert-to 'xlsx:Calc MS Excel 2007 XML' "
        "--outdir $out " +
        file + ".made.xlsx >/dev/null 2>&1; mv $out/*.xlsx " + file + "; rm " + file + ".made.xlsx");
}

void makeExcelWorkbook(const std::string& file) { outputOf(kPython + file, kExcel); }

}  // namespace brisvane

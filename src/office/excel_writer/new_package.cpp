/*
 * Builds the parts of a fresh workbook with one sheet as fixed XML, into which only the sheet
 * name, the defined names and the date format are put. The parts refer to each other by path and
 * id: the package relationships lead to the workbook, whose sheet carries rId1, which the workbook
 * relationships resolve to the worksheet. The content types list the same paths, so a path or id
 * has to change everywhere at once. The worksheet comes as a head and a tail, with its rows to go
 * between them.
 */
#include "office/excel_writer/new_package.h"

namespace brisvane {
namespace {

constexpr std::string_view kDeclaration = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)";
constexpr std::string_view kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
// Serves both as the namespace behind the r prefix and as the start of each relationship type, to
// which an ending such as /styles is added.
constexpr std::string_view kRelationshipTypes = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

std::string text(std::initializer_list<std::string_view> pieces) {
    std::string joined;
    for (const std::string_view piece : pieces) joined += piece;
    return joined;
}

}  // namespace

// A part without an Override gets the Default of its extension, here plain application/xml, so the
// workbook, the worksheet and the styles need entries of their own.
std::string newContentTypes() {
    return text(
        {kDeclaration, R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)",
         R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)",
         R"(<Default Extension="xml" ContentType="application/xml"/>)", R"(<Override PartName="/xl/workbook.xml" )",
         R"(ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>)",
         R"(<Override PartName="/xl/worksheets/sheet1.xml" )",
         R"(ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>)",
         R"(<Override PartName="/xl/styles.xml" )",
         R"(ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>)", "</Types>"});
}

std::string newPackageRelationships() {
    return text({kDeclaration,
                 R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)",
                 R"(<Relationship Id="rId1" Type=")", kRelationshipTypes,
                 R"(/officeDocument" Target="xl/workbook.xml"/></Relationships>)"});
}

// Targets are relative to the folder of the workbook part, so styles.xml means xl/styles.xml.
std::string newWorkbookRelationships() {
    return text({kDeclaration,
                 R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)",
                 R"(<Relationship Id="rId2" Type=")", kRelationshipTypes, R"(/styles" Target="styles.xml"/>)",
                 R"(<Relationship Id="rId1" Type=")", kRelationshipTypes,
                 R"(/worksheet" Target="worksheets/sheet1.xml"/></Relationships>)"});
}

// Cell style 0 is the plain one and style 1 carries dateFormatId, so a date cell has to name style
// 1. The id has to be built in or one of the three declared here: 165 shows a date with hours and
// minutes. The count attributes have to follow when an entry is added.
std::string newStyles(int dateFormatId) {
    const std::string id = std::to_string(dateFormatId);
    return text({R"(<?xml version="1.0" encoding="utf-8"?><x:styleSheet xmlns:x=")",
                 kMain,
                 R"(">)",
                 R"(<x:numFmts count="3"><x:numFmt numFmtId="164" formatCode="yyyy/mm/dd"/>)",
                 R"(<x:numFmt numFmtId="165" formatCode="yyyy/mm/dd\ h:mm"/>)",
                 R"(<x:numFmt numFmtId="166" formatCode="yyyy/mm/dd\ h:mm:ss"/></x:numFmts>)",
                 R"(<x:fonts count="1" x14ac:knownFonts="1" )",
                 R"(xmlns:x14ac="http://schemas.microsoft.com/office/spreadsheetml/2009/9/ac">)",
                 R"(<x:font><x:sz val="11"/><x:name val="Calibri"/><x:family val="2"/><x:scheme val="minor"/>)",
                 R"(</x:font></x:fonts>)",
                 R"(<x:fills count="2"><x:fill><x:patternFill patternType="none"/></x:fill>)",
                 R"(<x:fill><x:patternFill patternType="gray125"/></x:fill></x:fills>)",
                 R"(<x:borders count="1"><x:border><x:left/><x:right/><x:top/><x:bottom/><x:diagonal/></x:border>)",
                 R"(</x:borders>)",
                 R"(<x:cellStyleXfs count="1"><x:xf numFmtId="0" fontId="0" fillId="0" borderId="0"/>)",
                 R"(</x:cellStyleXfs>)",
                 R"(<x:cellXfs count="2"><x:xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0" />)",
                 R"(<x:xf numFmtId=")",
                 id,
                 R"(" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/></x:cellXfs>)",
                 R"(<x:cellStyles count="1"><x:cellStyle name="Normal" xfId="0" builtinId="0"/></x:cellStyles>)",
                 R"(<x:tableStyles count="0" defaultTableStyle="TableStyleMedium2" )",
                 R"(defaultPivotStyle="PivotStyleMedium9"/></x:styleSheet>)"});
}

std::string_view freshSheetHead() {
    // Built once and kept, so the returned view stays valid after the call. The sheetData element
    // is left open for the rows.
    static const std::string head =
        text({kDeclaration, R"(<worksheet xmlns=")", kMain, R"(" xmlns:r=")", kRelationshipTypes, R"(">)",
              R"(<sheetViews><sheetView workbookViewId="0"/></sheetViews><sheetData>)"});
    return head;
}

// Starts by closing the sheetData element that freshSheetHead leaves open.
std::string_view defaultSheetTail() {
    return R"(</sheetData><pageMargins left="0.7" right="0.7" top="0.75" bottom="0.75" header="0.3" footer="0.3"/>)"
           R"(</worksheet>)";
}

// The sheet name goes into an attribute as it stands, so it has to come escaped. Without a defined
// name the definedNames element is left out altogether, since the format does not allow an empty
// one.
std::string newWorkbook(const std::string& escapedSheetName, const std::string& definedNameElement) {
    return text({kDeclaration, R"(<workbook xmlns=")", kMain, R"(" xmlns:r=")", kRelationshipTypes, R"(">)",
                 R"(<fileVersion appName="xl" lastEdited="4" lowestEdited="4" rupBuild="4506"/>)",
                 R"(<bookViews><workbookView xWindow="420" yWindow="792" windowWidth="22428" windowHeight="8676"/>)",
                 R"(</bookViews><sheets><sheet name=")", escapedSheetName, R"(" sheetId="1" r:id="rId1"/></sheets>)",
                 definedNameElement.empty() ? "" : "<definedNames>" + definedNameElement + "</definedNames>",
                 "</workbook>"});
}

}  // namespace brisvane

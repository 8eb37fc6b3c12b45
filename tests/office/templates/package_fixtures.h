#pragma once

#include <string>
#include <utility>
#include <vector>

// Small Word and PowerPoint packages for the tests of the template writers, and what other programs read of them.
namespace brisvane {

using Parts = std::vector<std::pair<std::string, std::string>>;

// A package of exactly these entries, in this order.
void makePackage(const std::string& file, const Parts& parts);

// The parts that a Word document needs around the given body, which goes inside "w:body", and a styles part of
// these styles unless they are empty.
Parts wordParts(const std::string& body, const std::string& relationships = "", const std::string& styles = "");
// A presentation of one slide part for each given slide tree, each slide with the given relationships.
Parts slideParts(const std::vector<std::string>& slides, const std::string& relationships = "");

inline const std::string kContentTypesHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">";

// A Word document of these paragraphs, a run each, as python-docx makes it; `resaved`: as LibreOffice then saves it.
void makeWordDocument(const std::string& file, const std::vector<std::string>& paragraphs, bool resaved = false);
// Changes "word/document.xml" as Python's re.sub, with "." matching line ends too; the pattern must match.
void patchWordDocument(const std::string& file, const std::string& pattern, const std::string& replacement);

// The body's paragraphs as python's XML parser reads them: the texts of each, "|" for a break, a line each.
// Every XML part of the package is parsed, so that one that is not well-formed fails the test.
std::string wordTextOf(const std::string& file);
// The paragraphs and tables of the body as python-docx reads them: "p text", or "table style" and a line for each
// row, its cells' texts joined by " / ". Breaks are "|".
std::string docxBlocksOf(const std::string& file);
// What python-docx opens: each paragraph and table of the body, as docxBlocksOf gives them, but with the text of every
// run of a paragraph, also inside links, insertions, fields and content controls.
std::string wordBlocksOf(const std::string& file);
// The text of each document as LibreOffice converts it, after "== name".
std::string libreOfficeTextOf(const std::vector<std::string>& files);
// One entry's content, read by python's zipfile.
std::string entryOf(const std::string& file, const std::string& entry);
// The names of the entries, a line each.
std::string entriesOf(const std::string& file);

}  // namespace brisvane

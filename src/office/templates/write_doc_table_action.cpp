/*
 * Turns the rows of each input pin into a string of Word table markup and splices it into a copied
 * .docx where the pin's marker stands. run() drains the pins into tables_, one string per pin, and
 * only then opens the template package. The main document part goes through rewriteDocument() and
 * the styles part through rewriteStyles(). For a marker that is found, tableSpan() decides what to
 * cut and leaves in head_ and reopen_ the markup to write around the table. An index in markers_
 * is also the pin number and the index in tables_ and misplacedSaid_.
 */
#include "office/templates/write_doc_table_action.h"

#include <algorithm>
#include <span>

#include "action/settings.h"
#include "common/message.h"
#include "core/xml_values.h"
#include "office/templates/markup_text.h"
#include "office/templates/open_elements.h"

namespace brisvane {
namespace {

constexpr TemplateMessages kMessages{
    .cannotReadTemplate = "ERROR: cannot read Report Template file %1\n",
    .cannotWriteOutput = "ERROR: Cannot write Report file '%1'.\n",
    .sameFile = "ERROR: the output file '%1' is the template itself.\n",
    .emptyTemplate = "ERROR: template file is empty.\n",
    .cannotOpenPart = "ERROR: problem reading the template file(1)\n",
    .cannotReadPart = "ERROR: problem reading the template file(2)\n",
    .cannotWritePart = "\nERROR: problem writing the output file\n",
    .cannotCopyRead = "ERROR: cannot open file '%1' in the zipfile for read",
    .cannotCopyWrite = "ERROR: cannot open file '%1' in the zipfile for write",
    .cannotCloseOutput = "\nERROR: problem closing the output file\n",
    .stopsRun = false,
};

// Borders of size 4 are half a point wide, as w:sz counts eighths of a point. The style is based
// on TableNormal, so it belongs only in a styles part that has that style, which rewriteStyles()
// checks first.
constexpr std::string_view kTableGrid =
    "<w:style w:type=\"table\" w:styleId=\"TableGrid\"><w:name w:val=\"Table Grid\"/><w:basedOn w:val=\"TableNormal\"/>"
    "<w:uiPriority w:val=\"39\"/><w:rsid w:val=\"0040074F\"/><w:pPr><w:spacing w:after=\"0\" w:line=\"240\" "
    "w:lineRule=\"auto\"/></w:pPr><w:tblPr><w:tblBorders><w:top w:val=\"single\" w:sz=\"4\" w:space=\"0\" "
    "w:color=\"auto\"/><w:left w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/><w:bottom "
    "w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/><w:right w:val=\"single\" w:sz=\"4\" w:space=\"0\" "
    "w:color=\"auto\"/><w:insideH w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/><w:insideV "
    "w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/></w:tblBorders></w:tblPr></w:style>";

// The order of the children is the order of the pins: child 0 belongs to pin 0.
std::vector<TableMarker> loadMarkers(const XMLNode& node) {
    std::vector<TableMarker> markers;
    for (int i = 0; i < node.nChildNode(); ++i) {
        const XMLNode child = node.getChildNode(i);
        markers.push_back({xmltoa(child.getAttribute("markerName"), {}), xmltoa(child.getAttribute("colWidths"), {}),
                           xmltoa(child.getAttribute("styleID"), {}),
                           xmltob(child.getAttribute("includeHeaders"), true)});
    }
    // Without children there is still one pin, and its marker in the template is %T1%. So the list
    // is never empty, and the constructor gives the action at least one input pin.
    if (markers.empty()) markers.push_back({"T1", {}, {}, true});
    return markers;
}

}  // namespace

WriteDocTableAction::WriteDocTableAction(const XMLNode& node, GlobalParameters* parameters)
    : Action(node, parameters, ActionKind::Writer, 1),
      settings_(loadSettings<WriteDocTableSettings>(node)),
      markers_(loadMarkers(node)) {
    nbInputPins = static_cast<int>(markers_.size());
}

void WriteDocTableAction::saveSettings(QTextStream& out, const QString& hostText) const {
    saveAI(out, hostText, 2.2);
    saveAttributes(out, settings_, globalParameters());
    out << ">\n";
    for (const TableMarker& marker : markers_) {
        out << " <v markerName='" << settingsEscaped(marker.markerName) << "' colWidths='"
            << settingsEscaped(marker.colWidths) << "' styleID='" << settingsEscaped(marker.styleID) << "'";
        // Written only when off, because loadMarkers() takes a missing attribute as true.
        if (!marker.includeHeaders) out << " includeHeaders='0'";
        out << "/>\n";
    }
    out << "</writeDocTable>\n";
}

Status WriteDocTableAction::init() {
    // In this mode run() returns at once too, so empty or unusable names do no harm and are not
    // checked.
    if (globalParameters()->noFileMode) return Status::Ok;
    if (settings_.templateName.isEmpty()) return fail("No Template File?");
    if (settings_.output.isEmpty()) return fail("No Output File?");
    if (failed(requireFileName(settings_.output, "output"))) return Status::Failed;
    heap_.reset();
    return Status::Ok;
}

Status WriteDocTableAction::close() {
    markerTexts_.clear();
    tables_.clear();
    heap_.reset();
    return Status::Ok;
}

StepResult WriteDocTableAction::run() {
    if (globalParameters()->noFileMode) return StepResult::Finished;
    markerTexts_.clear();
    // An empty string stands for "no table on this pin"; rewriteDocument() tests for it.
    tables_.assign(markers_.size(), {});
    replacedCharacter_ = false;
    for (std::size_t i = 0; i < markers_.size(); ++i) {
        // Compares with the earlier pins only: with the names A, B, A the pins 0 and 1 are already
        // read when pin 2 is refused. The package is not open yet at that point, so no report is
        // written. The message counts pins from 0.
        for (std::size_t j = 0; j < i; ++j) {
            if (markers_[j].markerName == markers_[i].markerName) {
                reportError(
                    formatMessage("ERROR : Marker '%1' on pin %2 already exists. All markers must be different.\n",
                                  markers_[i].markerName, static_cast<int>(i)));
                return StepResult::Finished;
            }
        }
        // A marker can have several spellings in markup, so the index of a spelling is not the pin
        // number; markerOf() leads from the one to the other.
        markerTexts_.add(static_cast<int>(i), markupSpellings(u"%" + markers_[i].markerName.toStdU16String() + u"%"));
        if (!isRunning()) return StepResult::Finished;
        buildTable(static_cast<int>(i));
    }
    if (!isRunning()) return StepResult::Finished;
    // Sized by the number of spellings, not of pins, so it can be built only after the loop has
    // added them all.
    heap_.emplace(static_cast<int>(markerTexts_.texts.size()));
    // The flag also covers style names and column widths, as attributeText() sets it just as
    // appendCell() does.
    if (replacedCharacter_) {
        warn(
            formatMessage("\nWARNING writing to Word file '%1': some values hold characters that XML cannot hold; "
                          "each is written as U+FFFD\n",
                          expandFile(settings_.output)));
    }

    const auto package =
        TemplatePackage::open(*this, kMessages, expandFile(settings_.templateName), expandFile(settings_.output));
    if (!package) return StepResult::Finished;
    // Returns an empty Rewrite for the entries that this class has no changes for.
    const auto rewriteOf = [this](const std::string& entry) -> TemplatePackage::Rewrite {
        if (entry == "word/document.xml")
            return {[this](std::string_view part, ZipWriter& out) { return rewriteDocument(part, out); }};
        if (entry == "word/styles.xml")
            return {[this](std::string_view part, ZipWriter& out) { return rewriteStyles(part, out); }};
        return {};
    };
    // finish() is called only if copying succeeded. Its status is dropped because the step ends as
    // Finished either way.
    if (!failed(package->copyEntries(rewriteOf))) static_cast<void>(package->finish());
    return StepResult::Finished;
}

std::vector<std::string> WriteDocTableAction::widthsFor(int pin, int columns) {
    const TableMarker& marker = markers_[static_cast<std::size_t>(pin)];
    // An equal share of 10000 twentieths of a point, which is 500 points: 4 columns get 2500 each,
    // 3 get 3333. One entry is enough, since buildTable() repeats it. columns must not be 0;
    // buildTable() returns earlier for a row without columns.
    if (marker.colWidths.isEmpty()) return std::vector<std::string>(1, std::to_string(10000 / columns));
    std::vector<std::string> widths;
    for (const QString& piece : marker.colWidths.split(u',')) widths.push_back(attributeText(piece.toStdU16String()));
    // A single width meant for all columns is a normal case and gives no warning. The widths
    // 1000,2000 for 5 columns do give one, and the columns then get 1000, 2000, 1000, 2000, 1000.
    // Surplus widths go unused without a message.
    if (widths.size() > 1 && widths.size() < static_cast<std::size_t>(columns)) {
        warn(
            formatMessage("Warning reading table on input pin %1: Number of columns of input table does not match "
                          "number of widths given?",
                          pin));
    }
    return widths;
}

std::string WriteDocTableAction::attributeText(std::u16string_view text) {
    std::string escaped;
    // With |= the call is made whatever the flag holds, and a flag set by an earlier text stays
    // set.
    replacedCharacter_ |= appendMarkupText(escaped, text, {}, true);
    return escaped;
}

// A null width leaves the cell properties out. The text is marked as space-preserving, as Word
// would otherwise drop blanks at its start and end.
void WriteDocTableAction::appendCell(std::string& table, std::u16string_view text, const std::string* width) {
    table += "<w:tc>";
    if (width) table += "<w:tcPr><w:tcW w:w=\"" + *width + "\" w:type=\"dxa\"/></w:tcPr>";
    table += "<w:p><w:r><w:t xml:space=\"preserve\">";
    replacedCharacter_ |= appendMarkupText(table, text, {settings_.processCR, settings_.processLF, kWordBreak});
    table += "</w:t></w:r></w:p></w:tc>";
}

// Leaves the pin's entry in tables_ empty if there is no row or no column, so that its marker
// stays in the document.
void WriteDocTableAction::buildTable(int pin) {
    const OneRow* row = getNextRowFromInPin(pin);
    if (!row || row->numberOfColumns() == 0) {
        warn(formatMessage("WARNING reading table on input pin %1: Input table is empty?", pin));
        return;
    }
    const TableMarker& marker = markers_[static_cast<std::size_t>(pin)];
    // The first row fixes the number of columns for the whole table, because the grid is written
    // before the later rows are read.
    const int columns = row->numberOfColumns();
    const std::vector<std::string> widths = widthsFor(pin, columns);
    // The modulo repeats a list that is too short. It cannot divide by zero: splitting a text that
    // is not empty gives at least one piece.
    const auto widthOf = [&](int column) { return &widths[static_cast<std::size_t>(column) % widths.size()]; };

    std::string& table = tables_[static_cast<std::size_t>(pin)];
    table = "<w:tbl><w:tblPr><w:tblStyle w:val=\"" + attributeText(marker.styleID.toStdU16String()) +
            "\"/></w:tblPr><w:tblGrid>";
    for (int j = 0; j < columns; ++j) table += "<w:gridCol w:w=\"" + *widthOf(j) + "\"/>";
    table += "</w:tblGrid>";
    // Marks the first row of the table, be it the header or data, which is the only one whose
    // cells carry a width.
    bool first = true;
    if (marker.includeHeaders) {
        table += "<w:tr>";
        for (int j = 0; j < columns; ++j) appendCell(table, row->colName(j).toStdU16String(), widthOf(j));
        table += "</w:tr>";
        first = false;
    }
    OneRow::NumberText scratch;
    // The row fetched above to learn the columns is also the first data row, so it is written
    // before the next one is fetched.
    for (; row; row = getNextRowFromInPin(pin), first = false) {
        table += "<w:tr>";
        // A null value still gets a cell with an empty paragraph. Word requires a paragraph in
        // each cell, and a cell left out would shift those behind it.
        for (int j = 0; j < columns; ++j)
            appendCell(table, row->col(j, scratch).value_or(u""), first ? widthOf(j) : nullptr);
        table += "</w:tr>";
    }
    table += "</w:tbl>";
}

// A table cannot stand inside a paragraph. Every element open from the marker's paragraph to its text (runs,
// insertions, links, content controls, fields) is closed before it and opened again behind it, with its properties;
// a paragraph that held nothing before the marker is left out.
std::optional<MarkerSpan> WriteDocTableAction::tableSpan(std::string_view part, OpenElements& elements,
                                                         std::size_t position, int spelling, std::size_t copied) {
    const int marker = markerTexts_.markerOf(spelling);
    const auto markerIndex = static_cast<std::size_t>(marker);
    // The caller keeps one OpenElements for the whole part, which moves forward from marker to
    // marker instead of starting again at the top.
    const bool read = elements.advanceTo(position);
    const std::vector<OpenElements::Element>& open = elements.elements();
    // The search goes from the inside out, because paragraphs can nest, for example in a text box,
    // and the table has to split the nearest one.
    const auto paragraph = std::find_if(open.rbegin(), open.rend(), [](const auto& e) { return e.name == "w:p"; });
    const bool inText = read && paragraph != open.rend() && open.back().name == "w:t";
    // The result of a field is the field's own text: a table there would be lost in it.
    if (!inText || elements.openFields() > 0) {
        // The marker may occur many times in such places, but the warning is given once per marker
        // and part.
        if (!misplacedSaid_[markerIndex]) {
            misplacedSaid_[markerIndex] = true;
            const char* const place =
                inText ? "stands in the result of a field" : "does not stand in the text of a paragraph";
            warn(formatMessage("Warning writing table on input pin %1: the marker '%2' %3, and is left as it is",
                               marker, "%" + markers_[markerIndex].markerName + "%", QString(place)));
        }
        return std::nullopt;
    }
    // base() points one past the element that the reverse search found, hence the - 1. The path
    // runs from the paragraph itself to the w:t that holds the marker.
    const std::span<const OpenElements::Element> path(paragraph.base() - 1, open.end());
    const OpenElements::Element& text = path.back();
    constexpr std::string_view kPreservingText = "<w:t xml:space=\"preserve\">";

    // Nothing but the openings stands between the paragraph's start and the marker.
    bool alone = path.front().begin >= copied;
    // Moves along the path and stands where the last opening ended; if it reaches the marker with
    // alone still true, the paragraph held nothing before it.
    std::size_t at = path.front().begin;
    std::string closing;
    reopen_.clear();
    for (const OpenElements::Element& element : path) {
        alone = alone && part.find_first_not_of(" \t\r\n", at) == element.begin;
        // Inserted at the front so that the innermost element is closed first: the path w:p, w:r,
        // w:t gives the end tags of w:t, w:r and w:p in this order.
        closing.insert(0, "</" + std::string(element.name) + ">");
        if (&element == &text) {
            // The text behind the marker keeps its blanks at the start.
            reopen_.append(kPreservingText);
            at = element.contentBegin;
        } else {
            // Takes the properties along with the start tag, so that the text behind the table
            // keeps the format of its paragraph and run.
            at = leadingPropertiesEnd(part, element);
            reopen_.append(part.substr(element.begin, at - element.begin));
        }
    }
    const std::size_t end = position + markerTexts_.length(spelling);
    // The cut starts at the paragraph, so its opening goes too and head_ has nothing to close. The
    // end tags behind the marker remain in the template, and reopen_ gives them their start tags
    // again. If no text follows the marker, an empty paragraph is left behind the table.
    if (alone && at == position) {
        head_.clear();
        return MarkerSpan{path.front().begin, end};
    }
    // The text before the marker keeps its blanks at the end, where its start tag can still be changed.
    const bool retag = text.begin >= copied && part.substr(text.begin, text.contentBegin - text.begin) == "<w:t>";
    // Take "Total %T1% end" in a plain w:t. The cut starts at that start tag, and head_ becomes a
    // space-preserving one, "Total " and the end tags up to the paragraph. The table and reopen_
    // follow, then the template goes on with " end". If the start tag is already written or has
    // attributes, the cut starts at the marker and head_ holds the end tags alone.
    head_.assign(retag ? kPreservingText : std::string_view())
        .append(retag ? part.substr(text.contentBegin, position - text.contentBegin) : std::string_view())
        .append(closing);
    return MarkerSpan{retag ? text.begin : position, end};
}

Status WriteDocTableAction::rewriteDocument(std::string_view part, ZipWriter& output) {
    std::vector<std::string> markers = markerTexts_.texts;
    // The entries are cleared, not erased, so that their positions still agree with markerTexts_
    // and with the heap sized in run().
    for (std::size_t i = 0; i < markers.size(); ++i)
        if (tables_[static_cast<std::size_t>(markerTexts_.markerOf(static_cast<int>(i)))].empty())
            markers[i].clear();  // its marker stays
    OpenElements elements(part);
    misplacedSaid_.assign(markers_.size(), false);
    // head_ and reopen_ hold the markup of one occurrence, so writeReplacement must run before
    // spanOf is called for the next. The table is not used up: a marker that stands in two places
    // gets it in both.
    const MarkerRules rules{
        .spanOf = [&](std::size_t position, int spelling,
                      std::size_t copied) { return tableSpan(part, elements, position, spelling, copied); },
        .writeReplacement =
            [&](int spelling, const MarkerSpan&) {
                const auto marker = static_cast<std::size_t>(markerTexts_.markerOf(spelling));
                return okIf(!failed(output.write(head_)) && !failed(output.write(tables_[marker])) &&
                            !failed(output.write(reopen_)));
            },
        .write = [&output](std::string_view piece) { return output.write(piece); },
    };
    // heap_ must hold a value here; run() fills it before it opens the package.
    return replaceMarkers(part, markers, *heap_, rules);
}

bool hasOnlyNormalTableStyle(std::string_view styles) {
    constexpr std::string_view kStyle = "<w:style w:type=\"table\"";
    constexpr std::string_view kId = "w:styleId=\"";
    int count = 0;
    bool normal = false;
    // Works by text search, without parsing. A style counts only if its id and, somewhere behind
    // that, a name are found.
    for (std::size_t at = styles.find(kStyle); at != std::string_view::npos; at = styles.find(kStyle, at + 1)) {
        const std::size_t id = styles.find(kId, at);
        if (id == std::string_view::npos) break;
        const std::size_t idEnd = styles.find('"', id + kId.size());
        if (idEnd == std::string_view::npos) break;
        if (styles.find("<w:name w:val=\"", idEnd) == std::string_view::npos) continue;
        ++count;
        // Tells only about the last style counted, which is enough because the result also needs a
        // count of 1. TableNormal followed by TableGrid gives a count of 2 and so false.
        normal = styles.substr(id + kId.size(), idEnd - id - kId.size()) == "TableNormal";
    }
    return count == 1 && normal;
}

Status WriteDocTableAction::rewriteStyles(std::string_view part, ZipWriter& output) const {
    const std::size_t end = part.find("</w:styles>");
    // A template with further table styles is left as it is, which also prevents a second style
    // with the id TableGrid. The unchanged part still has to be written, since the entry gets its
    // content from here.
    if (end == std::string_view::npos || !hasOnlyNormalTableStyle(part)) return output.write(part);
    return okIf(!failed(output.write(part.substr(0, end))) && !failed(output.write(kTableGrid)) &&
                !failed(output.write(part.substr(end))));
}

}  // namespace brisvane

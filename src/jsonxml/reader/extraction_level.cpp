/*
 * Turns a record of the parsed tree into cells of the output row, and walks the nested levels
 * below it so that each combination of records gives one row. Settings fill the configured
 * columns; rebuildColumns copies them without repeated paths, and the reader then resolves the
 * copies and calls markRepeatedNames before the first extraction. enterNestedLevels goes down from
 * a record and takes the first child at each level, and advanceNestedLevels moves on from there.
 * Both keep their place in the levels' parentNode and nextChild, and write only the cells of
 * levels that change.
 */
#include "jsonxml/reader/extraction_level.h"

#include <algorithm>
#include <map>

#include "action/settings.h"
#include "common/cells.h"
#include "core/xml_values.h"
#include "markup/names.h"

namespace brisvane {
namespace {

// The record itself or, with a subtag, the next child of exactly that name; the child count when there is none.
int nextRecordFrom(DomNode parent, int from, const QString& subtag) {
    // Without a subtag the result may equal the child count or lie beyond it, so callers compare
    // with >= and not with ==.
    if (subtag.isEmpty()) return from;
    const std::u16string_view wanted(reinterpret_cast<const char16_t*>(subtag.utf16()), subtag.size());
    for (int i = from; i < parent.nChildNode(); ++i) {
        if (parent.getChildNode(i).name() == wanted) return i;
    }
    return parent.nChildNode();
}

char16_t* appendText(char16_t* out, std::u16string_view text) { return std::copy(text.begin(), text.end(), out); }

char16_t* appendCount(char16_t* out, std::u16string_view name, int count) {
    out = appendText(out, name);
    if (count > 1) {
        const std::string digits = '[' + std::to_string(count) + ']';
        out = std::copy(digits.begin(), digits.end(), out);
    }
    *out++ = ' ';
    return out;
}

// Needs at least one child, because the length at the end leaves out a trailing space. For
// children a, b, b, a the summary gives "a[2] b[2]" and the runs give "a b[2] a".
Cell tagNamesCell(DomNode node, const TagNameOutput& output) {
    std::size_t room = 0;
    // The 14 extra units cover the longest suffix: two brackets, the ten digits of the largest int
    // and a space make 13.
    for (int i = 0; i < node.nChildNode(); ++i) room += node.getChildNode(i).name().size() + 14;
    char16_t* const units = reserveUnits(*output.buffer, room);
    char16_t* out = units;
    if (output.summary) {
        std::map<std::u16string_view, int> counts;
        for (int i = 0; i < node.nChildNode(); ++i) ++counts[node.getChildNode(i).name()];
        // The map sorts by name, so a summary does not show the order of the children.
        for (const auto& [name, count] : counts) out = appendCount(out, name, count);
    } else {
        for (int i = 0; i < node.nChildNode();) {
            const std::u16string_view name = node.getChildNode(i).name();
            int run = 1;
            while (i + run < node.nChildNode() && node.getChildNode(i + run).name() == name) ++run;
            out = appendCount(out, name, run);
            i += run;
        }
    }
    return PackedUtf16String::seal(units, static_cast<std::size_t>(out - units) - 1);
}

Cell textCell(const char16_t* text) {
    // A null text means that nothing was found and an empty text that an empty value was, and the
    // row keeps the two apart.
    if (!text) return kMissingTextCell;
    return tree_text::length(text) == 0 ? kEmptyTextCell : tree_text::cell(text);
}

// The cell of the child at `position` when it has exactly the column's name and a short first text, which is then its
// value; null for anything that needs the general lookup.
Cell cellInTurn(const DomNodeData& record, int position, std::u16string_view name) {
    // As unsigned, a negative position becomes a large number, so one comparison rejects both
    // ends.
    if (static_cast<unsigned>(position) >= static_cast<unsigned>(record.childCount)) return nullptr;
    const DomNodeData& child = *record.children[position];
    if (child.nameLength != name.size() || !sameUnits(child.name, name.data(), name.size()) || child.textCount == 0) {
        return nullptr;
    }
    return tree_text::shortCell(child.texts[0]);
}

}  // namespace

ExtractionColumn::ExtractionColumn(const XMLNode& node)
    : path(xmltoa(node.getAttribute("path"), "")),
      name(xmltoa(node.getAttribute("name"), "")),
      tagName(xmltob(node.getAttribute("tagName"), false)) {
    if (name.isEmpty()) name = path;
}

// "price" is one step and a plain name, "item[2]" is one step but not plain, and "a/b" is neither.
// An empty path is neither too, and goes through the general path lookup.
void ExtractionColumn::resolve(std::u16string resolved) {
    resolvedPath = std::move(resolved);
    oneStep = !resolvedPath.empty() && resolvedPath.find(u'/') == std::u16string::npos;
    plainName = oneStep && resolvedPath.find_first_of(u"[?") == std::u16string::npos;
}

void ExtractionColumn::writeSettings(QTextStream& out) const {
    if (name == path) {
        out << "  <e path='" << settingsEscaped(path);
    } else {
        out << "  <e name='" << settingsEscaped(name) << "' path='" << settingsEscaped(path);
    }
    out << (tagName ? "' tagName='1'/>\n" : "'/>\n");
}

ExtractionLevel::ExtractionLevel(const XMLNode& node)
    : initialPath(xmltoa(node.getAttribute("initialPath"), "")),
      subtagName(xmltoa(node.getAttribute("subtagName"), "")) {
    for (const XMLNode& child : node.children()) configured.emplace_back(child);
}

std::vector<ExtractionLevel> ExtractionLevel::fromSettings(const XMLNode& node) {
    std::vector<ExtractionLevel> levels;
    // The first child decides the form: either the children are levels, or the element itself is
    // the single level and its children are columns. Without children there is still one empty
    // level, as callers use levels[0] unchecked.
    if (node.nChildNode() > 0 && node.getChildNode(0).getName() == "Level") {
        for (const XMLNode& child : node.children()) levels.emplace_back(child);
    } else if (node.nChildNode() > 0) {
        levels.emplace_back(node);
    } else {
        levels.emplace_back();
    }
    return levels;
}

void ExtractionLevel::addColumn(const ExtractionColumn& column) {
    // The first column with a path wins, and a later one is dropped along with its own name and
    // tagName. Paths are compared as configured, so two different ones may still resolve to the
    // same name.
    if (std::ranges::none_of(columns, [&](const ExtractionColumn& c) { return c.path == column.path; })) {
        columns.push_back(column);
    }
}

void ExtractionLevel::rebuildColumns() {
    columns.clear();
    for (const ExtractionColumn& column : configured) addColumn(column);
}

void rebuildLevelColumns(std::vector<ExtractionLevel>& levels) {
    for (ExtractionLevel& level : levels) level.rebuildColumns();
}

void ExtractionLevel::setMissing(std::span<Cell> cells) const {
    std::fill_n(cells.begin() + firstCell, cellCount(), kMissingTextCell);
}

void ExtractionLevel::markRepeatedNames() {
    for (auto column = columns.begin(); column != columns.end(); ++column) {
        // With columns "id" and "ID", the second repeats the first. It must not be tried in turn:
        // the turn has already passed the first such child, and a second child of that name would
        // give the wrong value. The general lookup starts from the record again.
        column->repeatsName = column->plainName && std::any_of(columns.begin(), column, [&](const ExtractionColumn& c) {
                                  return c.plainName && equalsWithoutCase(c.resolvedPath, column->resolvedPath);
                              });
        column->inTurn = column->plainName && !column->repeatsName && !column->tagName;
    }
}

ExtractionLevel::Found ExtractionLevel::valueAt(DomNode record, const ExtractionColumn& column, int nextInTurn) const {
    const auto lookUp = [&](DomNode node) {
        if (column.plainName) return node.getValueOfName(column.resolvedPath);
        return column.oneStep ? node.getValueOfStep(column.resolvedPath, zeroBased)
                              : node.getValueByPath(column.resolvedPath, zeroBased);
    };
    Found found{nullptr, nextInTurn};
    const DomNode inTurn = column.inTurn ? record.getChildNode(nextInTurn) : DomNode();
    // Names match without case here, while cellInTurn wants them exact, so a child "Price" for the
    // path "price" is still found in turn.
    if (!inTurn.isEmpty() && equalsWithoutCase(inTurn.name(), column.resolvedPath)) {
        found.value = record.getValueOfChild(inTurn, column.resolvedPath);
        ++found.nextInTurn;
    } else {
        found.value = lookUp(record);
    }
    // The line of a single member is asked too when the member has nothing there, a presence test included.
    if ((!found.value || found.value == tree_text::zero()) && !fallback.isEmpty()) {
        // When the line has nothing either, the first answer stays, so a presence test keeps its
        // zero and does not become missing.
        if (const char16_t* inLine = lookUp(fallback)) found.value = inLine;
    }
    return found;
}

// A node that is not there gives a missing cell, and one without children an empty cell, which
// also keeps tagNamesCell from being called with no names.
Cell ExtractionLevel::tagNamesAt(DomNode record, const ExtractionColumn& column, const TagNameOutput& tagNames) const {
    DomNode node = record.getChildNodeByPath(column.resolvedPath, zeroBased);
    if (node.isEmpty() && !fallback.isEmpty()) node = fallback.getChildNodeByPath(column.resolvedPath, zeroBased);
    if (node.isEmpty()) return kMissingTextCell;
    return node.nChildNode() == 0 ? kEmptyTextCell : tagNamesCell(node, tagNames);
}

void ExtractionLevel::extractColumns(DomNode record, std::span<Cell> cells, const TagNameOutput& tagNames) const {
    auto cell = cells.begin() + firstCell;
    // The subtag cell comes first, as cellCount and the column names of the level count it.
    if (outputSubTags) *cell++ = record.getName() ? tree_text::cell(record.getName()) : kMissingTextCell;
    // The child at which a column in turn tries its name first. The children before it are those that earlier
    // columns in turn found in turn, and as the names of such columns differ, a child of its name found there is the
    // first. A column that finds its value otherwise leaves the turn where it is.
    const DomNodeData* const data = record.data();
    int nextInTurn = 0;
    // Each column writes exactly one cell, whichever way it goes. For children a, b, c and columns
    // a, c, b: a is found at child 0 and the turn becomes 1; c does not match child 1 and is
    // looked up, so the turn stays; b then matches child 1.
    for (const ExtractionColumn& column : columns) {
        if (column.inTurn && data) {
            if (const Cell found = cellInTurn(*data, nextInTurn, column.resolvedPath)) {
                *cell++ = found;
                ++nextInTurn;
                continue;
            }
        }
        if (column.tagName) {
            *cell++ = tagNamesAt(record, column, tagNames);
            continue;
        }
        const Found found = valueAt(record, column, nextInTurn);
        *cell++ = textCell(found.value);
        nextInTurn = found.nextInTurn;
    }
}

void ExtractionLevel::writeSettings(QTextStream& out) const {
    out << " <Level initialPath='" << settingsEscaped(initialPath) << "'";
    if (!subtagName.isEmpty()) out << " subtagName='" << settingsEscaped(subtagName) << "'";
    out << ">\n";
    // The configured columns are written, so columns added from an input pin or dropped as
    // repeated do not alter the saved settings.
    for (const ExtractionColumn& column : configured) column.writeSettings(out);
    out << " </Level>\n";
}

void enterNestedLevels(DomNode record, std::span<Cell> cells, std::vector<ExtractionLevel>& levels, int& level,
                       const TagNameOutput& tagNames) {
    const int count = static_cast<int>(levels.size());
    for (; level < count; ++level) {
        ExtractionLevel& current = levels[level];
        current.parentNode = record.getChildNodeByPath(current.resolvedInitialPath, current.zeroBased);
        const DomNode& fallback = levels[0].fallback;
        // Only level 1 hangs directly below the level-0 record, so only its path may start at the
        // line instead.
        if (current.parentNode.isEmpty() && level == 1 && !fallback.isEmpty()) {
            current.parentNode = fallback.getChildNodeByPath(current.resolvedInitialPath, current.zeroBased);
        }
        const int first = nextRecordFrom(current.parentNode, 0, current.subtagName);
        if (first >= current.parentNode.nChildNode()) break;
        // The following record is found ahead of time, so that advanceNestedLevels can tell from
        // nextChild alone whether the level has more.
        current.nextChild = nextRecordFrom(current.parentNode, first + 1, current.subtagName);
        record = current.parentNode.getChildNode(first);
        current.extractColumns(record, cells, tagNames);
    }
    // The loop stopped at the first level without a record, or past the last one. With three
    // levels and nothing at level 2, level 2 is set missing and level ends as 1.
    for (int below = level; below < count; ++below) levels[below].setMissing(cells);
    --level;
}

// Works like an odometer and needs a level of at least 1. If level 1 holds A with children x and
// y, and B with none, the rows are A x, A y, and B with level 2 missing; the next call returns
// false.
bool advanceNestedLevels(std::span<Cell> cells, std::vector<ExtractionLevel>& levels, int& level,
                         const TagNameOutput& tagNames) {
    while (levels[level].nextChild >= levels[level].parentNode.nChildNode()) {
        // A level that has run out is cleared before going up, so its last values do not show
        // beside the next record of the level above.
        levels[level].setMissing(cells);
        if (level == 1) {
            level = 0;
            return false;
        }
        --level;
    }
    ExtractionLevel& current = levels[level];
    const DomNode record = current.parentNode.getChildNode(current.nextChild);
    current.nextChild = nextRecordFrom(current.parentNode, current.nextChild + 1, current.subtagName);
    current.extractColumns(record, cells, tagNames);
    if (level + 1 < static_cast<int>(levels.size())) {
        ++level;
        // The deeper levels start afresh below the new record; level is raised first because the
        // walk begins at the level it is given.
        enterNestedLevels(record, cells, levels, level, tagNames);
    }
    return true;
}

}  // namespace brisvane

#pragma once

#include <QString>
#include <QTextStream>

#include <span>
#include <string>
#include <vector>

#include "core/row_buffer.h"
#include "core/xml_node.h"
#include "markup/dom.h"

namespace brisvane {

// One configured column of a level: the text at a path, or the names of the children found there.
struct ExtractionColumn {
    QString path;
    QString name;  // the path when empty
    bool tagName = false;
    std::u16string resolvedPath;
    bool oneStep = false;      // the resolved path names a single step
    bool plainName = false;    // and that step is a name alone
    bool repeatsName = false;  // a plain name that an earlier column of the level has too
    bool inTurn = false;       // a text column of a plain name that is its own: it may be found at the child in turn

    void resolve(std::u16string resolved);

    explicit ExtractionColumn(const XMLNode& node);
    ExtractionColumn(QString columnName, QString columnPath)
        : path(std::move(columnPath)), name(std::move(columnName)) {}

    void writeSettings(QTextStream& out) const;
};

// Where the texts of tagName columns are built.
struct TagNameOutput {
    RowBuffer* buffer;
    bool summary;  // distinct names with their counts; else runs in document order
};

// A list of records: level 0 the records of the document, each deeper level the children of the current record of
// the level above, at a path. Each gives a fixed set of cells of the row.
class ExtractionLevel {
public:
    explicit ExtractionLevel(const XMLNode& node);
    ExtractionLevel() = default;

    // The levels of a reader's settings element.
    static std::vector<ExtractionLevel> fromSettings(const XMLNode& node);

    // Unless one with the same path is there.
    void addColumn(const ExtractionColumn& column);
    void rebuildColumns();
    // Once the columns' paths are resolved.
    void markRepeatedNames();
    int cellCount() const { return static_cast<int>(columns.size()) + (outputSubTags ? 1 : 0); }

    void setMissing(std::span<Cell> cells) const;
    // Cells point into the tree, whose texts become cells where they lie.
    void extractColumns(DomNode record, std::span<Cell> cells, const TagNameOutput& tagNames) const;
    void writeSettings(QTextStream& out) const;

    QString initialPath;
    QString subtagName;
    std::vector<ExtractionColumn> configured;
    std::vector<ExtractionColumn> columns;  // without repeated paths
    std::u16string resolvedInitialPath;
    bool zeroBased = true;
    bool outputSubTags = false;
    int firstCell = 0;

    // The walk through the current record's children.
    DomNode parentNode;
    int nextChild = 0;
    // Where paths are looked up when they find nothing in the record (a line of a JSON Lines file).
    DomNode fallback;

private:
    struct Found {
        const char16_t* value;
        int nextInTurn;
    };
    // The value of a text column, and the turn for the next column.
    Found valueAt(DomNode record, const ExtractionColumn& column, int nextInTurn) const;
    Cell tagNamesAt(DomNode record, const ExtractionColumn& column, const TagNameOutput& tagNames) const;
};

void rebuildLevelColumns(std::vector<ExtractionLevel>& levels);

// The nested walk below a level-0 record. `level` ends on the deepest level that holds a record, 0 when none does.
void enterNestedLevels(DomNode record, std::span<Cell> cells, std::vector<ExtractionLevel>& levels, int& level,
                       const TagNameOutput& tagNames);
// The next combination; false, with `level` 0, once the level-0 record has no more.
bool advanceNestedLevels(std::span<Cell> cells, std::vector<ExtractionLevel>& levels, int& level,
                         const TagNameOutput& tagNames);

}  // namespace brisvane

#pragma once

#include <QStringList>
#include <QTextStream>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/one_row.h"
#include "core/row_buffer.h"
#include "core/xml_node.h"
#include "jsonxml/writer/row_packer.h"

// The shape of a written document: a list of output levels, each a list of items. Level 0 writes a record for each
// group of input rows; a call item opens a record of another level inside the caller's, and that level then writes
// records for as long as its partition column keeps the value that it had when it was called.
namespace brisvane {

// How an item takes its columns. A format maps each of its item types to one of these.
enum class ItemShape {
    Text,           // its literal text
    Call,           // opens a record of another level
    AllColumns,     // every column of the row
    ListedColumns,  // the listed ones, in list order
    FirstColumn,    // the first listed one
    AfterMembers,   // nothing of its own: depends on the item just before it
};

// What a format writes around each value of a column.
struct ColumnTexts {
    std::u16string before;
    std::u16string after;
};

struct ItemColumn {
    int index;
    MetaType type;
    ColumnTexts texts;
};

struct OutputItem {
    // Settings.
    int type = 0;
    QString text;
    QString calledLevel;
    QString p1;  // cut from the front of listed column names
    QStringList columns;

    // Prepared with the first row of a run.
    ItemShape shape = ItemShape::Text;
    std::u16string textUnits;
    std::vector<ItemColumn> prepared;  // every column or the listed ones
    int calledLevelIndex = -1;
    const OutputItem* previous = nullptr;
    // State of the item's last run: no member of an object written yet.
    bool noMemberYet = true;
};

struct OutputLevel {
    // Settings.
    QString name;
    QString partitionCol;
    bool commaSeparated = false;  // records are separated by ','
    std::vector<OutputItem> items;

    // Prepared with the first row of a run.
    int partitionIndex = -1;
    MetaType partitionType = MetaType::Text;
    std::size_t lastCallIndex = 0;
    bool keepsSnapshot = false;
    RowPacker packer;

    // The state of the open record.
    bool firstRecord = true;
    std::size_t resumeIndex = 0;  // the next item of the open record; 0 when none is open
    std::uint64_t lastNumber = 0;
    std::u16string lastText;
    std::vector<Cell> snapshotCells;  // the cells of the row that opened the record, where items still need them
    std::unique_ptr<RowBuffer> snapshotBuffer;
};

// What a format has as its default level, when the settings have none.
struct DefaultLevel {
    const char* open;
    const char* close;
    bool commaSeparated;
};

// Each child of `Levels`, whatever its tag, is a level, and each of its children an item. Without one, a level writes
// each row's columns between the texts of `fallback`: all of them, or those of `ToWrite` when "writeAllColumns" is 0.
// Only JSON levels have "commaSeparated".
std::vector<OutputLevel> loadLevels(const XMLNode& settings, const DefaultLevel& fallback, bool withSeparators);
void saveLevels(QTextStream& out, const std::vector<OutputLevel>& levels, bool withSeparators);

}  // namespace brisvane

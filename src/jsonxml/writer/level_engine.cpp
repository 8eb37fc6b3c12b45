/*
 * Nests sorted rows into records by leaving levels half written between rows. After prepare has
 * resolved the settings against the first row, consume compares each row with the partition values
 * of the called levels in stack_, closes the records whose value has changed, and lets runItems go
 * on from there. The resumeIndex of a level tells where its record stopped. Level 0 is never on
 * stack_, because a call that leads back to it is rejected as a cycle. finishOpenRecords ends the
 * input, and restartDocument comes between two files.
 */
#include "jsonxml/writer/level_engine.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace brisvane {
namespace {

constexpr std::size_t kSnapshotBufferSize = 10240;

QString cutPrefix(const QString& name, const QString& prefix) {
    return !prefix.isEmpty() && name.startsWith(prefix) ? name.mid(prefix.size()) : name;
}

std::uint64_t numberIn(Cell cell, MetaType type) {
    if (type == MetaType::Key) return keyIn(cell);
    // Copying the bytes asks for no alignment of the cell, and the number is compared by its bits.
    std::uint64_t bits;
    std::memcpy(&bits, cell, sizeof bits);
    return bits;
}

}  // namespace

LevelEngine::LevelEngine(std::vector<OutputLevel> levels) : levels_(std::move(levels)) {
    for (std::size_t index = 0; index < levels_.size(); ++index) levelsByName_[levels_[index].name] = index;
}

Status LevelEngine::prepare(const OneRow& row, Action& action, const QString& errorHead, ItemFormat& format,
                            StagedText& stage) {
    action_ = &action;
    errorHead_ = errorHead;
    format_ = &format;
    stage_ = &stage;
    stack_.clear();
    closing_ = false;
    // Levels are prepared from the last to the first, and so are their items, so of several errors
    // the last one is reported. The check for cycles has to wait for all of them, since it follows
    // the shapes and level indexes found here.
    for (std::size_t index = levels_.size(); index-- > 0;) {
        if (failed(prepareLevel(index, row))) return Status::Failed;
    }
    return rejectCycles();
}

Status LevelEngine::prepareLevel(std::size_t index, const OneRow& row) {
    OutputLevel& level = levels_[index];
    level.firstRecord = true;
    level.resumeIndex = 0;
    // Level 0 needs no partition column: its record ends when the value of the outermost called
    // level changes, or with the row when it calls nothing.
    if (index != 0) {
        level.partitionIndex = row.getIndexOfColumn(level.partitionCol);
        if (level.partitionIndex < 0) {
            return fail(
                formatMessage("cannot find partitioning column '%1' in level '%2'\n", level.partitionCol, level.name));
        }
        level.partitionType = row.getMetaType(level.partitionIndex);
    }
    for (std::size_t item = level.items.size(); item-- > 0;) {
        if (failed(prepareItem(level, item, row))) return Status::Failed;
    }
    // 0 stands for a call in first place as well as for no call. consume still tells them apart,
    // since resumeIndex is at least 1 while a record waits behind a call, and 0 between the
    // records of a level without calls.
    level.lastCallIndex = 0;
    for (std::size_t item = 0; item < level.items.size(); ++item) {
        if (level.items[item].shape == ItemShape::Call) level.lastCallIndex = item;
    }
    chooseSnapshot(level, row);
    return Status::Ok;
}

Status LevelEngine::prepareItem(OutputLevel& level, std::size_t index, const OneRow& row) {
    OutputItem& item = level.items[index];
    const auto shape = format_->shapeOf(item.type);
    if (!shape) {
        return fail(formatMessage("unknown type %1 of item %2 in level '%3'\n", item.type, index + 1, level.name));
    }
    item.shape = *shape;
    // This points into level.items, so the list must not grow or move during the run. It is set
    // before problemOf, which may look at it.
    item.previous = index > 0 ? &level.items[index - 1] : nullptr;
    item.prepared.clear();
    item.calledLevelIndex = -1;
    item.noMemberYet = true;
    if (const QString problem = format_->problemOf(item); !problem.isEmpty()) return fail(problem);

    switch (item.shape) {
        case ItemShape::Text:
            item.textUnits = item.text.toStdU16String();
            return Status::Ok;
        case ItemShape::AllColumns:
            for (int column = 0; column < row.numberOfColumns(); ++column) {
                // The whole name is used here; p1 is cut only from the names of listed columns.
                item.prepared.push_back({column, row.getMetaType(column), format_->textsOf(item, row.colName(column))});
            }
            return rejectClash(level, index, row);
        case ItemShape::ListedColumns:
        case ItemShape::FirstColumn:
            if (item.columns.isEmpty()) {
                return fail(formatMessage("item %1 in level '%2' has no column to write\n", index + 1, level.name));
            }
            if (failed(prepareListedColumns(item, row))) return Status::Failed;
            return rejectClash(level, index, row);
        case ItemShape::Call:
            return findCalledLevel(item);
        case ItemShape::AfterMembers:
            return Status::Ok;
    }
    return Status::Ok;
}

Status LevelEngine::prepareListedColumns(OutputItem& item, const OneRow& row) {
    const auto names = item.shape == ItemShape::FirstColumn ? item.columns.mid(0, 1) : item.columns;
    for (const QString& name : names) {
        auto column = resolveColumn(row, item, name);
        if (!column) return Status::Failed;
        item.prepared.push_back(std::move(*column));
    }
    return Status::Ok;
}

// Columns whose names meet as written, once escaped or cut, or a column listed twice.
Status LevelEngine::rejectClash(const OutputLevel& level, std::size_t index, const OneRow& row) {
    const OutputItem& item = level.items[index];
    const auto clash = format_->clashOf(item);
    if (!clash) return Status::Ok;
    return fail(formatMessage("the columns '%1' and '%2' of item %3 in level '%4' are written under the same name\n",
                              row.colName(item.prepared[clash->first].index),
                              row.colName(item.prepared[clash->second].index), index + 1, level.name));
}

// Of levels with the same name, the last is called.
Status LevelEngine::findCalledLevel(OutputItem& item) {
    const auto called = levelsByName_.find(item.calledLevel);
    if (called == levelsByName_.end())
        return fail(formatMessage("cannot find the level named '%1'\n", item.calledLevel));
    item.calledLevelIndex = static_cast<int>(called->second);
    return Status::Ok;
}

std::optional<ItemColumn> LevelEngine::resolveColumn(const OneRow& row, const OutputItem& item, const QString& name) {
    const int index = row.getIndexOfColumn(name);
    if (index < 0) {
        static_cast<void>(fail(formatMessage("cannot find column '%1' to write\n", name)));
        return std::nullopt;
    }
    return ItemColumn{index, row.getMetaType(index), format_->textsOf(item, cutPrefix(name, item.p1))};
}

// The items behind the first call finish a record, perhaps with a later row at hand: they see the cells of the row that
// opened it.
void LevelEngine::chooseSnapshot(OutputLevel& level, const OneRow& row) {
    // Items before the first call are left out, as they are written while the row is at hand. If a
    // call is followed by an item with columns 2 and 1 and another with column 2, this gathers 2,
    // 1, 2; sorting and erasing leave 1, 2, so no column is copied twice.
    std::vector<int> columns;
    const auto firstCall = std::ranges::find(level.items, ItemShape::Call, &OutputItem::shape);
    for (auto item = firstCall; item != level.items.end(); ++item) {
        if (item->shape == ItemShape::AllColumns) {
            // All columns replace what was gathered so far, and no later item could add to them.
            columns.resize(row.numberOfColumns());
            std::iota(columns.begin(), columns.end(), 0);
            break;
        }
        for (const ItemColumn& column : item->prepared) columns.push_back(column.index);
    }
    std::ranges::sort(columns);
    columns.erase(std::unique(columns.begin(), columns.end()), columns.end());

    level.snapshotCells.resize(row.numberOfColumns());
    for (int column = 0; column < row.numberOfColumns(); ++column) {
        // Columns that are not copied get a missing cell of their type, so the snapshot can be
        // indexed by the same column numbers as a row.
        level.snapshotCells[column] = missingCellOf(row.getMetaType(column));
    }
    level.keepsSnapshot = !columns.empty();
    // This runs even without columns, so that the packer drops those of an earlier run.
    level.packer.prepare(row, columns);
    if (level.keepsSnapshot && !level.snapshotBuffer) {
        level.snapshotBuffer = std::make_unique<RowBuffer>(kSnapshotBufferSize);
    }
}

// A level that calls itself, directly or through others, would never end.
Status LevelEngine::rejectCycles() {
    enum class Mark { Unseen, Open, Done };
    std::vector<Mark> marks(levels_.size(), Mark::Unseen);
    // The levels on the path being followed, each with the next of its items to look at. Chains of calls may be as
    // long as the list of levels, so they are followed without recursion.
    std::vector<std::pair<std::size_t, std::size_t>> path;
    // Walks depth first: Open marks the levels on the path, Done those whose calls have all been
    // followed. If 0 calls 1 and 1 calls 0, the walk from 0 meets 0 while it is Open and returns
    // it. Two levels may call the same third one, which is Done by the second time.
    const auto visit = [&](std::size_t start) -> const OutputLevel* {
        marks[start] = Mark::Open;
        path.assign(1, {start, 0});
        while (!path.empty()) {
            auto& [index, next] = path.back();
            const std::vector<OutputItem>& items = levels_[index].items;
            while (next < items.size() && items[next].shape != ItemShape::Call) ++next;
            if (next == items.size()) {
                marks[index] = Mark::Done;
                path.pop_back();
                continue;
            }
            // The step to the next item is taken before emplace_back, which may move the path and
            // leave `index` and `next` dangling.
            const auto called = static_cast<std::size_t>(items[next++].calledLevelIndex);
            if (marks[called] == Mark::Open) return &levels_[called];
            if (marks[called] == Mark::Unseen) {
                marks[called] = Mark::Open;
                path.emplace_back(called, 0);
            }
        }
        return nullptr;
    };
    // Every level not yet reached starts a walk, so a cycle is rejected even if no call from level
    // 0 leads to it.
    for (std::size_t index = 0; index < levels_.size(); ++index) {
        if (marks[index] != Mark::Unseen) continue;
        if (const OutputLevel* cycle = visit(index)) {
            return fail(
                formatMessage("the level named '%1' calls itself, directly or through other levels\n", cycle->name));
        }
    }
    return Status::Ok;
}

Status LevelEngine::fail(const QString& clause) { return action_->fail(errorHead_ + ": " + clause); }

// Say level 0 writes a department and calls a level for its employees, partitioned by department.
// Of rows with A, A and B, the first opens a record and stops behind the call. The second finds A
// unchanged and only adds an employee. The third writes what stands behind the call, then opens
// the record of B.
Status LevelEngine::consume(std::span<const Cell> cells) {
    // The stack is empty at the first row, and at every row when level 0 calls nothing; each row
    // is then a complete record.
    if (stack_.empty()) return startTopRecord(cells);

    closing_ = true;
    // The outermost change decides. With a level for countries around one for cities, a new
    // country also ends the city's record, even if the next city has the same name.
    const auto changed =
        std::ranges::find_if(stack_, [&](std::size_t index) { return partitionChanged(levels_[index], cells); });
    if (changed != stack_.end()) {
        const auto kept = static_cast<std::size_t>(changed - stack_.begin());
        // The innermost record is finished first, so that the closing texts nest. firstRecord is
        // set for the next call of the level, whose first record takes no comma.
        for (std::size_t position = stack_.size(); position-- > kept;) {
            OutputLevel& level = levels_[stack_[position]];
            if (failed(finishRecord(level))) return Status::Failed;
            level.firstRecord = true;
        }
        stack_.resize(kept);
        // With no called level left, the record of level 0 ends too. It has to be finished
        // separately, as it is not on the stack.
        if (kept == 0) {
            if (failed(finishRecord(levels_[0]))) return Status::Failed;
            closing_ = false;
            return startTopRecord(cells);
        }
    }

    // The deepest level that is still open either goes on behind its call, or starts a record of its own.
    OutputLevel& deepest = levels_[stack_.back()];
    // With calls at items 1 and 2, resumeIndex is 2 behind the first, not above lastCallIndex 2,
    // so the row goes on into the second call. With a call at item 1 alone, 2 is above 1: only
    // closing items are left, so the record is finished and the row opens a new one.
    if (deepest.resumeIndex > deepest.lastCallIndex && failed(finishRecord(deepest))) return Status::Failed;
    closing_ = false;
    return continueWith(deepest, cells);
}

// The stack is left as it is, so restartDocument or prepare has to come before further rows.
Status LevelEngine::finishOpenRecords() {
    closing_ = true;
    for (std::size_t position = stack_.size(); position-- > 0;) {
        if (failed(finishRecord(levels_[stack_[position]]))) return Status::Failed;
    }
    if (!levels_.empty() && failed(finishRecord(levels_[0]))) return Status::Failed;
    closing_ = false;
    return Status::Ok;
}

// Open records are dropped without writing their ends, so finishOpenRecords has to come first.
// What prepare resolved stays in use for the next file.
void LevelEngine::restartDocument() {
    stack_.clear();
    closing_ = false;
    for (OutputLevel& level : levels_) {
        level.firstRecord = true;
        level.resumeIndex = 0;
        if (level.snapshotBuffer) level.snapshotBuffer->reset();
    }
}

// The settings of the levels stay, but prepare must run again before the next row.
void LevelEngine::reset() {
    stack_.clear();
    closing_ = false;
    for (OutputLevel& level : levels_) {
        level.lastText.clear();
        level.lastText.shrink_to_fit();
        level.packer.release();
        level.snapshotBuffer.reset();
        level.snapshotCells = {};
        level.resumeIndex = 0;
        for (OutputItem& item : level.items) {
            item.prepared = {};
            item.textUnits = {};
        }
    }
}

Status LevelEngine::startTopRecord(std::span<const Cell> cells) {
    if (levels_.empty()) return Status::Ok;
    beginRecord(levels_[0], cells);
    return runItems(levels_[0], cells);
}

Status LevelEngine::continueWith(OutputLevel& level, std::span<const Cell> cells) {
    // Only a new record takes a new snapshot; one that resumes behind a call keeps the cells of
    // its opening row.
    if (level.resumeIndex == 0) beginRecord(level, cells);
    return runItems(level, cells);
}

Status LevelEngine::finishRecord(OutputLevel& level) {
    // At 0 there is nothing left to write, for instance when the call was the last item of the
    // level.
    return level.resumeIndex == 0 ? Status::Ok : runItems(level, level.snapshotCells);
}

void LevelEngine::beginRecord(OutputLevel& level, std::span<const Cell> cells) {
    level.resumeIndex = 0;
    if (!level.keepsSnapshot) return;
    // Emptying the buffer ends the life of the previous record's cells, so each level holds one
    // copy at most.
    level.snapshotBuffer->reset();
    void* const block = level.snapshotBuffer->alloc(level.packer.packedSize(cells));
    static_cast<void>(level.packer.pack(cells, level.snapshotCells, static_cast<std::byte*>(block)));
}

// Numbers compare bit for bit, so a NaN equals itself and 0 differs from -0.
bool LevelEngine::partitionChanged(const OutputLevel& level, std::span<const Cell> cells) const {
    const Cell cell = cells[level.partitionIndex];
    if (!holdsText(level.partitionType)) return numberIn(cell, level.partitionType) != level.lastNumber;
    return PackedUtf16String(cell).units() != level.lastText;
}

void LevelEngine::capturePartition(OutputLevel& level, std::span<const Cell> cells) {
    const Cell cell = cells[level.partitionIndex];
    if (holdsText(level.partitionType)) {
        // The assignment copies the units, so the value outlives the row.
        level.lastText = PackedUtf16String(cell).units();
    } else {
        level.lastNumber = numberIn(cell, level.partitionType);
    }
}

// A level suspends itself behind a call, with its record open, until a later row finishes or continues it; the called
// level goes on at once. Chains of calls may be as long as the list of levels, so they are followed without recursion.
Status LevelEngine::runItems(OutputLevel& first, std::span<const Cell> cells) {
    for (OutputLevel* level = &first;;) {
        // A comma goes only before a new record. A resumeIndex above 0 means that the record goes
        // on, with its separator already written.
        if (level->commaSeparated) {
            if (level->firstRecord) {
                level->firstRecord = false;
            } else if (level->resumeIndex == 0) {
                if (failed(stage_->makeRoom(1))) return Status::Failed;
                stage_->put(u',');
            }
        }
        OutputLevel* called = nullptr;
        Status status = Status::Ok;
        while (level->resumeIndex < level->items.size()) {
            // The index moves on before the item runs, so a level left at a call resumes behind
            // it.
            OutputItem& item = level->items[level->resumeIndex++];
            if (item.shape == ItemShape::Call) {
                // A call followed now would open a record for the cells of a row that is already
                // done with.
                if (closing_) continue;
                called = &enter(item, cells);
                break;
            }
            status = runItem(item, cells);
            if (failed(status)) break;
        }
        // 0 marks the record as ended, also when the call just entered was the last item.
        if (level->resumeIndex == level->items.size()) level->resumeIndex = 0;
        if (!called) return status;
        level = called;
    }
}

Status LevelEngine::runItem(OutputItem& item, std::span<const Cell> cells) {
    if (item.shape != ItemShape::Text) return format_->write(item, cells);
    if (failed(stage_->makeRoomForText(item.textUnits.size()))) return Status::Failed;
    stage_->put(item.textUnits);
    return Status::Ok;
}

OutputLevel& LevelEngine::enter(const OutputItem& item, std::span<const Cell> cells) {
    const auto index = static_cast<std::size_t>(item.calledLevelIndex);
    stack_.push_back(index);
    OutputLevel& called = levels_[index];
    beginRecord(called, cells);
    // The value is captured only when the level is called, as its later records are written only
    // while the value stays the same.
    capturePartition(called, cells);
    return called;
}

}  // namespace brisvane

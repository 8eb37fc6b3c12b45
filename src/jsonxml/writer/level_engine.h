#pragma once

#include <span>
#include <unordered_map>
#include <vector>

#include "action/action.h"
#include "jsonxml/writer/item_format.h"
#include "jsonxml/writer/staged_text.h"

namespace brisvane {

// Turns a sorted table into nested records, one input row at a time. It keeps no more of earlier rows than a snapshot
// for each open record. A failure has been reported, and ends the run.
class LevelEngine {
public:
    explicit LevelEngine(std::vector<OutputLevel> levels);

    const std::vector<OutputLevel>& levels() const { return levels_; }

    // Resolves the items against the first row of a run. `errorHead` begins the messages, and names the file.
    Status prepare(const OneRow& row, Action& action, const QString& errorHead, ItemFormat& format, StagedText& stage);
    Status consume(std::span<const Cell> cells);
    // Finishes every open record, as at the end of the input.
    Status finishOpenRecords();
    // Before the records of a new file.
    void restartDocument();
    // Forgets what the run prepared.
    void reset();

private:
    Status prepareLevel(std::size_t index, const OneRow& row);
    Status prepareItem(OutputLevel& level, std::size_t index, const OneRow& row);
    Status prepareListedColumns(OutputItem& item, const OneRow& row);
    Status findCalledLevel(OutputItem& item);
    Status rejectClash(const OutputLevel& level, std::size_t index, const OneRow& row);
    std::optional<ItemColumn> resolveColumn(const OneRow& row, const OutputItem& item, const QString& name);
    void chooseSnapshot(OutputLevel& level, const OneRow& row);
    Status rejectCycles();
    Status fail(const QString& clause);

    Status startTopRecord(std::span<const Cell> cells);
    Status continueWith(OutputLevel& level, std::span<const Cell> cells);
    Status finishRecord(OutputLevel& level);
    void beginRecord(OutputLevel& level, std::span<const Cell> cells);
    bool partitionChanged(const OutputLevel& level, std::span<const Cell> cells) const;
    void capturePartition(OutputLevel& level, std::span<const Cell> cells);

    Status runItems(OutputLevel& first, std::span<const Cell> cells);
    Status runItem(OutputItem& item, std::span<const Cell> cells);
    // Opens a record of the level that an item calls.
    OutputLevel& enter(const OutputItem& item, std::span<const Cell> cells);

    std::vector<OutputLevel> levels_;
    std::unordered_map<QString, std::size_t> levelsByName_;  // of levels with the same name, the last
    std::vector<std::size_t> stack_;  // the called levels whose records are open, outermost first
    bool closing_ = false;            // open records are being finished: calls are passed over

    Action* action_ = nullptr;
    QString errorHead_;
    ItemFormat* format_ = nullptr;
    StagedText* stage_ = nullptr;
};

}  // namespace brisvane

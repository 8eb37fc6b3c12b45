#pragma once

#include <QStringList>
#include <QTextStream>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/global_parameters.h"
#include "core/one_row.h"
#include "core/status.h"
#include "core/xml_node.h"

namespace brisvane {

enum class [[nodiscard]] StepResult : bool{CallAgain = false, Finished = true};

enum class ActionKind : int { Reader = 1, Writer = 2 };
enum class ActionSubKind : int { Reader = 0, Writer = 2 };

using ActionRunRoutine = StepResult (*)(ActionItem&);

// One operator of a flow. A run is: init, installRunRoutine, calls of `runRoutine` until it has finished, close.
// An action may be run again after close. It has any number of input pins and one output pin.
class ActionItem {
public:
    // `parameters` is null in a prototype, which is never run.
    ActionItem(const XMLNode& node, GlobalParameters* parameters);
    ActionItem(const ActionItem&) = delete;
    ActionItem& operator=(const ActionItem&) = delete;

    virtual const char* getTagName() const = 0;
    // Further tags that stand for this action.
    virtual QStringList getAlternativeNames() const { return {}; }
    // A new action with the same settings, or null.
    virtual std::unique_ptr<ActionItem> clone() const;
    // Writes the settings element. `hostText` is only handed on to saveAI.
    virtual void saveSettings(QTextStream& out, const QString& hostText) const = 0;
    // An action reports its own failures, here and in close.
    virtual Status init() { return Status::Ok; }
    // Follows every init, also a failed one, and may come twice.
    virtual Status close() { return Status::Ok; }
    virtual void installRunRoutine() = 0;
    // Releases whatever waits inside the action. Comes from any thread, at any time.
    virtual void wakeAll() {}
    // From 0 to 1, or -1 when unknown; by default that of the first input. Asked from any thread, at any time.
    virtual float computeCompletion() const;

    // For a host that schedules actions and keeps their tables on disk. The console does neither.
    virtual bool completionIn2Pass() const { return false; }
    virtual bool canRunInParallel() const { return false; }
    virtual bool fullTableRequiredToComputeMetas() const { return false; }
    virtual QString getHDFile() const { return {}; }
    virtual std::int64_t getHDTime() const { return 0; }
    virtual void clearHDFile() {}

    virtual ~ActionItem() = default;
    // A new action of the same class, or null when memory runs out.
    virtual std::unique_ptr<ActionItem> createInstance(const XMLNode& node, GlobalParameters* parameters) const = 0;

    // Null at the end of the input, and once the run is stopped. The row is valid until the next call for that pin.
    const OneRow* getNextRowFromInPin(int pin);
    OneRow& getOutputRowForOutputPin(int /*pin*/) { return outputRow_; }
    void setRowReadyForOutput(int /*pin*/) { rowReady_ = true; }

    // These replace each ${NAME} that has a value. What is put in is not looked at again.
    QString expandString(const QString& text) const;
    QString expandFile(const QString& fileName) const { return expandString(fileName); }
    QString expandOutputFile(const QString& fileName, const QString& split) const;

    // Opens the settings element and writes the host's attributes; the start tag is left open.
    // `minVersion` is the oldest host that knows the settings in use.
    void saveAI(QTextStream& out, const QString& hostText, double minVersion) const;
    int getIdx() const { return idx_.value_or(0); }
    static bool isNewFile(const XMLNode& node);
    GlobalParameters* globalParameters() const { return parameters_; }

    // The host's side of the pins. A null feeder leaves its pin without rows.
    void connectInputs(std::vector<ActionItem*> feeders) { feeders_ = std::move(feeders); }
    void resetForRun();
    // Drops the rest of this action's rows, then does the same for its feeders.
    void runToEnd();

    ActionKind actionKind = ActionKind::Reader;
    ActionSubKind actionSubKind = ActionSubKind::Reader;
    int nbInputPins = 0;
    std::atomic<bool> warningFlag = false;
    std::atomic<bool> errorFlag = false;
    // Set by some readers with a row, for the application's displays.
    int rowStatus = 0;
    ActionRunRoutine runRoutine = nullptr;

private:
    const OneRow* pullRow();

    GlobalParameters* parameters_;
    std::optional<int> idx_;
    std::optional<QString> from_;
    std::vector<ActionItem*> feeders_;
    OneRow outputRow_;
    bool rowReady_ = false;
    bool finished_ = false;
};

}  // namespace brisvane

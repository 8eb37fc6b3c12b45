#pragma once

#include <QHash>
#include <QString>

#include <atomic>
#include <chrono>
#include <vector>

namespace brisvane {

class ActionItem;

inline constexpr double kHostVersion = 3.03;

enum class RunState : int { Running = 2, Stop = 5 };

// What all actions of one run share.
struct GlobalParameters {
    double documentVersion = kHostVersion;
    // Any thread may write Stop, and the run then ends as soon as it can.
    std::atomic<RunState> runState = RunState::Running;
    // Writers pass their rows on and write nothing.
    bool noFileMode = false;
    QString workingDir;
    // What ${NAME} stands for.
    QHash<QString, QString> variables;
    std::vector<const ActionItem*> actions;

    bool isRunning() const { return runState.load(std::memory_order_relaxed) == RunState::Running; }
    // True also after an error that lets the run go on. Nothing may be moved into place then.
    bool hasFailed() const;
    // Returns early, with false, when the run is stopped.
    [[nodiscard]] bool pause(std::chrono::milliseconds duration) const;

    // A file name as it is to be saved.
    QString contractFile(const QString& fileName) const;
};

}  // namespace brisvane

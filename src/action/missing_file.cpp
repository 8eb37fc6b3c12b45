/*
 * Opens a file that may not be there yet. The first attempt comes at once; then the policy's
 * waiting time is spent in pauses, each followed by a new attempt. When the time is used up,
 * `giveUp` aborts the run or warns and skips the file.
 */
#include "action/missing_file.h"

#include <utility>

#include "core/main_ui.h"

namespace brisvane {
namespace {

OpenOutcome giveUp(Action& action, const QString& path, const MissingFilePolicy& policy) {
    const QString complaint = formatMessage("The %1 file '%2' does not exists", policy.formatName, path);
    if (policy.abortIfMissing) {
        action.abortRun("Error: " + complaint);
        return OpenOutcome::Stopped;
    }
    action.warn("Warning: " + complaint);
    return OpenOutcome::Skipped;
}

}  // namespace

OpenOutcome openOrWait(Action& action, const QString& path, const MissingFilePolicy& policy,
                       const std::function<bool()>& tryToOpen) {
    if (tryToOpen()) return OpenOutcome::Opened;
    // `attemptsPerSecond` must be at least 1, as it divides here. With 4 attempts and a `timeOut`
    // of 2, there are pauses of 250 ms, two warnings and up to nine attempts in all.
    const auto interval = std::chrono::milliseconds(1000) / policy.attemptsPerSecond;
    // A negative count is never lowered and so never meets 0; that loop ends only by an opened
    // file or a pause that answers false. Zero goes straight to `giveUp`.
    for (int secondsLeft = policy.timeOut; secondsLeft != 0;) {
        if (secondsLeft > 0) {
            --secondsLeft;
            MainUI::addLog(LogLevel::Warning,
                           formatMessage("Warning: cannot read file '%1': Attempting again...", path));
        }
        for (int attempt = 0; attempt < policy.attemptsPerSecond; ++attempt) {
            if (!action.globalParameters()->pause(interval)) return OpenOutcome::Stopped;
            if (tryToOpen()) return OpenOutcome::Opened;
        }
    }
    return giveUp(action, path, policy);
}

OpenOutcome openOrWait(Action& action, FileList& files, const MissingFilePolicy& policy,
                       const std::function<bool(const QString& path)>& tryToOpen) {
    bool again = false;
    return openOrWait(action, files.currentPath(), policy, [&] {
        // False on the first call only, so the first attempt uses the list as it stands. The path
        // is asked for again afterwards because new matches can change it.
        if (std::exchange(again, true)) files.matchAgain();
        return tryToOpen(files.currentPath());
    });
}

}  // namespace brisvane

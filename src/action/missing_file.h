#pragma once

#include <functional>

#include "action/action.h"
#include "action/file_list.h"

namespace brisvane {

// What a reader does about a file that it cannot open.
struct MissingFilePolicy {
    const char* formatName;  // as in "The xml file '...' does not exists"
    bool abortIfMissing = true;
    int timeOut = 0;  // seconds of waiting, each with a warning; negative: silently and without end
    int attemptsPerSecond = 1;
};

enum class [[nodiscard]] OpenOutcome{Opened, Skipped, Stopped};

// Calls `tryToOpen` until it answers true or the policy gives up, and does all the reporting.
OpenOutcome openOrWait(Action& action, const QString& path, const MissingFilePolicy& policy,
                       const std::function<bool()>& tryToOpen);
// The same for the current file of a list. Each attempt after the first looks again for the files that a wildcard
// matches, so that a file that comes during the wait is found.
OpenOutcome openOrWait(Action& action, FileList& files, const MissingFilePolicy& policy,
                       const std::function<bool(const QString& path)>& tryToOpen);

}  // namespace brisvane

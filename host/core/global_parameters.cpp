#include "core/global_parameters.h"

#include <algorithm>
#include <thread>

#include "core/action_item.h"

namespace brisvane {

bool GlobalParameters::hasFailed() const {
    return !isRunning() || std::ranges::any_of(actions, [](const auto* action) { return action->errorFlag.load(); });
}

bool GlobalParameters::pause(std::chrono::milliseconds duration) const {
    using Clock = std::chrono::steady_clock;
    constexpr std::chrono::milliseconds kSlice{25};
    const auto end = Clock::now() + duration;
    while (isRunning() && Clock::now() < end) std::this_thread::sleep_until(std::min(end, Clock::now() + kSlice));
    return isRunning();
}

// This host has no file dialog: settings hold names as their author wrote them, variables included.
QString GlobalParameters::contractFile(const QString& fileName) const { return fileName; }

}  // namespace brisvane

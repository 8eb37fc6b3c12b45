#pragma once

#include <condition_variable>
#include <stop_token>
#include <thread>

#include "console/flow.h"
#include "console/terminal.h"

namespace brisvane {

// Watches over a run for as long as it lives: SIGINT and SIGTERM stop the flow, and a long run shows its progress.
// There is one at a time.
class RunMonitor {
public:
    RunMonitor(Flow& flow, Terminal& terminal);
    ~RunMonitor();

private:
    void watch(const std::stop_token& ended);

    Flow& flow_;
    Terminal& terminal_;
    std::jthread thread_;
};

}  // namespace brisvane

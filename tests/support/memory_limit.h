#pragma once

#include <string>

#include "support/shell.h"

namespace brisvane {

// The sanitizers reserve more address space than any limit that a test of memory sets.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif

// Runs the host on the flow "flow.xml" of the current folder, in an address space of 512 MiB, which includes about
// 100 MiB of the host's own libraries. What it prints goes through `filter`.
inline ShellOutcome runInLimitedMemory(const std::string& filter = "cat") {
    return runShell("ulimit -v 524288; brisvane-run flow.xml | " + filter);
}

}  // namespace brisvane

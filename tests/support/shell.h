#pragma once

#include <string>

namespace brisvane {

struct ShellOutcome {
    int status;  // -1 after a crash
    std::string out;
    std::string err;
};

// Runs a bash command in the current folder, with the project's programs on the path.
ShellOutcome runShell(const std::string& command, const std::string& input = {});

// What a command prints. The test fails unless it succeeds.
std::string outputOf(const std::string& command, const std::string& input = {});

}  // namespace brisvane

/*
 * Sorts the arguments into a CommandLine in one pass from left to right. Options may stand
 * anywhere; the first other argument becomes the flow file, and those after it must be variables.
 */
#include "console/command_line.h"

namespace brisvane {

const char* const CommandLine::kUsage = R"(Usage: brisvane-run [--save] [--no-files] FLOW.xml [NAME=VALUE ...]

Runs the actions of a flow file. FLOW.xml may be - for standard input.
VALUE takes the place of ${NAME} in the flow's file names and texts.

  --save      run nothing; print the flow as the actions save it
  --no-files  writers pass their rows on and write no file
  --help      show this text
  --version   show the version

Exit status: 0 the run ended, 1 it failed or was stopped, 2 the command line or the flow file is wrong.
)";

Result<CommandLine> CommandLine::parse(const QStringList& arguments) {
    CommandLine line;
    for (const QString& argument : arguments) {
        // Returns at once, so no flow file is needed and later arguments go unchecked, while a
        // wrong argument before this one has already failed.
        if (argument == "--help" || argument == "--version") {
            line.task = argument == "--help" ? Task::ShowHelp : Task::ShowVersion;
            return line;
        }
        if (argument == "--save") {
            line.task = Task::Save;
        } else if (argument == "--no-files") {
            line.noFiles = true;
        } else if (argument.startsWith('-') && argument != "-") {
            return Failure{"unknown option '" + argument + "'"};
        } else if (line.flowFile.isEmpty()) {
            line.flowFile = argument;
        } else if (const qsizetype equals = argument.indexOf('='); equals > 0) {
            // Splits at the first '=': A=b=c sets A to "b=c", and A= sets it to an empty text. A
            // name of no characters is refused, and a repeated name keeps its last value.
            line.variables[argument.left(equals)] = argument.mid(equals + 1);
        } else {
            return Failure{"'" + argument + "' is not NAME=VALUE"};
        }
    }
    if (line.flowFile.isEmpty()) return Failure{"no flow file is given"};
    return line;
}

}  // namespace brisvane

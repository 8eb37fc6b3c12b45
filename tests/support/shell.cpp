/*
 * Runs commands for the tests in a bash child process and collects the exit status and both output
 * streams. outputOf() builds on runShell() and reports a nonzero status as a test failure, yet
 * still returns the output.
 */
#include "support/shell.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>

namespace brisvane {

ShellOutcome runShell(const std::string& command, const std::string& input) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("PATH", QCoreApplication::applicationDirPath() + ':' + environment.value("PATH"));
    QProcess shell;
    shell.setProcessEnvironment(environment);
    // With -e and pipefail, "false; true" and "false | cat" both give status 1.
    shell.start("bash", {"-e", "-o", "pipefail", "-c", QString::fromStdString(command)});
    shell.write(QByteArray::fromStdString(input));
    // Without this, a command that reads its input to the end would never finish, and the wait
    // below has no time limit.
    shell.closeWriteChannel();
    const bool ended = shell.waitForFinished(-1) && shell.exitStatus() == QProcess::NormalExit;
    return {ended ? shell.exitCode() : -1, shell.readAllStandardOutput().toStdString(),
            shell.readAllStandardError().toStdString()};
}

std::string outputOf(const std::string& command, const std::string& input) {
    const ShellOutcome outcome = runShell(command, input);
    EXPECT_EQ(outcome.status, 0) << command << '\n' << outcome.err;
    return outcome.out;
}

}  // namespace brisvane

#include <QCoreApplication>

#include <array>
#include <csignal>
#include <filesystem>
#include <iostream>

#include "console/command_line.h"
#include "console/flow.h"
#include "console/run_monitor.h"
#include "console/terminal.h"
#include "core/file_descriptor.h"
#include "core/file_name_codec.h"

namespace brisvane {
namespace {

enum class ExitStatus : int { Ended = 0, Failed = 1, WrongInput = 2 };

ExitStatus complain(ExitStatus status, const QString& reason) {
    MainUI::addLog(LogLevel::Error, "brisvane-run: " + reason);
    return status;
}

ExitStatus print(const QString& text) {
    std::cout << text.toStdString() << std::flush;
    return std::cout ? ExitStatus::Ended : complain(ExitStatus::Failed, "cannot write to standard output");
}

Result<QByteArray> readFlowFile(const QString& name) {
    const FileDescriptor file =
        name == "-" ? FileDescriptor(::dup(STDIN_FILENO)) : FileDescriptor(encodeFileName(name), O_RDONLY);
    if (!file) return systemFailure();
    QByteArray document;
    for (std::array<char, 4096> chunk;;) {
        const ssize_t count = ::read(file.get(), chunk.data(), chunk.size());
        if (count < 0) return systemFailure();
        if (count == 0) return document;
        document.append(chunk.data(), count);
    }
}

// For standard input that is the current folder.
QString folderOf(const QString& flowFile) {
    return decodeFileName(std::filesystem::absolute(encodeFileName(flowFile)).parent_path().native());
}

void prepareProcess() {
    // A closed pipe or a file size limit is a failed write, to be reported and cleaned up after.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    // Programs that the actions start are looked for beside this one when the system has none.
    const QByteArray path = qEnvironmentVariableIsEmpty("PATH") ? "/usr/bin:/bin" : qgetenv("PATH");
    qputenv("PATH", path + ':' + QCoreApplication::applicationDirPath().toLocal8Bit());
}

ExitStatus runFlow(const CommandLine& line, Terminal& terminal) {
    const auto document = readFlowFile(line.flowFile);
    if (!document) return complain(ExitStatus::WrongInput, line.flowFile + ": " + document.reason());
    const auto catalog = ActionCatalog::load(std::cout);
    if (!catalog) return complain(ExitStatus::Failed, catalog.reason());
    const auto loaded = Flow::load(*document, *catalog);
    if (!loaded) return complain(ExitStatus::WrongInput, line.flowFile + ":" + loaded.reason());

    Flow& flow = **loaded;
    if (line.task == CommandLine::Task::Save) return print(flow.save());
    flow.parameters().noFileMode = line.noFiles;
    flow.parameters().variables = {{"flowDir", folderOf(line.flowFile)}};
    flow.parameters().variables.insert(line.variables);
    const RunMonitor monitor(flow, terminal);
    return failed(flow.run()) ? ExitStatus::Failed : ExitStatus::Ended;
}

ExitStatus execute(const QStringList& arguments) {
    Terminal terminal;
    const MainUI::FrontendScope frontend(terminal);
    const auto line = CommandLine::parse(arguments);
    if (!line) return complain(ExitStatus::WrongInput, line.reason() + " (see --help)");
    if (line->task == CommandLine::Task::ShowHelp) return print(CommandLine::kUsage);
    if (line->task == CommandLine::Task::ShowVersion) return print(QString("brisvane-run %1\n").arg(kHostVersion));

    prepareProcess();
    try {
        return runFlow(*line, terminal);
    } catch (const std::exception& exception) {
        return complain(ExitStatus::Failed, exception.what());
    }
}

}  // namespace
}  // namespace brisvane

int main(int argc, char** argv) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i) arguments << brisvane::decodeFileName(argv[i]);

    int nameOnly = 1;  // Qt would act on options of its own
    const QCoreApplication application(nameOnly, argv);
    return static_cast<int>(brisvane::execute(arguments));
}

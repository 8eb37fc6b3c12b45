#pragma once

#include <QHash>
#include <QStringList>

#include "core/status.h"

namespace brisvane {

struct CommandLine {
    enum class Task { Run, Save, ShowHelp, ShowVersion };

    static const char* const kUsage;

    // `arguments` come without the program's name.
    static Result<CommandLine> parse(const QStringList& arguments);

    Task task = Task::Run;
    bool noFiles = false;
    QString flowFile;  // "-" is standard input
    QHash<QString, QString> variables;
};

}  // namespace brisvane

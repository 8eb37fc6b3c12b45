#include "core/name_collision.h"

#include <QSet>

#include "core/main_ui.h"

namespace brisvane {

Status doCheckNameCollision(const OneRow& row, bool enabled, ActionItem& action, std::span<const int> columns,
                            const QString& fileName) {
    if (!enabled) return Status::Ok;
    QStringList names;
    for (const int column : columns) names << row.colName(column);
    if (columns.empty()) names = row.getColNamesDeep();

    QSet<QString> seen;
    for (const QString& name : names) {
        if (seen.contains(name)) {
            MainUI::addLog(LogLevel::Error, "ERROR writing to file '" + fileName +
                                                "': name collision: several columns are named '" + name + "'");
            action.errorFlag = true;
            action.globalParameters()->runState = RunState::Stop;
            return Status::Failed;
        }
        seen.insert(name);
    }
    return Status::Ok;
}

}  // namespace brisvane

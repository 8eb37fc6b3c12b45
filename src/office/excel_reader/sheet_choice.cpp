/*
 * Decides whether a sheet is the wanted one and words the warning for a workbook that lacks it.
 * The rule itself is in isWanted(), which find() applies to a list of names, so testing sheets one
 * by one and searching a whole list agree.
 */
#include "office/excel_reader/sheet_choice.h"

namespace brisvane {

SheetChoice::SheetChoice(SheetMode mode, const QString& position, QString name)
    : mode_(mode), position_(position.toInt(nullptr, 10)), name_(std::move(name)) {}

bool SheetChoice::isWanted(qsizetype index, QStringView name) const {
    switch (mode_) {
        case SheetMode::ByPosition:
            // The first sheet has index 0 and position 1. A setting that is not a number gives 0,
            // which thus matches no sheet.
            return index + 1 == position_;
        case SheetMode::ByName:
        case SheetMode::ByNameFromPin:
            return name == name_;
    }
    // Reached when the mode is none of those above: no sheet matches, and warnNotFound() reports
    // the mode's number.
    return false;
}

std::optional<qsizetype> SheetChoice::find(const QStringList& names) const {
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (isWanted(i, names[i])) return i;
    }
    return std::nullopt;
}

void SheetChoice::warnNotFound(Action& action, const QString& path, const QStringList& names) const {
    QString message = "Could not find the sheet ";
    switch (mode_) {
        case SheetMode::ByPosition:
            message += formatMessage("number %1", position_);
            break;
        case SheetMode::ByName:
        case SheetMode::ByNameFromPin:
            message += '\'' + name_ + '\'';
            break;
        default:
            message += formatMessage("of the unknown sheet mode %1", static_cast<int>(mode_));
    }
    message += " inside the file '" + path + "'. The ";
    if (names.isEmpty()) {
        message += "file has no sheets.";
    } else if (names.size() == 1) {
        message += "only sheet is named '" + names.front() + "'.";
    } else {
        message +=
            formatMessage("%1 available sheets have the following names: '", names.size()) + names.join("', '") + "'.";
    }
    action.warn(message);
}

}  // namespace brisvane

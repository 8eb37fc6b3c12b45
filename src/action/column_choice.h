#pragma once

#include <QStringList>

#include <optional>
#include <vector>

#include "action/action.h"

// The columns that a writer writes, as indexes into its input row. A missing column stops the run, with a message
// that begins with `errorHead`, such as "ERROR writing to JSON file 'a.json'".
namespace brisvane {

// `purpose` ends the message: "to test", "to write", "for split".
std::optional<int> requireColumn(Action& action, const OneRow& row, const QString& name, const QString& errorHead,
                                 const char* purpose);

std::vector<int> allColumns(const OneRow& row);

// In the order of the list. Every missing name is reported.
std::optional<std::vector<int>> requireColumns(Action& action, const OneRow& row, const QStringList& names,
                                               const QString& errorHead);

// In the order of the row. Names that it does not have are ignored.
std::vector<int> columnsAmong(const OneRow& row, const QStringList& names);

}  // namespace brisvane

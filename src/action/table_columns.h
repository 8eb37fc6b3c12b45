#pragma once

#include <QStringList>

#include <vector>

#include "action/action.h"

namespace brisvane {

// The columns that a file has.
struct TableColumns {
    QStringList names;
    std::vector<MetaInfo> metas;

    int count() const { return static_cast<int>(names.size()); }
    void add(const QString& name, MetaType type);
    void declareOn(OneRow& row) const;
};

// How a reader words a later file's differing columns.
struct ColumnMismatchWording {
    const char* actionName;  // "ReadXBF"
    const char* formatName;  // "DBF"
    bool laterCountFirst;    // which of two column counts is named first
};

// Stops the run, and says where they differ, unless a later file has the columns of the first.
Status requireSameColumns(Action& action, const TableColumns& first, const TableColumns& later, const QString& path,
                          const ColumnMismatchWording& wording);

}  // namespace brisvane

#pragma once

#include <QString>

namespace brisvane {

// Whether the directory of a compound file (the container of .xls workbooks) has only names that fit their entries.
// FreeXL trusts a name's length and reads far beyond the entry when it is damaged, so such a file must not reach it.
// A file that is not a compound file, or cannot be read here, passes: FreeXL refuses it on its own.
bool hasSoundDirectoryNames(const QString& path);

}  // namespace brisvane

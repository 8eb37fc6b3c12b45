#pragma once

#include <QString>

namespace brisvane {

// Whether an .xls file is free of the damage that makes FreeXL read beyond its buffers: a directory name longer than
// its entry, a record too short for the fields or the text that FreeXL reads of it (the shared texts with their
// CONTINUE records), a sheet with two dimensions records, or dimensions beyond what its reckoning of memory holds.
// Such a file must not reach FreeXL. A file that this cannot read passes: FreeXL refuses it on its own.
bool isSafeForFreeXL(const QString& path);

}  // namespace brisvane

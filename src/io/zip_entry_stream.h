#pragma once

#include <QString>

#include <memory>

#include "io/input_stream.h"

namespace brisvane {

// Null when the archive or the entry is not there. An entry that is there but cannot be read fails on reading.
std::unique_ptr<InputStream> openFirstZipEntry(const QString& archiveName);
// An entry of exactly that name is preferred to one that differs in letter case.
std::unique_ptr<InputStream> openZipEntry(const QString& archiveName, const QString& entryName);

}  // namespace brisvane

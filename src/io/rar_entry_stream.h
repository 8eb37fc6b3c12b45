#pragma once

#include <memory>
#include <optional>
#include <string>

#include "io/input_stream.h"

namespace brisvane {

// The first entry of a RAR archive, unpacked by the UnRAR library on a thread of its own. With a name, only an
// archive whose first entry has that name opens. Null when the archive cannot be opened; the library's loader
// logs its own failures.
std::unique_ptr<InputStream> openRarEntry(const std::string& archivePath,
                                          const std::optional<std::string>& entryName = std::nullopt);

}  // namespace brisvane

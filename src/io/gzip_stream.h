#pragma once

#include <memory>

#include "io/input_stream.h"
#include "io/readable_file.h"

namespace brisvane {

// Unpacks the members of a gzip file one after the other. As with zlib's gzread, a file that does not begin like
// one is handed on as it is. Zeros behind a member are padding; other bytes there are a damaged member.
std::unique_ptr<InputStream> openGzipStream(ReadableFileHandle file);

}  // namespace brisvane

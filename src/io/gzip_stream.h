#pragma once

#include <memory>

#include "io/input_stream.h"
#include "io/readable_file.h"

namespace brisvane {

// Unpacks the members of a gzip file one after the other. As with zlib's gzread, a file that does not begin like
// one is handed on as it is, and other data behind the last member is passed over, here with a warning about `name`.
std::unique_ptr<InputStream> openGzipStream(ReadableFileHandle file, const QString& name);

}  // namespace brisvane

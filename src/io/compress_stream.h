#pragma once

#include <memory>

#include "io/input_stream.h"
#include "io/readable_file.h"

namespace brisvane {

// The unpacked bytes of a file made by the Unix compress utility. Null when its header is not one.
// The format has no end mark and no checksum: a file that was cut at a code's edge reads as a shorter whole.
std::unique_ptr<InputStream> openCompressStream(ReadableFileHandle file);

}  // namespace brisvane

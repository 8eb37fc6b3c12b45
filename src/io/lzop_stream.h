#pragma once

#include <memory>

#include "io/input_stream.h"
#include "io/readable_file.h"

namespace brisvane {

// The unpacked bytes of an lzop file. Null when the file does not begin with a header that this reader takes:
// LZO1X blocks without checksums of the packed data, and no filter.
std::unique_ptr<InputStream> openLzopStream(ReadableFileHandle file);

}  // namespace brisvane

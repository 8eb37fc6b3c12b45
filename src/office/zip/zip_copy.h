#pragma once

#include <optional>
#include <string>

#include "io/zip_reader.h"
#include "office/zip/zip_writer.h"

// What the Office writers do with the entries of a package that they rewrite: read some whole, copy the others.
namespace brisvane {

// The date, attributes and name encoding of a source entry, for the entry that replaces or copies it.
ZipEntryInfo copyZipFileInfo(const unz_file_info64& source);

enum class CopyResult { Copied = 0, ReadFailed = 1, WriteFailed = 2 };

// Copies the reader's current entry under the same name, date and attributes. The content is inflated and deflated
// again, through one buffer of 1 MiB whatever its size. A truncated copy is never reported as copied.
[[nodiscard]] CopyResult copyZipEntry(ZipWriter& output, ZipReader& input);

// The current entry's whole content.
Result<std::string> readCurrentZipEntry(ZipReader& input);
// An entry's whole content, found by its exact name; nothing when there is no such entry.
Result<std::optional<std::string>> readZipEntry(ZipReader& input, const std::string& name);

}  // namespace brisvane

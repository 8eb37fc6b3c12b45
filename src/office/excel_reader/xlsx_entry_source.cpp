/*
 * Serves one zip entry at a time as a byte stream: openArchive, then openEntry, then read until
 * the entry is used up.
 */
#include "office/excel_reader/xlsx_entry_source.h"

#include <algorithm>

namespace brisvane {

bool XlsxEntrySource::openArchive(const QString& path) {
    closeArchive();
    archive_ = ZipReader::open(path);
    return archive_.has_value();
}

void XlsxEntrySource::closeArchive() {
    archive_.reset();
    entryOpen_ = false;
    entrySize_ = 0;
}

// Needs an open archive, which openEntry checks first; a lookup that fails counts as not found.
bool XlsxEntrySource::find(const std::string& name, Qt::CaseSensitivity sensitivity) {
    const Result<bool> found = archive_->goToEntry(name, sensitivity);
    return found && *found;
}

bool XlsxEntrySource::openEntry(const std::string& name, Qt::CaseSensitivity sensitivity) {
    // Cleared first, so that after a failed open read() gives 0 bytes, not the former entry's.
    entryOpen_ = false;
    entrySize_ = 0;
    if (!archive_) return false;
    if (!find(name, sensitivity)) {
        std::string withBackslashes = name;
        std::replace(withBackslashes.begin(), withBackslashes.end(), '/', '\\');
        // "xl/workbook.xml" is retried as "xl\workbook.xml"; a name without slashes is not looked
        // up twice.
        if (withBackslashes == name || !find(withBackslashes, sensitivity)) return false;
    }
    if (!archive_->openEntry()) return false;
    entryOpen_ = true;
    entrySize_ = archive_->entry().info.uncompressed_size;
    return true;
}

std::ptrdiff_t XlsxEntrySource::read(std::span<char> buffer) {
    if (!entryOpen_) return 0;
    const Result<std::size_t> count = archive_->read(buffer);
    if (!count) {
        failure_ = count.reason();
        return -1;
    }
    return static_cast<std::ptrdiff_t>(*count);
}

}  // namespace brisvane

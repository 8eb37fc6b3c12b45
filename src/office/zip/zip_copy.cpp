/*
 * Moves entries of zip packages from an open ZipReader into an open ZipWriter, or into a string.
 * The copy and readCurrentZipEntry work on the entry where the reader stands, so the caller places
 * the reader first; readZipEntry places it by name and then goes through the same reading loop.
 * CopyResult tells a source that cannot be read from an output that refuses bytes.
 */
#include "office/zip/zip_copy.h"

#include <vector>

namespace brisvane {

ZipEntryInfo copyZipFileInfo(const unz_file_info64& source) {
    ZipEntryInfo info;
    info.file.tmz_date.tm_sec = source.tmu_date.tm_sec;
    info.file.tmz_date.tm_min = source.tmu_date.tm_min;
    info.file.tmz_date.tm_hour = source.tmu_date.tm_hour;
    info.file.tmz_date.tm_mday = source.tmu_date.tm_mday;
    info.file.tmz_date.tm_mon = source.tmu_date.tm_mon;
    info.file.tmz_date.tm_year = source.tmu_date.tm_year;
    info.file.dosDate = source.dosDate;
    info.file.internal_fa = source.internal_fa;
    info.file.external_fa = source.external_fa;
    // Setting the mark, even to false, keeps openEntry from deriving it from the bytes: an
    // unmarked name with a byte above 0x7F stays unmarked.
    info.utf8Name = (source.flag & kUtf8NameFlag) != 0;
    return info;
}

CopyResult copyZipEntry(ZipWriter& output, ZipReader& input) {
    constexpr std::size_t kChunk = 1 << 20;
    if (!input.openEntry()) return CopyResult::ReadFailed;
    const ZipReader::Entry& entry = input.entry();
    if (failed(output.openEntry(entry.name, copyZipFileInfo(entry.info)))) return CopyResult::WriteFailed;

    std::vector<char> chunk(kChunk);
    CopyResult result = CopyResult::Copied;
    for (;;) {
        const auto count = input.read(chunk);
        if (!count) {
            result = CopyResult::ReadFailed;
            break;
        }
        if (*count == 0) break;
        if (failed(output.write({chunk.data(), *count}))) {
            result = CopyResult::WriteFailed;
            break;
        }
    }
    // The entry is closed in any case; a failed close fails the copy.
    if (failed(output.closeEntry()) && result == CopyResult::Copied) result = CopyResult::WriteFailed;
    return result;
}

Result<std::string> readCurrentZipEntry(ZipReader& input) {
    if (const auto opened = input.openEntry(); !opened) return opened.failure();

    // The content grows with what is really there, whatever size the directory claims.
    constexpr std::size_t kStep = 64 << 10;
    std::string content;
    for (;;) {
        const std::size_t before = content.size();
        content.resize(before + kStep);
        const auto count = input.read({content.data() + before, kStep});
        if (!count) return count.failure();
        content.resize(before + *count);
        // A read shorter than the step counts as the end. An entry of 100 KiB takes two reads, of
        // 64 and 36 KiB; one of exactly 64 KiB takes a second read of 0 bytes.
        if (*count < kStep) return content;
    }
}

Result<std::optional<std::string>> readZipEntry(ZipReader& input, const std::string& name) {
    const auto found = input.goToEntry(name, Qt::CaseSensitive);
    if (!found) return found.failure();
    // A name that is not there is a success without a value, which differs from an entry with
    // empty content.
    if (!*found) return std::optional<std::string>();
    auto content = readCurrentZipEntry(input);
    if (!content) return content.failure();
    return std::optional(std::move(*content));
}

}  // namespace brisvane

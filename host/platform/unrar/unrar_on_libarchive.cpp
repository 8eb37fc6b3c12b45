// The UnRAR library of the console host: its five functions, on top of libarchive. It reads RAR4 and RAR5 archives
// as far as libarchive does, and checks the CRC of a stored first entry, which libarchive leaves unchecked.

#include <archive.h>
#include <archive_entry.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/unrar_library.h"

namespace {

using namespace unrar;

struct Reader {
    struct Free {
        void operator()(archive* reader) const { archive_read_free(reader); }
    };

    std::unique_ptr<archive, Free> handle{archive_read_new()};
    std::string path;
    archive_entry* entry = nullptr;  // the entry of the last header read
    int entries = 0;
    std::optional<std::uint32_t> storedCrc;  // of the entry's data, where only this module checks it
    UNRARCALLBACK callback = nullptr;
    std::intptr_t userData = 0;
};

using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// Up to `count` bytes from a position; fewer where the file ends.
std::vector<unsigned char> bytesAt(std::FILE* file, std::int64_t position, std::size_t count) {
    std::vector<unsigned char> bytes(count);
    if (::fseeko(file, position, SEEK_SET) != 0) return {};
    bytes.resize(std::fread(bytes.data(), 1, count, file));
    return bytes;
}

std::uint32_t little(std::span<const unsigned char> bytes, std::size_t at, std::size_t size) {
    std::uint32_t value = 0;
    for (std::size_t i = size; i-- > 0;) value = value << 8 | bytes[at + i];
    return value;
}

// Where the first entry of a RAR 4 archive is stored whole, its CRC-32. Blocks are a CRC-16, a type, flags and the
// header's size; the flag 0x8000 adds a 32-bit size of data behind the header.
std::optional<std::uint32_t> firstStoredRar4Crc(std::FILE* file) {
    std::int64_t position = 7;
    for (int block = 0; block < 16; ++block) {
        const auto head = bytesAt(file, position, 26);
        if (head.size() < 7) return std::nullopt;
        const std::uint32_t type = head[2];
        const std::uint32_t flags = little(head, 3, 2);
        const std::uint32_t size = little(head, 5, 2);
        if (type == 0x74) {
            constexpr std::uint32_t kSplitOrEncrypted = 0x07;
            constexpr unsigned char kStored = 0x30;
            if (size < 26 || head.size() < 26 || (flags & kSplitOrEncrypted) != 0 || head[25] != kStored) {
                return std::nullopt;
            }
            return little(head, 16, 4);
        }
        if (size < 7 || type == 0x7B || ((flags & 0x8000) != 0 && head.size() < 11)) return std::nullopt;
        position += size + ((flags & 0x8000) != 0 ? little(head, 7, 4) : 0);
    }
    return std::nullopt;
}

// A RAR 5 number: 7 bits a byte, the lowest first; all bytes but the last have bit 7 set.
std::optional<std::uint64_t> number(std::span<const unsigned char> bytes, std::size_t& at) {
    std::uint64_t value = 0;
    for (int shift = 0; shift < 64 && at < bytes.size(); shift += 7) {
        const unsigned char byte = bytes[at++];
        value |= std::uint64_t{byte & 0x7Fu} << shift;
        if ((byte & 0x80) == 0) return value;
    }
    return std::nullopt;
}

// The CRC of a RAR 5 file header's entry, when its data is stored whole and not encrypted.
std::optional<std::uint32_t> storedRar5Crc(std::span<const unsigned char> header, std::size_t at, std::uint64_t flags,
                                           std::size_t extraStart) {
    constexpr std::uint64_t kSplit = 0x18;
    constexpr std::uint64_t kHasTime = 0x02;
    constexpr std::uint64_t kHasCrc = 0x04;
    const auto fileFlags = number(header, at);
    if ((flags & kSplit) != 0 || !fileFlags || (*fileFlags & kHasCrc) == 0 || !number(header, at) ||
        !number(header, at)) {
        return std::nullopt;
    }
    at += (*fileFlags & kHasTime) != 0 ? 4 : 0;
    if (at + 4 > extraStart) return std::nullopt;
    const std::uint32_t crc = little(header, at, 4);
    at += 4;
    const auto compression = number(header, at);
    if (!compression || ((*compression >> 7) & 0x7) != 0) return std::nullopt;
    // Extra records: a size, a type and data; type 1 is encryption.
    for (std::size_t record = extraStart; record < header.size();) {
        at = record;
        const auto recordSize = number(header, at);
        const std::size_t typeStart = at;
        const auto recordType = number(header, at);
        if (!recordSize || !recordType || *recordType == 1 || *recordSize > header.size() - typeStart) {
            return std::nullopt;
        }
        record = typeStart + *recordSize;
    }
    return crc;
}

// The same for RAR 5. A block is a CRC-32, the header's size and the header: its type, flags, the sizes of its
// extra area and of the data behind it where the flags say so, and what the type adds.
std::optional<std::uint32_t> firstStoredRar5Crc(std::FILE* file) {
    constexpr std::uint64_t kLongestHeader = 2 << 20;
    std::int64_t position = 8;
    for (int block = 0; block < 16; ++block) {
        const auto start = bytesAt(file, position, 7);
        std::size_t sizeEnd = 4;
        const auto size = number(start, sizeEnd);
        if (!size || *size > kLongestHeader) return std::nullopt;
        const auto header = bytesAt(file, position + static_cast<std::int64_t>(sizeEnd), *size);
        if (header.size() != *size) return std::nullopt;

        std::size_t at = 0;
        const auto type = number(header, at);
        const auto flags = number(header, at);
        if (!type || !flags) return std::nullopt;
        const auto extraSize = (*flags & 0x01) != 0 ? number(header, at) : 0;
        const auto dataSize = (*flags & 0x02) != 0 ? number(header, at) : 0;
        if (!extraSize || !dataSize || *extraSize > header.size()) return std::nullopt;
        if (*type == 2) return storedRar5Crc(header, at, *flags, header.size() - *extraSize);
        if (*type != 1 && *type != 3) return std::nullopt;  // encrypted headers, or the end
        position += static_cast<std::int64_t>(sizeEnd + *size + *dataSize);
    }
    return std::nullopt;
}

std::optional<std::uint32_t> firstStoredCrc(const Reader& reader) {
    const File file(std::fopen(reader.path.c_str(), "rb"), &std::fclose);
    if (!file) return std::nullopt;
    const auto marker = bytesAt(file.get(), 0, 8);
    const std::string_view start(reinterpret_cast<const char*>(marker.data()), marker.size());
    if (start.starts_with(std::string_view("Rar!\x1A\x07\x01\0", 8))) return firstStoredRar5Crc(file.get());
    if (start.starts_with(std::string_view("Rar!\x1A\x07\0", 7))) return firstStoredRar4Crc(file.get());
    return std::nullopt;
}

Reader* readerOf(RarArchive archive) { return static_cast<Reader*>(archive); }

bool isEncrypted(Reader& reader) {
    return archive_entry_is_encrypted(reader.entry) || archive_read_has_encrypted_entries(reader.handle.get()) > 0;
}

int processData(Reader& reader) {
    if (isEncrypted(reader)) return ERAR_MISSING_PASSWORD;
    std::vector<char> buffer(std::size_t{1} << 20);
    uLong crc = crc32(0, nullptr, 0);
    for (;;) {
        const la_ssize_t count = archive_read_data(reader.handle.get(), buffer.data(), buffer.size());
        if (count == 0) return reader.storedCrc && crc != *reader.storedCrc ? ERAR_BAD_DATA : ERAR_SUCCESS;
        if (count < 0) return isEncrypted(reader) ? ERAR_MISSING_PASSWORD : ERAR_BAD_DATA;
        if (reader.storedCrc) crc = crc32(crc, reinterpret_cast<const Bytef*>(buffer.data()), static_cast<uInt>(count));
        if (reader.callback && reader.callback(UCM_PROCESSDATA, reader.userData,
                                               reinterpret_cast<std::intptr_t>(buffer.data()), count) < 0) {
            return ERAR_UNKNOWN;
        }
    }
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) RarArchive RAROpenArchive(RAROpenArchiveData* data) {
    auto reader = std::make_unique<Reader>();
    archive* const handle = reader->handle.get();
    if (!handle || archive_read_support_format_rar(handle) != ARCHIVE_OK ||
        archive_read_support_format_rar5(handle) != ARCHIVE_OK) {
        data->OpenResult = ERAR_NO_MEMORY;
        return nullptr;
    }
    reader->path = data->ArcName;
    if (archive_read_open_filename(handle, data->ArcName, std::size_t{1} << 20) != ARCHIVE_OK) {
        data->OpenResult = ERAR_EOPEN;
        return nullptr;
    }
    data->OpenResult = ERAR_SUCCESS;
    return reader.release();
}

__attribute__((visibility("default"))) int RARCloseArchive(RarArchive archive) {
    const std::unique_ptr<Reader> reader(readerOf(archive));
    return ERAR_SUCCESS;
}

__attribute__((visibility("default"))) int RARReadHeaderEx(RarArchive archive, RARHeaderDataEx* header) {
    Reader& reader = *readerOf(archive);
    const int outcome = archive_read_next_header(reader.handle.get(), &reader.entry);
    if (outcome == ARCHIVE_EOF) return ERAR_END_ARCHIVE;
    if (outcome < ARCHIVE_WARN) return ERAR_BAD_DATA;
    reader.storedCrc = reader.entries++ == 0 ? firstStoredCrc(reader) : std::nullopt;

    const char* const name = archive_entry_pathname_utf8(reader.entry);
    const std::size_t length = name ? std::min(std::strlen(name), sizeof header->FileName - 1) : 0;
    std::memcpy(header->FileName, name, length);
    header->FileName[length] = '\0';
    header->Flags = archive_entry_is_encrypted(reader.entry) ? RHDF_ENCRYPTED : 0;
    const auto size =
        static_cast<std::uint64_t>(archive_entry_size_is_set(reader.entry) ? archive_entry_size(reader.entry) : 0);
    header->UnpSize = static_cast<unsigned int>(size);
    header->UnpSizeHigh = static_cast<unsigned int>(size >> 32);
    return ERAR_SUCCESS;
}

// Unpacks the entry of the last header to the callback; files are never written.
__attribute__((visibility("default"))) int RARProcessFile(RarArchive archive, int operation, char* /*destPath*/,
                                                          char* /*destName*/) {
    Reader& reader = *readerOf(archive);
    if (!reader.entry) return ERAR_BAD_DATA;
    if (operation == RAR_SKIP)
        return archive_read_data_skip(reader.handle.get()) == ARCHIVE_OK ? ERAR_SUCCESS : ERAR_BAD_DATA;
    return processData(reader);
}

__attribute__((visibility("default"))) void RARSetCallback(RarArchive archive, UNRARCALLBACK callback,
                                                           std::intptr_t userData) {
    readerOf(archive)->callback = callback;
    readerOf(archive)->userData = userData;
}
}

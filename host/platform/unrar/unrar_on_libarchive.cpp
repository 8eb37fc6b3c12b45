// The UnRAR library of the console host: its five functions, on top of libarchive. It reads RAR4 and RAR5 archives
// as far as libarchive does, and checks the CRC of a stored RAR4 first entry, which libarchive leaves unchecked.

#include <archive.h>
#include <archive_entry.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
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

// Where the first entry of a RAR4 archive is stored whole, its CRC-32. Blocks are a CRC-16, a type, flags and the
// header's size; the flag 0x8000 adds a 32-bit size of data behind the header.
std::optional<std::uint32_t> firstStoredRar4Crc(const std::string& path) {
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    constexpr std::string_view kMarker("Rar!\x1A\x07\0", 7);
    std::array<unsigned char, 32> head{};
    if (!file || std::fread(head.data(), 1, kMarker.size(), file.get()) != kMarker.size() ||
        std::memcmp(head.data(), kMarker.data(), kMarker.size()) != 0) {
        return std::nullopt;
    }
    const auto little = [&](std::size_t at, std::size_t size) {
        std::uint32_t value = 0;
        for (std::size_t i = size; i-- > 0;) value = value << 8 | head[at + i];
        return value;
    };
    long position = static_cast<long>(kMarker.size());
    for (int block = 0; block < 16; ++block) {
        if (std::fseek(file.get(), position, SEEK_SET) != 0 || std::fread(head.data(), 1, 11, file.get()) < 7) {
            return std::nullopt;
        }
        const std::uint32_t type = head[2];
        const std::uint32_t flags = little(3, 2);
        const std::uint32_t size = little(5, 2);
        if (type == 0x74) {
            constexpr std::uint32_t kSplit = 0x03;
            constexpr std::uint32_t kEncrypted = 0x04;
            constexpr unsigned char kStored = 0x30;
            if (size < 26 || std::fseek(file.get(), position, SEEK_SET) != 0 ||
                std::fread(head.data(), 1, 26, file.get()) != 26 || (flags & (kSplit | kEncrypted)) != 0 ||
                head[25] != kStored) {
                return std::nullopt;
            }
            return little(16, 4);
        }
        if (size < 7 || type == 0x7B) return std::nullopt;
        position += static_cast<long>(size) + ((flags & 0x8000) != 0 ? static_cast<long>(little(7, 4)) : 0);
    }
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
    reader.storedCrc = reader.entries++ == 0 && archive_format(reader.handle.get()) == ARCHIVE_FORMAT_RAR
                           ? firstStoredRar4Crc(reader.path)
                           : std::nullopt;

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

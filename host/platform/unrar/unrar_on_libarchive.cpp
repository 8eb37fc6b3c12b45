// The UnRAR library of the console host: its five functions, on top of libarchive. It reads RAR4 and RAR5 archives
// as far as libarchive does.

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "core/unrar_library.h"

namespace {

using namespace unrar;

struct Reader {
    struct Free {
        void operator()(archive* reader) const { archive_read_free(reader); }
    };

    std::unique_ptr<archive, Free> handle{archive_read_new()};
    archive_entry* entry = nullptr;  // the entry of the last header read
    UNRARCALLBACK callback = nullptr;
    std::intptr_t userData = 0;
};

Reader* readerOf(RarArchive archive) { return static_cast<Reader*>(archive); }

bool isEncrypted(Reader& reader) {
    return archive_entry_is_encrypted(reader.entry) || archive_read_has_encrypted_entries(reader.handle.get()) > 0;
}

int processData(Reader& reader) {
    if (isEncrypted(reader)) return ERAR_MISSING_PASSWORD;
    std::vector<char> buffer(std::size_t{1} << 20);
    for (;;) {
        const la_ssize_t count = archive_read_data(reader.handle.get(), buffer.data(), buffer.size());
        if (count == 0) return ERAR_SUCCESS;
        if (count < 0) return isEncrypted(reader) ? ERAR_MISSING_PASSWORD : ERAR_BAD_DATA;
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

/*
 * Walks the directory of a zip archive with minizip, but reads the entries' data through a
 * separate file handle. Each move to an entry ends in arrive, which drops any open data and fills
 * entry_ with the name, sizes and checksum. openEntry then finds where the data begins and creates
 * the ZipEntryData that read draws from, so it must be called again after a move.
 */
#include "io/zip_reader.h"

#include "common/byte_order.h"
#include "core/file_name_codec.h"

namespace brisvane {
namespace {

// Each field is an id, a length and that many bytes.
std::string_view findExtraField(std::string_view fields, std::uint16_t id) {
    while (fields.size() >= 4) {
        // substr stops at the end of the fields, so too large a length cannot carry remove_prefix
        // past it. A field of length 16 takes 20 bytes in all.
        const std::string_view content = fields.substr(4, loadLittle<std::uint16_t>(&fields[2]));
        if (loadLittle<std::uint16_t>(fields.data()) == id) return content;
        fields.remove_prefix(4 + content.size());
    }
    return {};
}

}  // namespace

// An archive is read from its end, so it must be a regular file; minizip would wait for a pipe's writer.
std::optional<ZipReader> ZipReader::open(const QString& fileName) {
    ReadableFileHandle file;
    if (failed(file.open(fileName, ReadableFileHandle::Access::Sequential)) || file->size() < 0) return std::nullopt;
    const unzFile archive = unzOpen64(encodeFileName(fileName).c_str());
    if (!archive) return std::nullopt;
    ZipReader reader(archive);
    reader.file_ = std::move(file);
    return reader;
}

Result<bool> ZipReader::goToFirstEntry() {
    unz_global_info64 directory{};
    // Asked first so that an empty archive counts as having no entry, not as damaged.
    if (unzGetGlobalInfo64(archive_.get(), &directory) == UNZ_OK && directory.number_entry == 0) return false;
    return arrive(unzGoToFirstFile(archive_.get()));
}

Result<bool> ZipReader::goToNextEntry() { return arrive(unzGoToNextFile(archive_.get())); }

// unzLocateFile would refuse long names, and cannot tell a damaged directory from a missing entry.
Result<bool> ZipReader::goToEntry(const std::string& name, Qt::CaseSensitivity sensitivity) {
    const QByteArray wanted = QByteArray::fromStdString(name);
    // The result is returned as it is: false at the end of the list, a failure for a damaged
    // directory. On a match entry_ stays at the first entry that fits.
    auto found = goToFirstEntry();
    while (found && *found && wanted.compare(entry_.name, sensitivity) != 0) found = goToNextEntry();
    return found;
}

Result<bool> ZipReader::arrive(int code) {
    data_.reset();
    if (code == UNZ_END_OF_LIST_OF_FILE) return false;
    std::string extraFields;
    const auto describe = [&] {
        return unzGetCurrentFileInfo64(archive_.get(), &entry_.info, entry_.name.data(), entry_.name.size(),
                                       extraFields.data(), extraFields.size(), nullptr, 0) == UNZ_OK;
    };
    const Failure damaged{"the directory of the zip archive is damaged"};
    // The first call tells how much room the second needs.
    if (code != UNZ_OK || !describe()) return damaged;
    entry_.name.resize(entry_.info.size_filename);
    extraFields.resize(entry_.info.size_file_extra);
    if (!describe()) return damaged;
    // Comes after the second call, which writes entry_.info anew and would undo the corrected
    // sizes.
    applyZip64Field(extraFields);
    return true;
}

// The field holds, in this order, those of the two sizes and the offset that are all ones in the directory.
void ZipReader::applyZip64Field(std::string_view extraFields) {
    constexpr std::uint16_t kZip64Id = 1;
    std::string_view numbers = findExtraField(extraFields, kZip64Id);
    // With both sizes all ones, 24 bytes give the uncompressed size, the compressed size and the
    // offset in turn; with just the first all ones, the offset is read from byte 8.
    for (ZPOS64_T* size : {&entry_.info.uncompressed_size, &entry_.info.compressed_size}) {
        if (*size != 0xFFFFFFFF || numbers.size() < 8) continue;
        *size = loadLittle<std::uint64_t>(numbers.data());
        numbers.remove_prefix(8);
    }
    // An offset left from the previous entry would lead to the wrong header.
    zip64HeaderOffset_.reset();
    if (numbers.size() >= 8) zip64HeaderOffset_ = loadLittle<std::int64_t>(numbers.data());
}

Result<> ZipReader::openEntry() {
    constexpr unsigned kEncrypted = 1;
    const unz_file_info64& info = entry_.info;
    data_.reset();
    if (info.flag & kEncrypted) return Failure{"the zip entry is encrypted"};
    if (info.compression_method != 0 && info.compression_method != Z_DEFLATED) {
        return Failure{QString("the zip entry uses the unsupported method %1").arg(info.compression_method)};
    }
    if (failed(seekToEntryData())) return Failure{"the header of the zip entry is damaged"};
    data_ = std::make_unique<ZipEntryData>(ZipEntryData::Description{.deflated = info.compression_method != 0,
                                                                     .packedSize = info.compressed_size,
                                                                     .size = info.uncompressed_size,
                                                                     .checksum = info.crc});
    return {};
}

Status ZipReader::seekToEntryData() {
    // Opened raw merely to learn where the data starts; the reading itself goes through file_.
    if (unzOpenCurrentFile2(archive_.get(), nullptr, nullptr, /*raw=*/1) == UNZ_OK) {
        const auto start = static_cast<std::int64_t>(unzGetCurrentFileZStreamPos64(archive_.get()));
        unzCloseCurrentFile(archive_.get());
        return file_.seek(start);
    }
    if (!zip64HeaderOffset_ || failed(file_.seek(*zip64HeaderOffset_))) return Status::Failed;
    std::string header(30, '\0');
    const auto count = file_->read(header);
    if (!count || *count < header.size() || !header.starts_with("PK\3\4")) return Status::Failed;
    // The name and the extra fields follow the fixed 30 bytes. With the header at 1000, a name of
    // 8 and extra fields of 20, tell gives 1030 and the data starts at 1058.
    const int nameAndExtraFields = loadLittle<std::uint16_t>(&header[26]) + loadLittle<std::uint16_t>(&header[28]);
    return file_.seek(file_->tell() + nameAndExtraFields);
}

Result<std::size_t> ZipReader::read(std::span<char> buffer) {
    if (!data_) return Failure{"no zip entry is open"};
    return data_->read(file_, buffer);
}

}  // namespace brisvane

/*
 * Presents one zip entry as an input stream by wrapping a ZipReader that already stands at it. The
 * two open functions find the entry; the stream's constructor then opens its data.
 */
#include "io/zip_entry_stream.h"

#include "core/file_name_codec.h"
#include "io/zip_reader.h"

namespace brisvane {
namespace {

class ZipEntryStream final : public InputStream {
public:
    // archive_ must be declared before opened_, which is initialised from it. A failed opening is
    // kept for read to report.
    explicit ZipEntryStream(ZipReader archive) : archive_(std::move(archive)), opened_(archive_.openEntry()) {}

    Result<std::size_t> read(std::span<char> buffer) override {
        if (!opened_) return opened_.failure();
        return archive_.read(buffer);
    }

    // Opening the entry again starts its data from the beginning and replaces the stored result,
    // which read goes by.
    Result<> rewind() override { return opened_ = archive_.openEntry(); }
    std::int64_t size() override { return static_cast<std::int64_t>(archive_.entry().info.uncompressed_size); }
    float progress() override { return fraction(archive_.position(), size()); }

private:
    ZipReader archive_;
    Result<> opened_;
};

bool isFound(const Result<bool>& search) { return search && *search; }

}  // namespace

std::unique_ptr<InputStream> openFirstZipEntry(const QString& archiveName) {
    auto archive = ZipReader::open(archiveName);
    if (!archive || !isFound(archive->goToFirstEntry())) return nullptr;
    return std::make_unique<ZipEntryStream>(std::move(*archive));
}

std::unique_ptr<InputStream> openZipEntry(const QString& archiveName, const QString& entryName) {
    auto archive = ZipReader::open(archiveName);
    const auto has = [&](Qt::CaseSensitivity sensitivity) {
        return isFound(archive->goToEntry(encodeFileName(entryName), sensitivity));
    };
    // The archive is checked first because `has` dereferences it. The second search starts again
    // from the first entry.
    if (!archive || !(has(Qt::CaseSensitive) || has(Qt::CaseInsensitive))) return nullptr;
    return std::make_unique<ZipEntryStream>(std::move(*archive));
}

}  // namespace brisvane

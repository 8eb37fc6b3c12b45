/*
 * Drives ReadStat's SAS7BDAT writer for a row count that is known only at the end. The library's
 * bytes come back through a callback, pass through the meta-page holder until the first data page
 * begins, and then go straight to the output file. Calls go in the order begin, then beginRow and
 * endRow for each row, then end. At the end the held pages are let go if no data page did so, and
 * the counts of pages and rows are read back and overwritten in place.
 */
#include "datasets/stat/sas7bdat_writer.h"

#include <array>
#include <climits>
#include <new>

#include "common/byte_order.h"

namespace brisvane {
namespace {

// The places in a 64-bit SAS7BDAT file that carry the counts.
constexpr std::int64_t kHeaderSizeAt = 196;
constexpr std::int64_t kPageSizeAt = 200;
constexpr std::int64_t kPageCountAt = 204;
// From here on places count from the start of a page; the three above count from the start of the
// file.
constexpr std::size_t kPageTypeAt = 32;
constexpr std::size_t kPageRowsAt = 34;
constexpr std::size_t kSubheaderCountAt = 36;
constexpr std::size_t kPointersAt = 40;
constexpr std::size_t kPointerSize = 24;
constexpr std::size_t kRowCountInRowSize = 48;
constexpr std::uint32_t kRowSizeSignature = 0xF7F7F7F7;
constexpr std::uint16_t kDataPage = 0x0100;

}  // namespace

Sas7bdatWriter::Sas7bdatWriter(const std::vector<Variable>& variables) : writer_(readstat_writer_init()) {
    if (!writer_) throw std::bad_alloc();
    readstat_set_data_writer(writer_.get(), writeData);
    for (const Variable& variable : variables) {
        readstat_variable_t* const added = readstat_add_variable(
            writer_.get(), variable.name.c_str(), variable.isText ? READSTAT_TYPE_STRING : READSTAT_TYPE_DOUBLE,
            variable.isText ? static_cast<std::size_t>(variable.width) : 0);
        if (!added) throw std::bad_alloc();
        if (!variable.label.empty()) readstat_variable_set_label(added, variable.label.c_str());
        variables_.push_back(added);
    }
}

readstat_error_t Sas7bdatWriter::begin(SasOutputFile& file) {
    // The callback writes through this pointer, so it is set before the library starts, and the
    // file must outlive the writing.
    file_ = &file;
    // A declared count of 0 would be written into every page, so the largest is declared and mended at the end.
    return readstat_begin_writing_sas7bdat(writer_.get(), this, INT_MAX);
}

std::uint8_t* Sas7bdatWriter::beginRow(readstat_error_t& error) {
    error = readstat_begin_row(writer_.get());
    if (error != READSTAT_OK) return nullptr;
    // The library lays the row out at the first one.
    if (offsets_.empty()) {
        for (const readstat_variable_t* variable : variables_) {
            offsets_.push_back(static_cast<std::size_t>(variable->offset));
        }
    }
    return writer_->row;
}

ssize_t Sas7bdatWriter::writeData(const void* bytes, size_t count, void* context) {
    auto& self = *static_cast<Sas7bdatWriter*>(context);
    const std::string_view data(static_cast<const char*>(bytes), count);
    if (self.metaPages_.holding()) {
        std::string mended;
        // Held bytes are reported as written, since a short count would make the library stop with
        // an error.
        if (!self.metaPages_.add(data, mended)) return static_cast<ssize_t>(count);
        // Checked before anything is written: the mended pages would be unreadable, and -1 makes
        // the library fail the call.
        if (self.metaPages_.textsTooLong()) return -1;
        return failed(self.file_->write(mended)) ? -1 : static_cast<ssize_t>(count);
    }
    return failed(self.file_->write(data)) ? -1 : static_cast<ssize_t>(count);
}

// A file without rows has no data page to let the meta pages go.
bool Sas7bdatWriter::releaseMetaPages() {
    if (!metaPages_.holding()) return true;
    const std::string mended = metaPages_.release();
    return !metaPages_.textsTooLong() && !failed(file_->write(mended));
}

readstat_error_t Sas7bdatWriter::end() {
    // The library refuses to end when the rows written differ from the declared count, which was
    // INT_MAX until here.
    writer_->row_count = writer_->current_row;
    const readstat_error_t error = readstat_end_writing(writer_.get());
    if (error != READSTAT_OK) return error;
    // The held pages must reach the file first, because patchCounts reads the header and first
    // page back from it.
    return releaseMetaPages() && patchCounts() ? READSTAT_OK : READSTAT_ERROR_WRITE;
}

bool Sas7bdatWriter::patchCounts() {
    std::array<char, 8> header{};
    if (const auto got = file_->readAt(kHeaderSizeAt, header); !got || *got != header.size()) return false;
    const auto headerSize = loadLittle<std::uint32_t>(header.data());
    const auto pageSize = loadLittle<std::uint32_t>(header.data() + (kPageSizeAt - kHeaderSizeAt));
    const auto total = static_cast<std::int64_t>(file_->written());
    if (pageSize == 0 || total < headerSize + pageSize) return false;
    // With a header of 65536 bytes, pages of 65536 and 262144 bytes in total, this gives 3 pages,
    // meta pages included.
    const std::int64_t pages = (total - headerSize) / pageSize;
    char bytes[8];
    storeLittle(bytes, static_cast<std::uint64_t>(pages));
    if (failed(file_->overwrite(kPageCountAt, {bytes, 8}))) return false;

    // The row-size subheader is the first of the first meta page.
    std::vector<char> page(pageSize);
    if (const auto got = file_->readAt(headerSize, page); !got || *got != page.size()) return false;
    const auto subheaders = loadLittle<std::uint16_t>(page.data() + kSubheaderCountAt);
    std::int64_t rowCountAt = -1;
    for (std::size_t i = 0; i < subheaders && kPointersAt + (i + 1) * kPointerSize <= pageSize; ++i) {
        const auto offset = loadLittle<std::uint64_t>(page.data() + kPointersAt + i * kPointerSize);
        // The count is 8 bytes long, so a subheader that starts too near the page's end cannot
        // hold it.
        if (offset + kRowCountInRowSize + 8 > pageSize) continue;
        if (loadLittle<std::uint32_t>(page.data() + offset) != kRowSizeSignature) continue;
        rowCountAt = headerSize + static_cast<std::int64_t>(offset + kRowCountInRowSize);
        break;
    }
    if (rowCountAt < 0) return false;
    const auto rowCount = static_cast<std::uint64_t>(rows());
    storeLittle(bytes, rowCount);
    if (failed(file_->overwrite(rowCountAt, {bytes, 8}))) return false;

    // Every data page says it is full; the last one holds what is left.
    const std::int64_t lastPage = total - pageSize;
    // Without rows, or with the first meta page as the only page, there is no data page to
    // correct.
    if (rowCount == 0 || lastPage <= headerSize) return true;
    std::array<char, kPageRowsAt + 2> last{};
    if (const auto got = file_->readAt(lastPage, last); !got || *got != last.size()) return false;
    const auto perPage = loadLittle<std::uint16_t>(last.data() + kPageRowsAt);
    if (loadLittle<std::uint16_t>(last.data() + kPageTypeAt) != kDataPage || perPage == 0) return false;
    // Rounded up: 250 rows at 100 a page make 3 pages, the last with 250 - 200 = 50; 200 rows make
    // 2, the last with 100, never 0.
    const std::uint64_t dataPages = (rowCount + perPage - 1) / perPage;
    char rowsOnLast[2];
    storeLittle(rowsOnLast, static_cast<std::uint16_t>(rowCount - (dataPages - 1) * perPage));
    return !failed(file_->overwrite(lastPage + static_cast<std::int64_t>(kPageRowsAt), {rowsOnLast, 2}));
}

}  // namespace brisvane

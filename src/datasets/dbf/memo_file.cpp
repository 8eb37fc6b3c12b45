/*
 * Finds the memo file that belongs to a table and gets memos from it by block number. text looks
 * at the first bytes of a memo to tell whether its length is stated or a terminator ends it, and
 * leaves the rest to counted or terminated. They get their bytes through bytesAt, which keeps one
 * stretch of the file in window_. The texts returned are views into that window, so the next call
 * can invalidate them.
 */
#include "datasets/dbf/memo_file.h"

#include <algorithm>
#include <limits>

#include "common/byte_order.h"
#include "common/message.h"
#include "core/packed_utf16_string.h"
#include "io/file_names.h"
#include "io/file_system.h"

namespace brisvane {
namespace {

using namespace std::string_view_literals;

// Just enough for the last number that blockSizeOf reads, two bytes at 20.
constexpr std::size_t kFileHeaderSize = 22;
constexpr std::size_t kMemoHeaderSize = 8;
constexpr auto kDbase4Signature = "\xFF\xFF\x08\x00"sv;
constexpr auto kDbase3Terminator = "\x1A\x1A"sv;

// 0 means that the header is too short or states no usable size, and openFor then acts as if there
// were no memo file. The bytes 00 40 at 6 give blocks of 64.
std::int64_t blockSizeOf(std::string_view header, MemoFile::Kind kind, std::uint8_t tableVersion) {
    constexpr std::int64_t kDbase3BlockSize = 512;
    if (header.size() < kFileHeaderSize) return 0;
    if (kind == MemoFile::Kind::Fpt || tableVersion == 0xF5 || tableVersion == 0xFB) {
        return loadBig<std::uint16_t>(&header[6]);
    }
    if (tableVersion == 0x83 || tableVersion == 0x87) return kDbase3BlockSize;
    const std::int64_t stated = loadLittle<std::uint16_t>(&header[20]);
    return stated > 0 ? stated : kDbase3BlockSize;
}

// "a.dbf" leads to "a.dbt". "a.dbf.zip" leads to "a.dbt.zip", "a.dbt.rar" and "a.dbt", in this
// order, while "a.zip", with no second extension, leads to "a.dbt" alone.
QStringList candidateNames(const QString& tablePath, const QString& extension) {
    const auto withoutExtension = [](const QString& name) { return name.left(extensionStart(name)); };
    const QString stem = withoutExtension(tablePath);
    const bool archived =
        tablePath.endsWith(".zip", Qt::CaseInsensitive) || tablePath.endsWith(".rar", Qt::CaseInsensitive);
    if (!archived || withoutExtension(stem) == stem) return {stem + extension};
    const QString plain = withoutExtension(stem) + extension;
    return {plain + ".zip", plain + ".rar", plain};
}

}  // namespace

std::optional<QString> MemoFile::findMemoFile(const QString& tablePath, const QString& extension) {
    for (const QString& candidate : candidateNames(tablePath, extension)) {
        if (auto found = findFileIgnoringCase(candidate)) return found;
    }
    return std::nullopt;
}

Result<std::optional<MemoFile>> MemoFile::openFor(const QString& tablePath, std::uint8_t tableVersion, bool inRam,
                                                  const GlobalParameters* run) {
    auto name = findMemoFile(tablePath, ".dbt");
    const Kind kind = name ? Kind::Dbt : Kind::Fpt;
    if (!name) name = findMemoFile(tablePath, ".fpt");
    if (!name) return std::nullopt;

    MemoFile memo(*name, kind, inRam, run);
    if (!memo.file_.isOpen()) return std::nullopt;
    // With the largest count the window takes in the whole file. It then starts at 0 and reaches
    // the end, so bytesAt does not seek or read again.
    const auto start = memo.bytesAt(0, inRam ? std::numeric_limits<std::size_t>::max() : kFileHeaderSize);
    if (!start) return start.failure();
    memo.blockSize_ = blockSizeOf(*start, kind, tableVersion);
    if (memo.blockSize_ == 0) return std::nullopt;
    return memo;
}

Result<std::optional<std::string_view>> MemoFile::text(std::uint64_t block) {
    // The limit also keeps the product below from overflowing: 32 bits of block number times 16
    // bits of block size fit in 64.
    if (block > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    const std::int64_t position = static_cast<std::int64_t>(block) * blockSize_;
    const auto head = bytesAt(position, kMemoHeaderSize);
    if (!head) return head.failure();
    if (kind_ == Kind::Dbt && !head->starts_with(kDbase4Signature)) return terminated(position);
    if (head->size() < kMemoHeaderSize) return std::nullopt;
    // An Fpt length leaves out the memo's header and the other kind's includes it, so for "hello"
    // the first states 5 and the second 13; both arrive at counted as 13.
    if (kind_ == Kind::Fpt) return counted(position, kMemoHeaderSize + loadBig<std::uint32_t>(head->data() + 4));
    return counted(position, loadLittle<std::uint32_t>(head->data() + 4));
}

// `length` includes the memo's header.
Result<std::optional<std::string_view>> MemoFile::counted(std::int64_t position, std::size_t length) {
    // A length below 8 would make the subtraction at the end wrap round.
    if (length < kMemoHeaderSize || length > PackedUtf16String::kMaxUnits) return std::nullopt;
    const auto bytes = bytesAt(position, length);
    if (!bytes) return bytes.failure();
    if (bytes->size() < length) return std::nullopt;
    return bytes->substr(kMemoHeaderSize, length - kMemoHeaderSize);
}

// The end of the file, with its own single mark or without, ends the last memo too.
Result<std::optional<std::string_view>> MemoFile::terminated(std::int64_t position) {
    // The same position is asked for with twice the size until the terminator turns up. The search
    // starts from the front again, so a terminator split between two reads is found, and the
    // window keeps what was read before.
    for (std::size_t wanted = kMemoHeaderSize; wanted <= PackedUtf16String::kMaxUnits; wanted *= 2) {
        const auto bytes = bytesAt(position, wanted);
        if (!bytes) return bytes.failure();
        // The block begins at or behind the end of the file, so there is no memo.
        if (bytes->empty()) break;
        if (const std::size_t end = bytes->find(kDbase3Terminator); end != std::string_view::npos) {
            return bytes->substr(0, end);
        }
        if (windowReachesEnd_) return bytes->substr(0, bytes->size() - (bytes->ends_with('\x1A') ? 1 : 0));
    }
    return std::nullopt;
}

// Gives at least `count` bytes, often more, and fewer only at the end of the file. The file stands
// at the end of the window whenever more is to be read, so a position inside the window or right
// at its end needs no seek.
Result<std::string_view> MemoFile::bytesAt(std::int64_t position, std::size_t count) {
    const std::int64_t windowEnd = windowStart_ + std::ssize(window_);
    if (position < windowStart_ || (position > windowEnd && !windowReachesEnd_)) {
        if (const auto sought = checked(file_.seek(position)); !sought) return sought.failure();
        window_.clear();
        windowStart_ = position;
        windowReachesEnd_ = false;
    }
    std::size_t offset = std::min<std::size_t>(position - windowStart_, window_.size());
    if (window_.size() - offset < count && !windowReachesEnd_) {
        // What the window already has from `position` on moves to its front. With 8192 bytes from
        // 0, asking for 500 at 8000 keeps 192 and reads on behind them.
        window_.erase(window_.begin(), window_.begin() + static_cast<std::ptrdiff_t>(std::exchange(offset, 0)));
        windowStart_ = position;
        if (const auto extended = checked(extendWindow(count)); !extended) return extended.failure();
    }
    return std::string_view(window_.data() + offset, window_.size() - offset);
}

// Grows in steps, so that a length from a damaged file takes no more memory than the file really fills.
Result<> MemoFile::extendWindow(std::size_t wantedSize) {
    constexpr std::size_t kSmallestStep = 8 << 10;
    constexpr std::size_t kLargestStep = 1 << 20;
    while (window_.size() < wantedSize && !windowReachesEnd_) {
        const std::size_t known = window_.size();
        const std::size_t step = std::clamp(wantedSize - known, kSmallestStep, kLargestStep);
        window_.resize(known + step);
        const auto count = file_.read(std::span(window_).subspan(known));
        if (!count) return count.failure();
        window_.resize(known + *count);
        // A read gives less than asked for only at the end of the file. If the file ends exactly
        // with a step, the next read gives 0 bytes and sets this.
        windowReachesEnd_ = *count < step;
    }
    return {};
}

// The table's reader passes these failures on, so the memo file's name is added to tell the two
// files apart.
Result<> MemoFile::checked(const Result<>& outcome) const {
    if (!outcome) return Failure{formatMessage("in its memo file '%1': %2", name_, outcome.reason())};
    return {};
}

}  // namespace brisvane

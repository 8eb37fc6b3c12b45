/*
 * Gives access to a memo file at whatever position is asked for. A plain file, or one read front
 * to back, is passed straight through to file_; for others, seek just notes the position, and read
 * unpacks as far as needed into a temporary file and takes the bytes from there. That file is made
 * by the first read and lives as long as its descriptor, which one object owns at a time.
 */
#include "datasets/dbf/memo_bytes.h"

#include <fcntl.h>
#include <unistd.h>

#include <QDir>

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "core/file_name_codec.h"

namespace brisvane {
namespace {

// A file without a name, so that nothing is left behind, whatever ends the run.
int temporaryFile() {
    const std::string folder = encodeFileName(QDir::tempPath());
    const int descriptor = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    // These two errors come from a file system or a kernel without O_TMPFILE. Only then is a named
    // file made, and its name is removed at once; the data stays until the descriptor is closed.
    if (descriptor >= 0 || (errno != EOPNOTSUPP && errno != EISDIR)) return descriptor;
    std::string name = folder + "/memo-XXXXXX";
    const int named = ::mkstemp(name.data());
    if (named >= 0) ::unlink(name.c_str());
    return named;
}

Failure keepingFailed() {
    return Failure{QString("cannot keep the unpacked file in a temporary file: ") + std::strerror(errno)};
}

}  // namespace

// packed_ says that a copy has to be kept, so it is false for a packed file that is read forward
// only.
MemoBytes::MemoBytes(const QString& name, bool forwardOnly, const GlobalParameters* run)
    : file_(name, run), packed_(!forwardOnly && InputFile::kindOf(name) != InputFileKind::Plain) {}

MemoBytes::MemoBytes(MemoBytes&& other) noexcept
    : file_(std::move(other.file_)),
      packed_(other.packed_),
      unpacked_(other.unpacked_),
      position_(other.position_),
      kept_(std::exchange(other.kept_, -1)) {}

MemoBytes& MemoBytes::operator=(MemoBytes&& other) noexcept {
    // Without this test, assigning an object to itself would close its own temporary file.
    if (this == &other) return *this;
    if (kept_ >= 0) ::close(kept_);
    file_ = std::move(other.file_);
    packed_ = other.packed_;
    unpacked_ = other.unpacked_;
    position_ = other.position_;
    kept_ = std::exchange(other.kept_, -1);
    return *this;
}

MemoBytes::~MemoBytes() {
    if (kept_ >= 0) ::close(kept_);
}

Result<> MemoBytes::seek(std::int64_t position) {
    if (!packed_) return file_.seek(position);
    position_ = position;
    return {};
}

Result<std::size_t> MemoBytes::read(std::span<char> bytes) {
    if (!packed_) return file_.read(bytes);
    if (kept_ < 0 && (kept_ = temporaryFile()) < 0) return keepingFailed();
    std::size_t total = 0;
    while (total < bytes.size()) {
        // The position may lie far ahead of what is unpacked. To read at 3,000,000 in a new file,
        // three full pieces of 1 MiB are kept first. A piece that adds nothing means the end of
        // the file.
        if (position_ >= unpacked_) {
            const std::int64_t before = unpacked_;
            if (const auto kept = keepMore(); !kept) return kept.failure();
            if (unpacked_ == before) break;  // the end of the file
            continue;
        }
        const auto wanted =
            std::min<std::int64_t>(static_cast<std::int64_t>(bytes.size() - total), unpacked_ - position_);
        const ssize_t got = ::pread(kept_, bytes.data() + total, static_cast<std::size_t>(wanted), position_);
        if (got <= 0) return keepingFailed();
        total += static_cast<std::size_t>(got);
        position_ += got;
    }
    return total;
}

// Unpacks the next piece into the temporary file.
Result<> MemoBytes::keepMore() {
    constexpr std::size_t kPiece = 1 << 20;
    std::vector<char> piece(kPiece);
    const auto count = file_.read(piece);
    if (!count) return count.failure();
    // pwrite may take less than it is given, so it is repeated. unpacked_ grows after the whole
    // piece is stored, since read relies on the bytes below it being there.
    for (std::size_t written = 0; written < *count;) {
        const ssize_t put = ::pwrite(kept_, piece.data() + written, *count - written, unpacked_ + written);
        if (put <= 0) return keepingFailed();
        written += static_cast<std::size_t>(put);
    }
    unpacked_ += static_cast<std::int64_t>(*count);
    return {};
}

}  // namespace brisvane

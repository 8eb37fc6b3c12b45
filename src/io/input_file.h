#pragma once

#include <QString>

#include <memory>
#include <optional>

#include "io/input_stream.h"

namespace brisvane {

struct GlobalParameters;

enum class InputFileKind : int { RarEntry = 0, Lzop = 1, Gzip = 2, ZipEntry = 3, UnixCompress = 4, Plain = 5 };

// Reads a local or HDFS file from front to back, whatever its packing. The name alone decides which that is.
// After a failure every later operation gives the same failure.
class InputFile {
public:
    // A read that waits for a pipe's writer gives up once `run` has been stopped.
    explicit InputFile(const QString& name, const GlobalParameters* run = nullptr);

    static InputFileKind kindOf(const QString& name);

    // Everything else needs an open file. The caller reports one that is not.
    bool isOpen() const { return stream_ != nullptr; }

    // For a zip entry its unpacked size, else the file's own; -1 when unknown.
    std::int64_t size() { return stream_->size(); }
    // From 0 to 1; -1 when nothing is open.
    float progress() { return stream_ ? stream_->progress() : -1; }

    // The number of bytes read, which is less than asked for only at the end of data that has proved whole.
    Result<std::size_t> read(std::span<char> buffer);
    // As many bytes as have come, so that a pipe's are used as they arrive; 0 only where `read` would end.
    Result<std::size_t> readSome(std::span<char> buffer);
    // To a position in the unpacked data. In a packed file, going back means unpacking from the start again.
    Result<> seek(std::int64_t position);
    // For a reader that stops early: a packed file's checksum is at its end, and covers what was read too.
    Result<> verifyRest();

private:
    InputFileKind kind_;
    std::unique_ptr<InputStream> stream_;
    std::int64_t position_ = 0;
    std::optional<Failure> failure_;
};

}  // namespace brisvane

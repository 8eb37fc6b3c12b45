#pragma once

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/global_parameters.h"
#include "core/status.h"
#include "io/pending_file.h"
#include "io/writable_file.h"

namespace brisvane {

// The output of a SAS writer, buffered. A new file is written under a temporary name and moved into place when it
// is complete; an append that the run does not complete is cut back to the old end. Nothing here logs.
class SasOutputFile {
public:
    enum class Mode { Replace, Append };

    // Whether a file of this name can be read back and rewritten in place: not a pipe, nor on HDFS.
    static bool allowsGoingBack(const QString& name);
    // Null when the file cannot be opened, or the name is a folder.
    static std::unique_ptr<SasOutputFile> open(const GlobalParameters& run, const QString& name, Mode mode,
                                               std::size_t bufferSize);
    SasOutputFile(const SasOutputFile&) = delete;
    SasOutputFile& operator=(const SasOutputFile&) = delete;
    ~SasOutputFile();

    // Whether an append goes behind bytes that are there already.
    bool appendsToData() const { return oldSize_ > 0; }

    Status write(std::string_view bytes);
    // Room for so many bytes in the buffer, which the caller fills at once.
    [[nodiscard]] char* take(std::size_t bytes) {
        if (end_ - used_ < bytes && failed(makeRoom(bytes))) return nullptr;
        char* const room = buffer_.data() + used_;
        used_ += bytes;
        return room;
    }
    std::uint64_t written() const { return flushed_ + used_; }

    // Reads back what has been written, and replaces it in place: only for a new local file.
    Result<std::size_t> readAt(std::int64_t position, std::span<char> bytes);
    Status overwrite(std::int64_t position, std::string_view bytes);

    // Writes the rest and closes the file; then a new file is moved into place. Unless both succeed, the output is
    // dropped.
    Status close();
    Status putInPlace();

private:
    explicit SasOutputFile(std::size_t bufferSize) : buffer_(bufferSize), end_(bufferSize) {}
    Status makeRoom(std::size_t bytes);
    Status flush();

    std::unique_ptr<WritableFile> file_;
    std::optional<PendingFile> pending_;     // for a new file
    std::optional<PendingAppend> appended_;  // for an append
    QString name_;                           // the file that is written to
    std::int64_t oldSize_ = 0;               // of the file appended to
    std::vector<char> buffer_;
    std::size_t used_ = 0;
    std::size_t end_;
    std::uint64_t flushed_ = 0;
};

}  // namespace brisvane

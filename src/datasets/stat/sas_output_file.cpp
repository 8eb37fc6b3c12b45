/*
 * Collects output in a buffer and hands it to the file in large pieces, either under a temporary
 * name or at the end of an existing file. The used_ bytes wait in the buffer and the flushed_
 * bytes have been handed on, so their sum is the position of the next byte. After the last write
 * comes close, and putInPlace only once that has succeeded.
 */
#include "datasets/stat/sas_output_file.h"

#include <filesystem>
#include <system_error>

#include "core/file_name_codec.h"
#include "io/file_names.h"
#include "io/file_system.h"
#include "io/readable_file.h"

namespace brisvane {
namespace {

// A size that cannot be read, as for a file that does not exist yet, counts as 0, so the append is
// taken to start an empty file.
std::int64_t sizeOf(const QString& name) {
    std::error_code error;
    const auto size = std::filesystem::file_size(encodeFileName(name), error);
    return error ? 0 : static_cast<std::int64_t>(size);
}

}  // namespace

bool SasOutputFile::allowsGoingBack(const QString& name) { return !isHdfsName(name) && !isSpecialFile(name); }

std::unique_ptr<SasOutputFile> SasOutputFile::open(const GlobalParameters& run, const QString& name, Mode mode,
                                                   std::size_t bufferSize) {
    if (isFolder(name)) return nullptr;
    std::unique_ptr<SasOutputFile> output(new SasOutputFile(bufferSize));
    if (mode == Mode::Append) {
        // Measured before anything is appended, so that it counts only the earlier bytes.
        output->oldSize_ = sizeOf(name);
        if (output->appended_.emplace(run, name).refused()) return nullptr;
        output->name_ = name;
    } else {
        output->name_ = output->pending_.emplace(run, name).temporaryName();
    }
    output->file_ = openWritableFile(output->name_, mode == Mode::Append ? WriteMode::Append : WriteMode::Replace);
    return output->file_ ? std::move(output) : nullptr;
}

// A new file goes with its PendingFile, and an append is cut back by the run when it fails.
SasOutputFile::~SasOutputFile() { file_.reset(); }

Status SasOutputFile::write(std::string_view bytes) {
    // With a buffer of 100 and 90 used, 20 bytes flush the 90 and are then buffered, while 150
    // bytes flush and go straight to the file.
    if (bytes.size() > end_ - used_) {
        if (failed(flush())) return Status::Failed;
        if (bytes.size() > end_) {
            flushed_ += bytes.size();
            return file_->write(bytes);
        }
    }
    std::copy(bytes.begin(), bytes.end(), buffer_.begin() + static_cast<std::ptrdiff_t>(used_));
    used_ += bytes.size();
    return Status::Ok;
}

// Flushing first leaves used_ at 0, so growing the buffer loses nothing that waits. Both steps end
// the use of a pointer that take gave earlier: its bytes must be filled in by then.
Status SasOutputFile::makeRoom(std::size_t bytes) {
    if (failed(flush())) return Status::Failed;
    if (bytes > end_) {
        buffer_.resize(bytes);
        end_ = bytes;
    }
    return Status::Ok;
}

Status SasOutputFile::flush() {
    const std::string_view bytes(buffer_.data(), used_);
    flushed_ += used_;
    used_ = 0;
    return file_->write(bytes);
}

Result<std::size_t> SasOutputFile::readAt(std::int64_t position, std::span<char> bytes) {
    // Both flushes are needed, because the file is read through a second handle, which sees only
    // what has left the buffers.
    if (failed(flush()) || failed(file_->flush())) return Failure{"cannot write the file"};
    ReadableFileHandle file;
    if (failed(file.open(name_, ReadableFileHandle::Access::Random)) || failed(file.seek(position))) {
        return Failure{"cannot read the file back"};
    }
    return file->read(bytes);
}

Status SasOutputFile::overwrite(std::int64_t position, std::string_view bytes) {
    if (failed(flush()) || failed(file_->seek(position)) || failed(file_->write(bytes))) return Status::Failed;
    // Returns to the end, so that the next flush continues there. The replaced bytes are not added
    // to flushed_, so they must lie within what is already written.
    return file_->seek(static_cast<std::int64_t>(flushed_));
}

Status SasOutputFile::close() {
    if (failed(flush()) || failed(file_->close({}))) return Status::Failed;
    // Reached only when every byte was written and the file closed.
    if (appended_) appended_->finish();
    return Status::Ok;
}

Status SasOutputFile::putInPlace() { return pending_ ? pending_->commit(0) : Status::Ok; }

}  // namespace brisvane

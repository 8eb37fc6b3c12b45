#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <span>

#include "core/status.h"

namespace brisvane {

struct GlobalParameters;

// A local or HDFS file, read at any position. Destroying it closes it.
class ReadableFile {
public:
    virtual ~ReadableFile() = default;

    virtual void close() = 0;
    // These two answer -1 on failure.
    virtual std::int64_t tell() = 0;
    virtual std::int64_t size() = 0;
    virtual Status seek(std::int64_t position) = 0;
    // As many bytes as the file has at hand, and at least one unless it has ended: a pipe's come as they arrive.
    virtual Result<std::size_t> readSome(std::span<char> buffer) = 0;
    // The number of bytes read, which is less than asked for only at the end of the file.
    Result<std::size_t> read(std::span<char> buffer);
};

// Opens and owns a ReadableFile.
class ReadableFileHandle {
public:
    enum class Access { Sequential, Random };

    // Failures are logged for HDFS only. A folder does not open. A read that waits for a pipe's writer gives up once
    // `run` has been stopped; without a run it waits as long as it takes.
    Status open(const QString& name, Access access, const GlobalParameters* run = nullptr);
    Status openHdfs(const QByteArray& path);
    void releaseOwnedObject() { file_.reset(); }

    explicit operator bool() const { return file_ != nullptr; }
    ReadableFile* operator->() const { return file_.get(); }
    ReadableFile& operator*() const { return *file_; }
    Status seek(std::int64_t position) { return file_->seek(position); }

private:
    std::unique_ptr<ReadableFile> file_;
};

}  // namespace brisvane

#pragma once

#include <QString>

#include <cstdint>
#include <memory>
#include <string_view>

#include "core/status.h"

namespace brisvane {

// A local or HDFS output file, unbuffered. It logs nothing once it is open.
// The file is complete only after a close that succeeded; destroying it merely lets go of it.
class WritableFile {
public:
    virtual ~WritableFile() = default;

    // Closing what is closed already succeeds.
    virtual Status close(std::string_view finalBytes) = 0;
    // Always fails on HDFS.
    virtual Status seek(std::int64_t position) = 0;
    Status write(std::string_view bytes) { return okIf(writeSome(bytes) == bytes.size()); }
    virtual Status flush() = 0;
    virtual bool isOpen() const = 0;

    // After each failure asks the user whether to try again, and then goes on with the first byte not yet written.
    Status writeOrAsk(std::string_view bytes, const QString& displayName);

private:
    // How many bytes the file took: fewer than all of them is a failure.
    virtual std::size_t writeSome(std::string_view bytes) = 0;
};

enum class WriteMode { Replace, Append };

// Null on failure, which is logged for HDFS only. HDFS cannot append.
std::unique_ptr<WritableFile> openWritableFile(const QString& name, WriteMode mode);

// What may follow the path of an HDFS output name: "|replication|block size in MiB".
struct HdfsWriteOptions {
    static HdfsWriteOptions of(const QString& name);

    std::uint16_t replication = 1;
    std::int64_t blockSize = 64 << 20;
};

}  // namespace brisvane

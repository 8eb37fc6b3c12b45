/*
 * Writes output either to a local file, through an unbuffered QFile on a separate descriptor, or
 * to HDFS through a plug-in, as the form of the name decides. Both kinds reduce a write to
 * writeSome, which tells how many bytes were taken; the base class builds its retry loop on that
 * count. The last bytes go in with close, whose result tells whether they and the closing
 * succeeded.
 */
#include "io/writable_file.h"

#include <QFile>
#include <QStringList>

#include <algorithm>
#include <limits>

#include "core/file_descriptor.h"
#include "core/file_name_codec.h"
#include "core/main_ui.h"
#include "io/file_names.h"
#include "io/hdfs.h"

namespace brisvane {
namespace {

// QFile can neither open every name nor tell a failed close, so the descriptor is ours.
class QFileWritableFile final : public WritableFile {
public:
    QFileWritableFile(const QString& name, WriteMode mode)
        : descriptor_(encodeFileName(name), O_WRONLY | O_CREAT | (mode == WriteMode::Append ? O_APPEND : O_TRUNC)) {
        const auto openMode = mode == WriteMode::Append ? QIODevice::Append : QIODevice::WriteOnly;
        // Without a descriptor file_ stays closed, which isOpen then shows to openWritableFile.
        if (descriptor_) file_.open(descriptor_.get(), openMode | QIODevice::Unbuffered);
    }

    Status close(std::string_view finalBytes) override {
        if (!isOpen()) return Status::Ok;
        const bool written = !failed(write(finalBytes)) && !failed(flush());
        file_.close();
        // The descriptor is closed before `written` is looked at, so a failed write does not leave
        // it open. QFile does not close a descriptor that it was handed, so the result comes from
        // here.
        return okIf(!failed(descriptor_.close()) && written);
    }

    // A pipe cannot seek, and Qt would say so on the console.
    Status seek(std::int64_t position) override { return okIf(!file_.isSequential() && file_.seek(position)); }
    Status flush() override { return okIf(file_.flush()); }
    bool isOpen() const override { return file_.isOpen(); }

private:
    std::size_t writeSome(std::string_view bytes) override {
        // QFile::write returns -1 on an error; taken as 0 bytes, it lets a retry start at the same
        // byte.
        return bytes.empty() ? 0 : std::max<qint64>(file_.write(bytes.data(), std::ssize(bytes)), 0);
    }

    FileDescriptor descriptor_;
    QFile file_;
};

class HdfsWritableFile final : public WritableFile {
public:
    // plugin_ is declared before connection_, so its reference is taken before the connection is
    // moved from.
    HdfsWritableFile(HdfsConnection connection, KemoHDFSPluginInterface::File* file)
        : plugin_(connection.plugin()), connection_(std::move(connection)), file_(file) {}
    ~HdfsWritableFile() override { release(); }

    Status close(std::string_view finalBytes) override {
        const bool lost = file_ && plugin_.writeFinal(file_, finalBytes.data(), std::ssize(finalBytes));
        release();
        return okIf(!lost);
    }

    Status seek(std::int64_t /*position*/) override { return Status::Failed; }
    Status flush() override { return Status::Ok; }
    bool isOpen() const override { return file_ != nullptr; }

private:
    std::size_t writeSome(std::string_view bytes) override {
        // All or nothing: after a failure a retry sends the whole remainder again.
        return file_ && plugin_.write(file_, bytes.data(), std::ssize(bytes)) == 0 ? bytes.size() : 0;
    }

    void release() {
        // The file is closed while the connection still stands. With file_ nulled, the destructor
        // does not close it a second time.
        if (file_) plugin_.closeWrite(std::exchange(file_, nullptr));
        connection_.reset();
    }

    KemoHDFSPluginInterface& plugin_;
    std::optional<HdfsConnection> connection_;
    KemoHDFSPluginInterface::File* file_;
};

std::unique_ptr<WritableFile> openHdfsWritableFile(const QString& name, WriteMode mode) {
    if (mode == WriteMode::Append) {
        MainUI::addLog(LogLevel::Error, "Open File for append in HDFS failed (not implemented yet).\n");
        return nullptr;
    }
    auto connection = hdfsConnect();
    if (!connection) return nullptr;
    constexpr int kPermissions = 0777;
    const auto options = HdfsWriteOptions::of(name);
    auto* const file = connection->plugin().openWrite(connection->handle(), hdfsPath(name), kPermissions,
                                                      options.replication, options.blockSize);
    if (!file) {
        MainUI::addLog(LogLevel::Error, "Open File for write in HDFS failed.\n");
        return nullptr;
    }
    return std::make_unique<HdfsWritableFile>(std::move(*connection), file);
}

// 0 for what is no number or lies outside the range.
std::int32_t wholePartOf(const QString& text) {
    // Goes by way of double, so "2.9" gives 2; NaN fails the comparison and gives 0.
    const double number = text.toDouble();
    return std::abs(number) <= std::numeric_limits<std::int32_t>::max() ? static_cast<std::int32_t>(number) : 0;
}

}  // namespace

Status WritableFile::writeOrAsk(std::string_view bytes, const QString& displayName) {
    for (;;) {
        // Of 100 bytes with 60 taken, 40 remain; the user is asked about these, and a true answer
        // gives up.
        bytes.remove_prefix(writeSome(bytes));
        if (bytes.empty()) return Status::Ok;
        if (MainUI::displayOutOfDiskSpace(displayName, bytes.size())) return Status::Failed;
    }
}

std::unique_ptr<WritableFile> openWritableFile(const QString& name, WriteMode mode) {
    if (isHdfsName(name)) return openHdfsWritableFile(name, mode);
    auto file = std::make_unique<QFileWritableFile>(name, mode);
    return file->isOpen() ? std::move(file) : nullptr;
}

HdfsWriteOptions HdfsWriteOptions::of(const QString& name) {
    const QStringList parts = name.split('|');
    HdfsWriteOptions options;
    // "x|3|128" gives a replication of 3 and blocks of 128 << 20 = 134217728 bytes. A missing or
    // zero replication becomes 1; a missing block size keeps the default, while a zero one becomes
    // 1 MiB.
    options.replication = std::max<std::uint16_t>(static_cast<std::uint16_t>(wholePartOf(parts.value(1))), 1);
    if (!parts.value(2).isEmpty()) options.blockSize = std::int64_t{std::max(wholePartOf(parts[2]), 1)} << 20;
    return options;
}

}  // namespace brisvane

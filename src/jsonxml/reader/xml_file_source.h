#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/iconv_converter.h"
#include "io/input_file.h"
#include "markup/byte_source.h"

namespace brisvane {

// The bytes of an XML file as UTF-16LE: the encoding comes from the settings, a byte order mark or a guess.
class XMLFileSource final : public ByteSource {
public:
    enum class Problem { None, BadEncoding, InvalidByte, ReadFailed };

    struct Options {
        QString encoding;  // "Auto", or a name that iconv knows
        bool discardInvalid = true;
        std::size_t chunkSize = 1 << 20;
    };

    void setOptions(const Options& options) { options_ = options; }
    void setFile(InputFile* file) { file_ = file; }

    std::ptrdiff_t read(std::span<char> buffer) override;
    void reset() override;

    // What went wrong, once: a bad encoding name or an invalid byte.
    Problem takeProblem() { return std::exchange(problem_, Problem::None); }
    const std::string& encodingName() const { return encoding_; }
    const QString& readFailure() const { return readFailure_; }
    // True once for a file from which invalid bytes have been dropped: the warning is due then.
    bool takeDroppedWarning() { return dropped_ && !std::exchange(droppedSaid_, true); }

private:
    bool fill();
    bool start();
    std::string guessedEncoding() const;
    std::ptrdiff_t convert(std::span<char> buffer);
    std::size_t decodeUtf8(char16_t* out, std::size_t room, bool& invalid);

    Options options_;
    InputFile* file_ = nullptr;
    // Bytes that are written before they are read: no need to clear them first.
    struct RawBuffer {
        RawBuffer() = default;
        explicit RawBuffer(std::size_t size) : bytes(std::make_unique_for_overwrite<char[]>(size)), length(size) {}
        char* data() const { return bytes.get(); }
        std::size_t size() const { return length; }
        std::unique_ptr<char[]> bytes;
        std::size_t length = 0;
    };
    RawBuffer raw_;
    std::size_t next_ = 0;
    std::size_t end_ = 0;
    bool started_ = false;
    bool endOfFile_ = false;
    bool utf8_ = false;
    bool dropped_ = false;
    bool droppedSaid_ = false;
    bool discarding_ = false;
    std::string encoding_;
    std::optional<IconvConverter> converter_;
    Problem problem_ = Problem::None;
    QString readFailure_;
};

}  // namespace brisvane

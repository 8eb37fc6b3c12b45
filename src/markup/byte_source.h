#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/iconv_converter.h"

namespace brisvane {

// A stream of bytes that the pull parsers read. Sources stack: a converting stage draws from the one below it.
class ByteSource {
public:
    virtual ~ByteSource() = default;

    // Copies at most buffer.size() bytes; answers their number, 0 at the end of the data, a negative number on failure.
    virtual std::ptrdiff_t read(std::span<char> buffer) = 0;
    // The size of the reader's buffer, before the first read and whenever it grows.
    virtual void prepare(std::size_t /*bufferSize*/) {}
    virtual void setSource(ByteSource* /*source*/) {}
    // The stage below a converting stage; null for a source that the parser reads directly.
    virtual ByteSource* getSource() const { return nullptr; }
    // Before a new document.
    virtual void reset() {}
};

// The UTF-16LE units of a text that somebody else owns, such as a cell of an input row.
class MemoryByteSource final : public ByteSource {
public:
    void setRange(const char16_t* units, std::size_t count) {
        next_ = reinterpret_cast<const char*>(units);
        end_ = next_ + 2 * count;
    }

    std::ptrdiff_t read(std::span<char> buffer) override;

private:
    const char* next_ = nullptr;
    const char* end_ = nullptr;
};

// How a parser turns its source's bytes into UTF-16. The values are those that callers store.
enum class CharEncoding : int {
    Contradiction = 0,  // the declaration says UTF-8, the bytes say otherwise
    Utf32 = 1,          // little-endian
    Utf16 = 2,          // little-endian: the source is read directly
    Utf8 = 3,
    CodePage = 4,  // the system's code page
    ShiftJis = 5,
    Gb2312 = 6,
    Big5 = 7,
    Gbk = 8,
};

// The parser's decoding stage: UTF-8, UTF-32LE or code-page bytes to UTF-16LE. Works on whole buffers.
class BytesToWideStream final : public ByteSource {
public:
    void setMode(CharEncoding mode) { mode_ = mode; }

    std::ptrdiff_t read(std::span<char> buffer) override;
    void prepare(std::size_t bufferSize) override;
    void setSource(ByteSource* source) override { source_ = source; }
    ByteSource* getSource() const override { return source_; }
    void reset() override;
    void release();

private:
    std::size_t decode(char16_t* out, std::size_t room);
    std::size_t decodeCodePage(char16_t* out, std::size_t room);

    ByteSource* source_ = nullptr;
    CharEncoding mode_ = CharEncoding::Utf8;
    // Undecoded bytes are [pendingStart_, pendingEnd_) of the work buffer; they move only when more is read.
    std::vector<char> work_;
    std::size_t pendingStart_ = 0;
    std::size_t pendingEnd_ = 0;
    std::optional<IconvConverter> codePage_;
};

// The first bytes of a document, held while its encoding is guessed, then delivered once; after them reads go to the
// source, so that a unit that they cut in two is completed.
class PrefetchSource final : public ByteSource {
public:
    static constexpr std::size_t kSize = 512;

    // Reads until `atLeast` bytes have come, or the source has ended.
    explicit PrefetchSource(ByteSource& source, std::size_t atLeast = 1);

    // Negative when the source failed.
    std::ptrdiff_t count() const { return count_; }
    std::span<const char> bytes() const { return {bytes_.data() + next_, end_ - next_}; }
    void skipByteOrderMark();

    std::ptrdiff_t read(std::span<char> buffer) override;

private:
    ByteSource& source_;
    std::array<char, kSize> bytes_{};
    std::ptrdiff_t count_;
    std::size_t next_ = 0;
    std::size_t end_ = 0;
};

// How wide a document's units are, and in which order their bytes come, as the zero bytes of its first character
// show. That character is markup or a blank, so ASCII: one byte of its unit is non-zero, the others are zero. Bytes
// where the first four show no such unit.
enum class UnitLayout { Bytes, Utf16Little, Utf16Big, Utf32Little, Utf32Big };
UnitLayout leadingUnitLayout(std::span<const char> bytes);
constexpr std::size_t kUnitLayoutBytes = 4;

// The value of encoding="..." in the first 200 bytes, if there is one.
std::optional<std::string_view> declaredEncoding(std::span<const char> bytes);
// The encoding that a document's first bytes suggest, as a name for iconv: "UTF-8", "UTF-16", "UTF-32", "System"
// (the code page), "ERROR" (a contradiction), or what the XML declaration names.
std::string guessXMLCharEncodingName(std::span<const char> bytes);
CharEncoding guessXMLCharEncoding(std::span<const char> bytes);
// UTF-16 or UTF-8.
CharEncoding guessJSONCharEncoding(std::span<const char> bytes);
// The fewest bytes that each guess looks at: it takes fewer as a document too short to tell.
constexpr std::size_t kXMLGuessBytes = 25;
constexpr std::size_t kJSONGuessBytes = 4;

}  // namespace brisvane

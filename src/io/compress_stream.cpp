#include "io/compress_stream.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "common/byte_order.h"
#include "io/buffered_input.h"

namespace brisvane {
namespace {

constexpr std::size_t kHeaderSize = 3;
constexpr unsigned kFirstWidth = 9;
constexpr unsigned kClear = 256;
constexpr unsigned kMaxCodes = 1u << 16;
// The bytes over which a code of 16 bits can lie.
constexpr std::size_t kLongestCode = 3;

struct Mode {
    unsigned maxWidth;
    bool blockMode;  // code 256 clears the table
};

std::optional<Mode> parseHeader(std::string_view bytes) {
    if (bytes.size() < kHeaderSize || bytes[0] != '\x1F' || bytes[1] != '\x9D') return std::nullopt;
    const auto flags = static_cast<unsigned char>(bytes[2]);
    const Mode mode{flags & 0x1Fu, (flags & 0x80u) != 0};
    // The utility writes 9 to 16; below 9 codes could stand for entries that the table never gets.
    if ((flags & 0x60) != 0 || mode.maxWidth > 16 || mode.maxWidth < kFirstWidth) return std::nullopt;
    return mode;
}

// Decodes LZW codes as compress writes them: least significant bit first, in groups of eight codes of the same
// width. When the width grows, or the table is cleared, the rest of the current group is padding.
class CompressStream final : public InputStream {
public:
    CompressStream(BufferedInput input, Mode mode) : input_(std::move(input)), mode_(mode) {
        for (unsigned byte = 0; byte < 256; ++byte) table_[byte] = {0, 1, static_cast<char>(byte)};
        restart();
    }

    Result<std::size_t> read(std::span<char> buffer) override {
        char* out = buffer.data();
        char* const end = out + buffer.size();
        const std::size_t pending = pending_.copy(out, buffer.size());
        pending_.remove_prefix(pending);
        out += pending;
        while (out == buffer.data() && !ended_) {
            if (const auto decoded = decode(out, end); !decoded) return decoded.failure();
        }
        return static_cast<std::size_t>(out - buffer.data());
    }

    Result<> rewind() override {
        restart();
        return input_.seek(kHeaderSize);
    }

    std::int64_t size() override { return input_.fileSize(); }
    float progress() override { return fraction(input_.position(), size()); }

private:
    struct Entry {
        std::uint16_t prefix;  // the code of the string without its last byte
        std::uint16_t length;
        char last;
    };

    // What changes from code to code. The decoder works on a copy of it, which the compiler keeps in registers.
    struct State {
        unsigned width = kFirstWidth;
        unsigned nextFree = 0;
        unsigned codesInGroup = 0;
        int previous = -1;              // the previous code; none before the first
        char firstByte = 0;             // of the previous code's string
        std::uint64_t bitPosition = 0;  // in the input, from its current position

        void resetTable(bool blockMode) {
            width = kFirstWidth;
            nextFree = blockMode ? kClear + 1 : kClear;
            codesInGroup = 0;
        }

        void passRestOfGroup() {
            bitPosition += (8 - codesInGroup % 8) % 8 * width;
            codesInGroup = 0;
        }
    };

    void restart() {
        state_ = State();
        state_.resetTable(mode_.blockMode);
        pending_ = {};
        ended_ = false;
    }

    // Decodes codes from the input at hand into [out, end). A window that holds no whole code reads more.
    Result<> decode(char*& out, char* const end) {
        const std::size_t needed = static_cast<std::size_t>(state_.bitPosition / 8) + kLongestCode;
        const auto window = input_.peek(needed);
        if (!window) return window.failure();
        const bool fileEnds = window->size() < needed;
        // Codes are taken while all their bits lie in the window.
        const std::uint64_t limit = std::uint64_t{window->size()} * 8;
        const auto* const bytes = reinterpret_cast<const unsigned char*>(window->data());

        State state = state_;
        bool valid = true;
        while (out < end) {
            if (state.nextFree > (1u << state.width) - 1 && state.width < mode_.maxWidth) {
                state.passRestOfGroup();
                ++state.width;
            }
            if (state.bitPosition + state.width > limit) break;
            const unsigned code = codeAt(bytes, window->size(), state.bitPosition, state.width);
            state.bitPosition += state.width;
            ++state.codesInGroup;
            if (!emit(state, code, out, end)) {
                valid = false;
                break;
            }
        }
        state_ = state;
        if (!valid) return Failure{"the compressed data is damaged"};

        if (out < end && fileEnds) ended_ = true;
        const std::size_t used =
            ended_ ? window->size() : std::min<std::size_t>(state_.bitPosition / 8, window->size());
        input_.consume(used);
        state_.bitPosition -= used * 8;
        return {};
    }

    static unsigned codeAt(const unsigned char* bytes, std::size_t size, std::uint64_t bit, unsigned width) {
        const std::size_t at = bit / 8;
        std::uint32_t word = 0;
        if (at + 4 <= size) {
            word = loadLittle<std::uint32_t>(bytes + at);
        } else {
            for (std::size_t i = at; i < size; ++i) word |= std::uint32_t{bytes[i]} << (8 * (i - at));
        }
        return (word >> (bit % 8)) & ((1u << width) - 1);
    }

    // False when the code cannot stand here.
    bool emit(State& state, unsigned code, char*& out, char* const end) {
        if (state.previous < 0) {
            if (code >= 256) return false;
            *out++ = static_cast<char>(code);
            state.previous = static_cast<int>(code);
            state.firstByte = static_cast<char>(code);
            return true;
        }
        if (mode_.blockMode && code == kClear) {
            state.passRestOfGroup();
            state.resetTable(true);
            // The next code defines the entry of CLEAR, which is never used.
            state.nextFree = kClear;
            return true;
        }
        if (code > state.nextFree) return false;

        // A code that is being defined stands for the previous string and that string's first byte.
        Entry* const table = table_.data();
        const bool beingDefined = code == state.nextFree;
        const unsigned root = beingDefined ? static_cast<unsigned>(state.previous) : code;
        const std::size_t length = table[root].length + (beingDefined ? 1 : 0);
        char* const target = static_cast<std::size_t>(end - out) >= length ? out : stack_.data();
        char* p = target + length;
        if (beingDefined) *--p = state.firstByte;
        unsigned walk = root;
        while (walk >= 256) {
            *--p = table[walk].last;
            walk = table[walk].prefix;
        }
        *--p = static_cast<char>(walk);
        state.firstByte = static_cast<char>(walk);

        if (target == out) {
            out += length;
        } else {
            const std::size_t fits = static_cast<std::size_t>(end - out);
            std::memcpy(out, target, fits);
            out = end;
            pending_ = std::string_view(target + fits, length - fits);
        }

        if (state.nextFree < (1u << mode_.maxWidth)) {
            table[state.nextFree] = {static_cast<std::uint16_t>(state.previous),
                                     static_cast<std::uint16_t>(table[state.previous].length + 1), state.firstByte};
            ++state.nextFree;
        }
        state.previous = static_cast<int>(code);
        return true;
    }

    BufferedInput input_;
    Mode mode_;
    std::vector<Entry> table_ = std::vector<Entry>(kMaxCodes);
    std::vector<char> stack_ = std::vector<char>(kMaxCodes);
    std::string_view pending_;  // bytes of a string in `stack_` that did not fit the caller's buffer
    State state_;
    bool ended_ = false;
};

}  // namespace

std::unique_ptr<InputStream> openCompressStream(ReadableFileHandle file) {
    BufferedInput input(std::move(file));
    const auto header = input.peek(kHeaderSize);
    if (!header) return nullptr;
    const auto mode = parseHeader(*header);
    if (!mode) return nullptr;
    input.consume(kHeaderSize);
    return std::make_unique<CompressStream>(std::move(input), *mode);
}

}  // namespace brisvane

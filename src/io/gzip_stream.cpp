/*
 * Unpacks gzip data with a small state machine, and hands other data on unchanged. read refills
 * the input and takes one step at a time until a step has produced bytes or the data has ended. A
 * finished member leads to AfterMember, from where another magic starts the next member, zeros are
 * skipped, and the end of the input leads to Ended. rewind goes back to AtStart.
 */
#include "io/gzip_stream.h"

#include "io/inflater.h"
#include "io/read_ahead.h"

namespace brisvane {
namespace {

constexpr std::string_view kMagic = "\x1F\x8B";

class GzipStream final : public InputStream {
public:
    explicit GzipStream(ReadableFileHandle file) : file_(std::move(file)) {}

    Result<std::size_t> read(std::span<char> buffer) override {
        std::span<char> room = buffer;
        // Steps that only change the state or skip padding leave `room` whole, so the loop goes
        // on; a result of 0 thus means Ended.
        while (room.size() == buffer.size() && state_ != State::Ended) {
            if (const auto filled = refill(); !filled) return filled.failure();
            if (const auto stepped = step(room); !stepped) return stepped.failure();
        }
        return buffer.size() - room.size();
    }

    Result<> rewind() override {
        if (failed(file_.seek(0))) return Failure{"seeking in the file failed"};
        input_.clear();
        state_ = State::AtStart;
        return {};
    }

    std::int64_t size() override { return file_->size(); }
    // Bytes fetched but not yet used are taken off: 131072 read with 100000 pending count as
    // 31072.
    float progress() override { return fraction(file_->tell() - std::ssize(input_.pending()), size()); }

private:
    enum class State { AtStart, NotPacked, InMember, AfterMember, Ended };

    // Afterwards fewer bytes than the magic are pending only at the end of the file.
    Result<> refill() {
        if (const auto read = input_.refill(*file_, kMagic.size()); !read) return read.failure();
        return {};
    }

    Result<> step(std::span<char>& room) {
        if (state_ == State::InMember) return inflate(room);
        std::string_view& pending = input_.pending();
        if (pending.empty()) {
            state_ = State::Ended;
        } else if (state_ == State::NotPacked) {
            const std::size_t count = pending.copy(room.data(), room.size());
            pending.remove_prefix(count);
            room = room.subspan(count);
        } else if (kMagic.starts_with(pending.substr(0, kMagic.size()))) {
            // Each member is a gzip stream of its own, so zlib must begin afresh. The magic stays
            // pending because zlib reads it too.
            inflater_.restart();
            state_ = State::InMember;
        } else if (state_ == State::AtStart) {
            // `pending` is untouched, so the next step hands the data out from its first byte.
            state_ = State::NotPacked;
        } else {
            return passOverPadding();
        }
        return {};
    }

    Result<> inflate(std::span<char>& room) {
        // Noted before the call, which may itself use up the last input. zlib can still hold
        // output when no input is left, so only a call with neither input nor output proves the
        // data cut short.
        const bool inputEnded = input_.pending().empty();
        const std::size_t roomBefore = room.size();
        const auto progress = inflater_.inflate(input_.pending(), room);
        if (!progress) return progress.failure();
        if (*progress == Inflater::Progress::Ended) {
            state_ = State::AfterMember;
        } else if (inputEnded && room.size() == roomBefore) {
            return Failure{"the gzip data is cut short"};
        }
        return {};
    }

    // Zeros are a tape's padding. Anything else stands where a member should begin, and is that member damaged.
    Result<> passOverPadding() {
        std::string_view& pending = input_.pending();
        // With nothing but zeros the search gives npos, which min turns into the whole of
        // `pending`.
        const std::size_t zeros = std::min(pending.find_first_not_of('\0'), pending.size());
        if (zeros == 0) return Failure{"a later gzip member is damaged"};
        pending.remove_prefix(zeros);
        return {};
    }

    ReadableFileHandle file_;
    Inflater inflater_{Inflater::Format::Gzip};
    ReadAhead input_{128 << 10};
    State state_ = State::AtStart;
};

}  // namespace

std::unique_ptr<InputStream> openGzipStream(ReadableFileHandle file) {
    return std::make_unique<GzipStream>(std::move(file));
}

}  // namespace brisvane

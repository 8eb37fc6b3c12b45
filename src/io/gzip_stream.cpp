#include "io/gzip_stream.h"

#include <vector>

#include "common/message.h"
#include "core/main_ui.h"
#include "io/inflater.h"

namespace brisvane {
namespace {

constexpr std::string_view kMagic = "\x1F\x8B";

class GzipStream final : public InputStream {
public:
    GzipStream(ReadableFileHandle file, QString name) : file_(std::move(file)), name_(std::move(name)) {}

    Result<std::size_t> read(std::span<char> buffer) override {
        std::span<char> room = buffer;
        while (room.size() == buffer.size() && state_ != State::Ended) {
            if (const auto filled = refill(); !filled) return filled.failure();
            if (const auto stepped = step(room); !stepped) return stepped.failure();
        }
        return buffer.size() - room.size();
    }

    Result<> rewind() override {
        if (failed(file_.seek(0))) return Failure{"seeking in the file failed"};
        pending_ = {};
        state_ = State::AtStart;
        return {};
    }

    std::int64_t size() override { return file_->size(); }
    float progress() override { return fraction(file_->tell() - std::ssize(pending_), size()); }

private:
    enum class State { AtStart, NotPacked, InMember, AfterMember, Ended };

    // Afterwards fewer bytes than the magic are pending only at the end of the file.
    Result<> refill() {
        if (pending_.size() >= kMagic.size()) return {};
        const std::size_t kept = pending_.size();
        if (kept > 0) input_.front() = pending_.front();
        const auto count = file_->read(std::span(input_).subspan(kept));
        if (!count) return count.failure();
        pending_ = {input_.data(), kept + *count};
        return {};
    }

    Result<> step(std::span<char>& room) {
        if (state_ == State::InMember) return inflate(room);
        if (pending_.empty()) {
            state_ = State::Ended;
        } else if (state_ == State::NotPacked) {
            const std::size_t count = pending_.copy(room.data(), room.size());
            pending_.remove_prefix(count);
            room = room.subspan(count);
        } else if (kMagic.starts_with(pending_.substr(0, kMagic.size()))) {
            inflater_.restart();
            state_ = State::InMember;
        } else if (state_ == State::AtStart) {
            state_ = State::NotPacked;
        } else {
            passOverTrailingData();
        }
        return {};
    }

    Result<> inflate(std::span<char>& room) {
        const bool inputEnded = pending_.empty();
        const std::size_t roomBefore = room.size();
        const auto progress = inflater_.inflate(pending_, room);
        if (!progress) return progress.failure();
        if (*progress == Inflater::Progress::Ended) {
            state_ = State::AfterMember;
        } else if (inputEnded && room.size() == roomBefore) {
            return Failure{"the gzip data is cut short"};
        }
        return {};
    }

    // Zeros are a tape's padding. Anything else may be a member whose first bytes are damaged.
    void passOverTrailingData() {
        const std::size_t zeros = std::min(pending_.find_first_not_of('\0'), pending_.size());
        pending_.remove_prefix(zeros);
        if (zeros > 0) return;
        MainUI::addLog(LogLevel::Warning,
                       formatMessage("Warning: the end of file '%1' is not gzip data and was not read.", name_));
        state_ = State::Ended;
    }

    ReadableFileHandle file_;
    QString name_;
    Inflater inflater_{Inflater::Format::Gzip};
    std::vector<char> input_ = std::vector<char>(128 << 10);
    std::string_view pending_;  // the part of `input_` that is not used yet
    State state_ = State::AtStart;
};

}  // namespace

std::unique_ptr<InputStream> openGzipStream(ReadableFileHandle file, const QString& name) {
    return std::make_unique<GzipStream>(std::move(file), name);
}

}  // namespace brisvane

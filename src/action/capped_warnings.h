#pragma once

#include <concepts>

#include "action/action.h"

namespace brisvane {

// A kind of warning that can come with every row. Only the first few are logged, and the cap is told once.
class CappedWarnings {
public:
    enum class Notice {
        AfterLast,       // a line of its own, right after the last warning
        InsteadOfNext,   // a line of its own, when one more comes
        AppendedToNext,  // at the end of one more warning
    };

    CappedWarnings(int limit, Notice notice, const char* noticeText)
        : limit_(limit), notice_(notice), noticeText_(noticeText) {}

    void reset() { count_ = 0; }

    // The message is not even made once the cap is reached.
    void warn(Action& action, const std::invocable auto& makeMessage) {
        if (count_ > limit_) return;
        ++count_;
        if (count_ <= limit_) action.warn(makeMessage());
        if (count_ != (notice_ == Notice::AfterLast ? limit_ : limit_ + 1)) return;
        action.warn(notice_ == Notice::AppendedToNext ? makeMessage() + noticeText_ : QString(noticeText_));
    }

private:
    int limit_;
    Notice notice_;
    const char* noticeText_;
    int count_ = 0;
};

}  // namespace brisvane

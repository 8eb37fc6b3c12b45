#pragma once

#include <mutex>

#include "core/main_ui.h"

namespace brisvane {

// Standard error: the log, a message a line, and on a terminal the progress bar and the out-of-disk question.
class Terminal final : public MainUI::Frontend {
public:
    Terminal();

    void showMessage(LogLevel level, const QString& text) override;
    bool askToRetryWrite(const QString& fileName, std::uint64_t bytes) override;

    void showProgress(float completion);
    void hideProgress();

private:
    void eraseBar();

    const bool isTerminal_;
    std::mutex mutex_;
    bool barShown_ = false;
};

}  // namespace brisvane

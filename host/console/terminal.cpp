#include "console/terminal.h"

#include <unistd.h>

#include <array>
#include <cstdio>
#include <string>
#include <utility>

#include "core/file_name_codec.h"

namespace brisvane {
namespace {

// Messages quote names and values from files, which must not break the line or steer the terminal.
std::string asOneLine(const QString& text) {
    QString line = text.trimmed().replace(" \n", " ");
    for (QChar& character : line) {
        if (character.category() == QChar::Other_Control) character = ' ';
    }
    return encodeFileName(line);
}

void print(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stderr); }

}  // namespace

Terminal::Terminal() : isTerminal_(::isatty(STDERR_FILENO) != 0) {}

void Terminal::showMessage(LogLevel /*level*/, const QString& text) {
    const std::lock_guard lock(mutex_);
    eraseBar();
    print(asOneLine(text) + '\n');
}

bool Terminal::askToRetryWrite(const QString& fileName, std::uint64_t bytes) {
    if (!isTerminal_ || ::isatty(STDIN_FILENO) == 0) return false;
    const std::lock_guard lock(mutex_);
    eraseBar();
    print("Cannot write " + std::to_string(bytes) + " bytes to '" + asOneLine(fileName) +
          "'. The disk may be full. Try again? [Y/n] ");
    // A terminal delivers a line at a time. A signal ends the wait, and means no.
    std::array<char, 256> answer{};
    if (::read(STDIN_FILENO, answer.data(), answer.size()) <= 0) return false;
    return answer[0] == '\n' || answer[0] == 'y' || answer[0] == 'Y';
}

void Terminal::showProgress(float completion) {
    constexpr std::size_t kWidth = 40;
    // While the question is open the bar stays away, and the caller goes on watching for signals.
    const std::unique_lock lock(mutex_, std::try_to_lock);
    if (!isTerminal_ || !lock) return;
    std::string bar(static_cast<std::size_t>(completion * kWidth), '#');
    bar.resize(kWidth, ' ');
    print("\r[" + bar + "] " + std::to_string(static_cast<int>(completion * 100)) + "%\033[K");
    barShown_ = true;
}

void Terminal::hideProgress() {
    const std::lock_guard lock(mutex_);
    eraseBar();
}

void Terminal::eraseBar() {
    if (std::exchange(barShown_, false)) print("\r\033[K");
}

}  // namespace brisvane

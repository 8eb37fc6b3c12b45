#include "core/main_ui.h"

#include <QRandomGenerator>

#include <mutex>
#include <utility>

namespace brisvane {
namespace {

std::mutex frontendMutex;
MainUI::Frontend* currentFrontend = nullptr;

}  // namespace

MainUI::FrontendScope::FrontendScope(Frontend& frontend) {
    const std::lock_guard lock(frontendMutex);
    previous_ = std::exchange(currentFrontend, &frontend);
}

MainUI::FrontendScope::~FrontendScope() {
    const std::lock_guard lock(frontendMutex);
    currentFrontend = previous_;
}

void MainUI::addLog(LogLevel level, const QString& text) {
    const std::lock_guard lock(frontendMutex);
    if (currentFrontend) currentFrontend->showMessage(level, text);
}

bool MainUI::displayOutOfDiskSpace(const QString& fileName, std::uint64_t bytes) {
    const std::lock_guard lock(frontendMutex);
    return !currentFrontend || !currentFrontend->askToRetryWrite(fileName, bytes);
}

std::uint64_t MainUI::getNearUniqueRandomID() { return QRandomGenerator::system()->generate64(); }

}  // namespace brisvane

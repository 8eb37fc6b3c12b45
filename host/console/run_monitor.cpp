#include "console/run_monitor.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <mutex>

namespace brisvane {
namespace {

using namespace std::chrono_literals;

constexpr int kStopSignals[] = {SIGINT, SIGTERM};

std::atomic<GlobalParameters*> watchedRun = nullptr;
std::atomic<bool> signalled = false;

// Only atomics may be touched here. Waking the actions is left to the monitor's thread.
void onStopSignal(int /*signal*/) {
    signalled = true;
    if (GlobalParameters* const run = watchedRun) run->runState = RunState::Stop;
}

// Without SA_RESTART, so that a read from a pipe or a terminal returns.
void catchStopSignals() {
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    for (const int signal : kStopSignals) ::sigaction(signal, &action, nullptr);
}

void leaveStopSignalsToOtherThreads() {
    sigset_t signals;
    ::sigemptyset(&signals);
    for (const int signal : kStopSignals) ::sigaddset(&signals, signal);
    ::pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

}  // namespace

RunMonitor::RunMonitor(Flow& flow, Terminal& terminal)
    : flow_(flow), terminal_(terminal), thread_([this](const std::stop_token& ended) { watch(ended); }) {
    watchedRun = &flow.parameters();
    catchStopSignals();
}

RunMonitor::~RunMonitor() {
    watchedRun = nullptr;
    thread_.request_stop();
    thread_.join();
    terminal_.hideProgress();
    if (signalled && !flow_.parameters().isRunning()) MainUI::addLog(LogLevel::Error, "ERROR: the run was interrupted");
}

void RunMonitor::watch(const std::stop_token& ended) {
    leaveStopSignalsToOtherThreads();
    const auto showBarFrom = std::chrono::steady_clock::now() + 1s;
    std::mutex mutex;
    std::unique_lock lock(mutex);
    std::condition_variable_any tick;
    while (!tick.wait_for(lock, ended, 100ms, [&] { return ended.stop_requested(); })) {
        if (signalled) flow_.stop();
        if (std::chrono::steady_clock::now() >= showBarFrom) terminal_.showProgress(flow_.completion());
    }
}

}  // namespace brisvane

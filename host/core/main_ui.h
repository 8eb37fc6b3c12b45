#pragma once

#include <QString>

#include <cstdint>

namespace brisvane {

class ActionItem;

enum class LogLevel : int { Error = 1, Warning = 2, Information = 4 };

// The actions' way to the user. Any thread may call it.
class MainUI {
public:
    // What a program puts behind MainUI. Its functions are never called at the same time.
    class Frontend {
    public:
        virtual ~Frontend() = default;
        virtual void showMessage(LogLevel level, const QString& text) = 0;
        virtual bool askToRetryWrite(const QString& fileName, std::uint64_t bytes) = 0;
    };

    // Keeps a frontend in place for its own lifetime. Without one, messages are dropped and no write is retried.
    class FrontendScope {
    public:
        explicit FrontendScope(Frontend& frontend);
        FrontendScope(const FrontendScope&) = delete;
        FrontendScope& operator=(const FrontendScope&) = delete;
        ~FrontendScope();

    private:
        Frontend* previous_;
    };

    static void addLog(LogLevel level, const QString& text);
    // Asks what to do about a failed write. True means give up, false try again.
    [[nodiscard]] static bool displayOutOfDiskSpace(const QString& fileName, std::uint64_t bytes);
    static std::uint64_t getNearUniqueRandomID();
    // Tells a property editor that the action has changed its own settings. The console has none.
    static void refreshDisplayOfProperties(const ActionItem& /*action*/) {}
};

}  // namespace brisvane

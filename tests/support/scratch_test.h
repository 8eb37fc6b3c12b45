#pragma once

#include <gmock/gmock.h>

#include <QTemporaryDir>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/main_ui.h"

inline void PrintTo(const QString& text, std::ostream* out) { *out << testing::PrintToString(text.toStdString()); }

namespace brisvane {

using namespace std::string_literals;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

// Sets an environment variable, or unsets it, for its own lifetime.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::optional<std::string>& value);
    ScopedVariable(const ScopedVariable&) = delete;
    ~ScopedVariable();

private:
    const char* name_;
    std::optional<std::string> previous_;
};

// A test that runs in an empty folder of its own, and has the log at hand. "hdfs:/x" is the file "cluster/x" there.
class ScratchTest : public testing::Test, private MainUI::Frontend {
protected:
    ScratchTest();
    ~ScratchTest() override;

    // Makes the folders that lead to the file.
    static void writeFile(const std::filesystem::path& name, std::string_view bytes);
    static std::string readFile(const std::filesystem::path& name);
    // The files in and below a folder, sorted.
    static std::vector<std::string> filesIn(const std::filesystem::path& folder = ".");

    // The messages since the last call, each as its level, a blank and its exact text, then "|".
    std::string takeLog();

    // The answer to the out-of-disk question: true to try again.
    std::function<bool()> onFullDisk = [] { return false; };

private:
    void showMessage(LogLevel level, const QString& text) override;
    bool askToRetryWrite(const QString& /*fileName*/, std::uint64_t /*bytes*/) override { return onFullDisk(); }

    QTemporaryDir folder_;
    std::filesystem::path previousFolder_ = std::filesystem::current_path();
    ScopedVariable hdfsRoot_;
    ScopedVariable codePage_{"BRISVANE_CODEPAGE", std::nullopt};
    std::string log_;
    MainUI::FrontendScope frontend_{*this};
};

}  // namespace brisvane

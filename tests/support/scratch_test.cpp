/*
 * Gives each test a temporary current folder, adjusted environment variables and a log collected
 * from the front end's messages. The constructor sets this up on top of the member initializers,
 * and the destructors undo it, so one test leaves nothing for the next.
 */
#include "support/scratch_test.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <utility>

namespace brisvane {
namespace {

namespace fs = std::filesystem;

void setVariable(const char* name, const std::optional<std::string>& value) {
    value ? ::setenv(name, value->c_str(), 1) : ::unsetenv(name);
}

}  // namespace

ScopedVariable::ScopedVariable(const char* name, const std::optional<std::string>& value) : name_(name) {
    // The old value is copied before the change, since setenv may invalidate the pointer. A
    // variable that was unset stays nullopt and is unset again at the end.
    if (const char* previous = std::getenv(name)) previous_ = previous;
    setVariable(name, value);
}

ScopedVariable::~ScopedVariable() { setVariable(name_, previous_); }

// Uses `folder_`, which must therefore be declared before `hdfsRoot_`.
ScratchTest::ScratchTest() : hdfsRoot_("BRISVANE_HDFS_ROOT", folder_.filePath("cluster").toStdString()) {
    fs::current_path(folder_.path().toStdString());
    fs::create_directory("cluster");
}

ScratchTest::~ScratchTest() {
    // The process leaves the folder before it is removed.
    fs::current_path(previousFolder_);
    fs::remove_all(folder_.path().toStdString());  // Qt would leave names that are not UTF-8
}

void ScratchTest::writeFile(const fs::path& name, std::string_view bytes) {
    // Made absolute first, because a bare name such as "t.csv" has an empty parent path, which
    // names no folder to create.
    fs::create_directories(fs::absolute(name).parent_path());
    EXPECT_TRUE(std::ofstream(name, std::ios::binary) << bytes << std::flush) << "cannot write " << name;
}

std::string ScratchTest::readFile(const fs::path& name) {
    const std::ifstream file(name, std::ios::binary);
    EXPECT_TRUE(file) << "cannot read " << name;
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

std::vector<std::string> ScratchTest::filesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) names.push_back(entry.path().lexically_relative(folder));
    }
    // The order of directory iteration is unspecified.
    std::ranges::sort(names);
    return names;
}

std::string ScratchTest::takeLog() { return std::exchange(log_, {}); }

void ScratchTest::showMessage(LogLevel level, const QString& text) {
    log_ += std::to_string(static_cast<int>(level)) + ' ' + text.toStdString() + '|';
}

}  // namespace brisvane

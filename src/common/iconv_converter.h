#pragma once

#include <iconv.h>

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace brisvane {

// A conversion between two encodings, by their iconv names.
class IconvConverter {
public:
    enum class [[nodiscard]] Outcome{Done, OutputFull, InvalidSequence, IncompleteSequence};

    // Nothing when either name is unknown.
    static std::optional<IconvConverter> open(const std::string& from, const std::string& to);

    // Converts as much as it can, and takes what it has used off the front of both arguments.
    Outcome convert(std::string_view& input, std::span<char>& output);
    // Ends a text: writes what a stateful encoding has held back, and returns to the initial state.
    Outcome finish(std::span<char>& output);

private:
    struct Closer {
        void operator()(iconv_t handle) const { ::iconv_close(handle); }
    };

    explicit IconvConverter(iconv_t handle) : handle_(handle) {}
    Outcome run(char** input, std::size_t* inputLeft, std::span<char>& output);

    std::unique_ptr<void, Closer> handle_;
};

}  // namespace brisvane

/*
 * Wraps iconv so that callers work with views that shrink as they are used up. Both convert and
 * finish go through run, which moves the output past what was written and turns errno into an
 * outcome.
 */
#include "common/iconv_converter.h"

#include <cerrno>
#include <cstdint>

namespace brisvane {

std::optional<IconvConverter> IconvConverter::open(const std::string& from, const std::string& to) {
    // To iconv an empty name is the encoding of the process's locale.
    if (from.empty() || to.empty()) return std::nullopt;
    const iconv_t handle = ::iconv_open(to.c_str(), from.c_str());
    // iconv_open reports failure as -1, not null, so the handle must be checked before an owner
    // would try to close it.
    if (reinterpret_cast<std::intptr_t>(handle) == -1) return std::nullopt;
    return IconvConverter(handle);
}

IconvConverter::Outcome IconvConverter::convert(std::string_view& input, std::span<char>& output) {
    // A null data pointer, as a default view has, would make iconv reset its state instead of
    // converting.
    if (input.empty()) return Outcome::Done;
    char* next = const_cast<char*>(input.data());  // iconv does not write to it
    std::size_t left = input.size();
    const Outcome outcome = run(&next, &left, output);
    input = {next, left};
    return outcome;
}

// Null input is iconv's own signal to flush and reset.
IconvConverter::Outcome IconvConverter::finish(std::span<char>& output) { return run(nullptr, nullptr, output); }

IconvConverter::Outcome IconvConverter::run(char** input, std::size_t* inputLeft, std::span<char>& output) {
    char* next = output.data();
    std::size_t room = output.size();
    const bool done = ::iconv(handle_.get(), input, inputLeft, &next, &room) != static_cast<std::size_t>(-1);
    output = {next, room};
    if (done) return Outcome::Done;
    if (errno == E2BIG) return Outcome::OutputFull;
    return errno == EINVAL ? Outcome::IncompleteSequence : Outcome::InvalidSequence;
}

}  // namespace brisvane

/*
 * Drives replaceMarkers with callbacks that write "[index]" for a marker and copy the text between
 * markers, so one string shows both what was replaced and in which order. Small cases cover
 * overlaps and duplicates, and a large one keeps fifty markers in play.
 */
#include "office/templates/marker_heap.h"

#include <gmock/gmock.h>

#include <string>
#include <vector>

namespace brisvane {
namespace {

// Replaces each occurrence by "[index]", over the marker's own text.
std::string replaced(std::string_view text, const std::vector<std::string>& markers) {
    MarkerHeap heap(static_cast<int>(markers.size()));
    std::string out;
    const MarkerRules rules{
        .spanOf = [&](std::size_t position, int marker, std::size_t) -> std::optional<MarkerSpan> {
            // The span is just the marker's own text, so nothing around it is swallowed.
            return MarkerSpan{position, position + markers[static_cast<std::size_t>(marker)].size()};
        },
        .writeReplacement =
            [&](int marker, const MarkerSpan&) {
                out += "[" + std::to_string(marker) + "]";
                return Status::Ok;
            },
        .write =
            [&](std::string_view piece) {
                out += piece;
                return Status::Ok;
            },
    };
    // The callbacks append to out by reference, so it is complete only once this call has
    // returned.
    EXPECT_FALSE(failed(replaceMarkers(text, markers, heap, rules)));
    return out;
}

TEST(MarkerReplacement, GoesThroughThePartInOrder) {
    // In "%A%B% %B%" the first two markers share a "%". Replacing %A% uses it up, so "B%" stays as
    // text and only the later %B% becomes "[1]". An empty marker matches nothing.
    const struct {
        std::string text;
        std::vector<std::string> markers;
        std::string expected;
    } cases[] = {
        {"no marker here", {"%A%"}, "no marker here"},
        {"%A% x %A%%A%", {"%A%"}, "[0] x [0][0]"},
        {"%A% then %B% then %A%", {"%B%", "%A%"}, "[1] then [0] then [1]"},
        // Overlapping texts: what one replaced is not replaced again, nor is a marker listed twice.
        {"%A%B% %B%", {"%A%", "%B%"}, "[0]B% [1]"},
        {"%A%", {"%A%", "%A%"}, "[0]"},
        {"a%c%b%d%e", {"%b%", "%c%", "%d%", "%e%"}, "a[1]b[2]e"},
        {"", {"%A%"}, ""},
        {"%A%", {""}, "%A%"},
    };
    for (const auto& [text, markers, expected] : cases) EXPECT_EQ(replaced(text, markers), expected) << text;
}

TEST(MarkerReplacement, ManyMarkersKeepTheHeapInOrder) {
    std::vector<std::string> markers;
    std::string text;
    std::string expected;
    for (int i = 0; i < 50; ++i) markers.push_back("<" + std::to_string(i) + ">");
    for (int round = 0; round < 20; ++round) {
        for (int i = 0; i < 50; ++i) {
            // 37 and 50 have no common factor, so each round meets every marker once; the round
            // shifts the starting point by 11.
            const int marker = (i * 37 + round * 11) % 50;
            text += markers[static_cast<std::size_t>(marker)] + "-";
            expected += "[" + std::to_string(marker) + "]-";
        }
    }
    EXPECT_EQ(replaced(text, markers), expected);
}

}  // namespace
}  // namespace brisvane

#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/status.h"

namespace brisvane {

// The next occurrence of each marker that still has one ahead in a part, nearest first. Slot 0 holds the nearest;
// slots 1 and on form a min-heap rooted at slot 1, so that a list sorted by position is already in order.
class MarkerHeap {
public:
    struct Entry {
        std::size_t position;
        int marker;
    };

    explicit MarkerHeap(int capacity) { entries_.reserve(static_cast<std::size_t>(capacity)); }

    void clear() { entries_.clear(); }
    void add(std::size_t position, int marker) { entries_.push_back({position, marker}); }
    // Sorts what has been added by position; markers at one position keep the order in which they were added.
    void sort();
    bool empty() const { return entries_.empty(); }
    int count() const { return static_cast<int>(entries_.size()); }
    const Entry& top() const { return entries_.front(); }
    // The marker at the top has its next occurrence here.
    void replaceTop(std::size_t position, int marker);
    // The marker at the top has no further occurrence.
    void popTop();

private:
    std::vector<Entry> entries_;
};

// Markers as a part may hold them: each marker under one or more texts.
struct SpelledMarkers {
    std::vector<std::string> texts;
    std::vector<int> markers;  // the marker of each text

    void add(int marker, const std::vector<std::string>& spellings) {
        for (const std::string& spelling : spellings) {
            texts.push_back(spelling);
            markers.push_back(marker);
        }
    }
    void clear() {
        texts.clear();
        markers.clear();
    }
    int markerOf(int text) const { return markers[static_cast<std::size_t>(text)]; }
    std::size_t length(int text) const { return texts[static_cast<std::size_t>(text)].size(); }
};

// A piece of a part that one occurrence of a marker replaces: [begin, end).
struct MarkerSpan {
    std::size_t begin;
    std::size_t end;
};

// How a template writer replaces its markers. `spanOf` is asked only for occurrences behind all that has been
// replaced (`copied` is where the copy stands); nothing, or a span that begins before `copied`, leaves the
// occurrence as it is.
struct MarkerRules {
    std::function<std::optional<MarkerSpan>(std::size_t position, int marker, std::size_t copied)> spanOf;
    std::function<Status(int marker, const MarkerSpan& span)> writeReplacement;
    std::function<Status(std::string_view piece)> write;
};

// Writes `text` with every occurrence of every marker replaced, in one forward pass in document order. A marker
// text is searched for again only behind what it replaced, so a replacement is never searched.
Status replaceMarkers(std::string_view text, std::span<const std::string> markers, MarkerHeap& heap,
                      const MarkerRules& rules);

}  // namespace brisvane

/*
 * Replaces many marker texts in one pass over a part, using a heap that holds one upcoming
 * occurrence for each marker. replaceMarkers fills the heap with first occurrences, sorts it, then
 * keeps handling the top and moving that marker to its next occurrence, or removing it when there
 * is none. After add, sort must run before replaceTop or popTop, as these rely on the order.
 */
#include "office/templates/marker_heap.h"

#include <algorithm>

namespace brisvane {

void MarkerHeap::sort() {
    std::stable_sort(entries_.begin(), entries_.end(),
                     [](const Entry& a, const Entry& b) { return a.position < b.position; });
}

void MarkerHeap::replaceTop(std::size_t position, int marker) {
    const std::size_t count = entries_.size();
    std::size_t hole = 0;
    std::size_t child = 1;
    while (child < count) {
        // Slot 1 has no sibling: slot 2 is its child and never nearer, so the first round stays at
        // 1. From there on, slot k has the children 2k and 2k + 1.
        if (child + 1 < count && entries_[child].position > entries_[child + 1].position) ++child;
        if (position <= entries_[child].position) break;
        entries_[hole] = entries_[child];
        hole = child;
        child *= 2;
    }
    entries_[hole] = {position, marker};
}

void MarkerHeap::popTop() {
    const Entry last = entries_.back();
    entries_.pop_back();
    if (!entries_.empty()) replaceTop(last.position, last.marker);
}

Status replaceMarkers(std::string_view text, std::span<const std::string> markers, MarkerHeap& heap,
                      const MarkerRules& rules) {
    heap.clear();
    for (std::size_t i = 0; i < markers.size(); ++i) {
        // An empty text would be found at every position.
        if (markers[i].empty()) continue;
        if (const std::size_t found = text.find(markers[i]); found != std::string_view::npos)
            heap.add(found, static_cast<int>(i));
    }
    heap.sort();

    std::size_t copied = 0;
    while (!heap.empty()) {
        // Copied out, because replaceTop overwrites the slot.
        const auto [position, marker] = heap.top();
        const std::string& markerText = markers[static_cast<std::size_t>(marker)];
        std::size_t searchFrom = position + markerText.size();
        if (position >= copied) {
            const auto span = rules.spanOf(position, marker, copied);
            // A span that fails these tests writes nothing; its text goes out with a later piece.
            if (span && span->begin >= copied && span->begin <= position && span->end > position &&
                span->end <= text.size()) {
                if (failed(rules.write(text.substr(copied, span->begin - copied))) ||
                    failed(rules.writeReplacement(marker, *span)))
                    return Status::Failed;
                copied = span->end;
                searchFrom = std::max(searchFrom, copied);
            }
        } else {
            // Partly replaced already, by a marker whose text overlaps this one's.
            searchFrom = copied;
        }
        if (const std::size_t next = text.find(markerText, searchFrom); next != std::string_view::npos)
            heap.replaceTop(next, marker);
        else
            heap.popTop();
    }
    return rules.write(text.substr(copied));
}

}  // namespace brisvane

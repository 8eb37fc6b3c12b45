#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

// The nesting of a part's elements at a point, for the writers that cut a part there. The part is read once, from
// its start, as far as each point asked for.
namespace brisvane {

class OpenElements {
public:
    struct Element {
        std::string_view name;     // "w:p"
        std::size_t begin;         // at its start tag's '<'
        std::size_t contentBegin;  // just after its start tag
    };

    explicit OpenElements(std::string_view part) : part_(part) {}

    // Reads on to `position`, which is not before the last one asked for. False when the markup up to there is not
    // well-formed, or the position lies inside markup rather than in text.
    [[nodiscard]] bool advanceTo(std::size_t position);
    // The elements open at the last position, outermost first.
    const std::vector<Element>& elements() const { return open_; }
    // Word's complex fields begun and not yet ended at the last position. They are marked by empty "w:fldChar"
    // elements in runs, not by nesting, and may span paragraphs.
    int openFields() const { return openFields_; }

private:
    std::string_view part_;
    std::size_t next_ = 0;  // where reading goes on
    bool understood_ = true;
    std::vector<Element> open_;
    int openFields_ = 0;
};

// Where the element that starts at `begin` ends, just after its end tag; nothing when it does not end.
std::optional<std::size_t> elementEnd(std::string_view part, std::size_t begin);

// The end of the properties that lead an element's content (the children "w:pPr", "w:rPr", "w:sdtPr" and the like,
// whose names end in "Pr"), each taken whole with whatever it holds.
std::size_t leadingPropertiesEnd(std::string_view part, const OpenElements::Element& element);

}  // namespace brisvane

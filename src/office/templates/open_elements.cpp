/*
 * Reads XML tag by tag without building a tree, to tell which elements and Word fields are open at
 * a position and where an element ends. All of it rests on readTag, which passes over comments,
 * CDATA and quoted values, so that a "<" or ">" in them is not taken for markup. OpenElements
 * keeps its place between calls, so positions must be asked for in ascending order.
 */
#include "office/templates/open_elements.h"

#include <algorithm>
#include <string>

namespace brisvane {
namespace {

enum class TagKind { Start, End, Empty, Other };

struct Tag {
    TagKind kind;
    std::string_view name;
    std::size_t end;  // just after '>'
};

constexpr std::string_view kBlanks = " \t\r\n";

// The tag that begins at the '<' at `at`: an element's start, end or empty tag, or a comment, a CDATA section, a
// declaration or a processing instruction. Nothing when it does not end.
std::optional<Tag> readTag(std::string_view part, std::size_t at) {
    const std::string_view rest = part.substr(at);
    const auto skipTo = [&](std::string_view closing) -> std::optional<Tag> {
        // Starts behind the first two characters, so that the ? of "<?" cannot also serve as the
        // start of "?>".
        const std::size_t found = part.find(closing, at + 2);
        if (found == std::string_view::npos) return std::nullopt;
        return Tag{TagKind::Other, {}, found + closing.size()};
    };
    if (rest.starts_with("<!--")) return skipTo("-->");
    if (rest.starts_with("<![CDATA[")) return skipTo("]]>");
    if (rest.starts_with("<?")) return skipTo("?>");
    // Must come after the tests for comments and CDATA, which begin with "<!" too but may hold a
    // ">".
    if (rest.starts_with("<!")) return skipTo(">");

    const bool closing = rest.starts_with("</");
    const std::size_t nameBegin = at + (closing ? 2 : 1);
    const std::size_t nameEnd = part.find_first_of(" \t\r\n/>", nameBegin);
    if (nameEnd == std::string_view::npos || nameEnd == nameBegin) return std::nullopt;
    // A quoted attribute value may hold a '>'.
    for (std::size_t i = nameEnd; i < part.size(); ++i) {
        const char c = part[i];
        if (c == '"' || c == '\'') {
            // Jumps to the closing quotation mark, so in <a b=">"/> the first > is passed over and
            // the tag is read as empty.
            i = part.find(c, i + 1);
            if (i == std::string_view::npos) return std::nullopt;
        } else if (c == '>') {
            const TagKind kind = closing ? TagKind::End : part[i - 1] == '/' ? TagKind::Empty : TagKind::Start;
            return Tag{kind, part.substr(nameBegin, nameEnd - nameBegin), i + 1};
        }
    }
    return std::nullopt;
}

// How a "w:fldChar" changes the number of open fields: one begins, or one ends.
int fieldChange(std::string_view tag) {
    for (const char quote : {'"', '\''}) {
        const std::string kind = std::string("w:fldCharType=") + quote;
        const std::size_t at = tag.find(kind);
        if (at == std::string_view::npos) continue;
        const std::string_view value = tag.substr(at + kind.size());
        if (value.starts_with(std::string("begin") + quote)) return 1;
        if (value.starts_with(std::string("end") + quote)) return -1;
    }
    // Other types, such as "separate", leave the number of open fields as it is.
    return 0;
}

}  // namespace

bool OpenElements::advanceTo(std::size_t position) {
    while (understood_) {
        const std::size_t at = part_.find('<', next_);
        // Every tag before the position has been applied. next_ stays where it is, so the next
        // call goes on from there.
        if (at == std::string_view::npos || at >= position) return true;
        const auto tag = readTag(part_, at);
        if (!tag) {
            understood_ = false;
            break;
        }
        if (tag->end > position) return false;  // inside the tag: read on from it next time
        // End tags are left out, so that a w:fldChar written as a start and end pair counts once.
        // The lower bound keeps an "end" without its "begin" from making the count negative.
        if (tag->name == "w:fldChar" && tag->kind != TagKind::End)
            openFields_ = std::max(0, openFields_ + fieldChange(part_.substr(at, tag->end - at)));
        if (tag->kind == TagKind::Start) {
            open_.push_back({tag->name, at, tag->end});
        } else if (tag->kind == TagKind::End) {
            // An end tag that does not match the innermost open element makes the nesting unknown,
            // and each later call then returns false at once.
            if (open_.empty() || open_.back().name != tag->name) {
                understood_ = false;
                break;
            }
            open_.pop_back();
        }
        next_ = tag->end;
    }
    return false;
}

std::optional<std::size_t> elementEnd(std::string_view part, std::size_t begin) {
    auto tag = readTag(part, begin);
    if (!tag || tag->kind == TagKind::End) return std::nullopt;
    // An empty tag, a comment or the like is complete in itself.
    if (tag->kind != TagKind::Start) return tag->end;
    for (int depth = 1; depth > 0;) {
        // Only depth is counted, names are not compared. In <a><b/></a> the depth stays 1 past
        // <b/> and falls to 0 at </a>, giving offset 11.
        const std::size_t at = part.find('<', tag->end);
        if (at == std::string_view::npos) return std::nullopt;
        tag = readTag(part, at);
        if (!tag) return std::nullopt;
        if (tag->kind == TagKind::Start) ++depth;
        if (tag->kind == TagKind::End) --depth;
    }
    return tag->end;
}

std::size_t leadingPropertiesEnd(std::string_view part, const OpenElements::Element& element) {
    std::size_t end = element.contentBegin;
    for (;;) {
        const std::size_t at = part.find_first_not_of(kBlanks, end);
        // Returns the end of the last properties element, or contentBegin if there is none; blanks
        // behind it are not included.
        if (at == std::string_view::npos || part[at] != '<') return end;
        const auto tag = readTag(part, at);
        // Names such as w:pPr, w:rPr and w:tblPr pass; the first other element, a comment or an
        // end tag stops the loop.
        if (!tag || (tag->kind != TagKind::Start && tag->kind != TagKind::Empty) || !tag->name.ends_with("Pr"))
            return end;
        const auto after = elementEnd(part, at);
        if (!after) return end;
        end = *after;
    }
}

}  // namespace brisvane

#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "markup/byte_source.h"
#include "markup/dom.h"
#include "markup/tree_text.h"

namespace brisvane::fuzz {

// A document in memory, delivered at most `step` bytes at a time, so that tokens are cut at every place.
class MemorySource final : public ByteSource {
public:
    MemorySource(std::string_view bytes, std::size_t step) : bytes_(bytes), step_(std::max<std::size_t>(step, 1)) {}

    std::ptrdiff_t read(std::span<char> buffer) override {
        const std::size_t count = std::min({buffer.size(), step_, bytes_.size() - next_});
        std::copy_n(bytes_.data() + next_, count, buffer.data());
        next_ += count;
        return static_cast<std::ptrdiff_t>(count);
    }

private:
    std::string_view bytes_;
    std::size_t step_;
    std::size_t next_ = 0;
};

// Reads every name and text of a tree, so that the sanitizers see each one, and answers a sum of their lengths that
// the caller can keep alive.
inline std::size_t walkTree(DomNode node, int depth = 0) {
    if (node.isEmpty() || depth > 200) return 0;
    std::size_t sum = node.name().size();
    for (int i = 0; i < node.nAttribute(); ++i) {
        const DomAttribute* const attribute = node.attribute(i);
        sum += tree_text::view(attribute->name).size() + tree_text::view(attribute->value).size();
    }
    for (int i = 0; i < node.nText(); ++i) sum += tree_text::view(node.getText(i)).size();
    for (int i = 0; i < node.nClear(); ++i) {
        const DomClear clear = node.getClear(i);
        if (clear.value) sum += tree_text::view(clear.value).size();
    }
    for (int i = 0; i < node.nChildNode(); ++i) sum += walkTree(node.getChildNode(i), depth + 1);
    return sum;
}

// The lookups of paths that the readers make, with a few paths taken from the tree itself.
inline std::size_t lookUpPaths(DomNode root) {
    std::size_t sum = 0;
    for (const std::u16string_view path :
         {u"", u"a", u"a/b", u"[0]/[1]", u"a[2]/b[-1]", u"a/b?", u"../a", u"[0]/[0]/[0]"}) {
        for (const bool zeroBased : {true, false}) {
            if (const char16_t* value = root.getValueByPath(path, zeroBased)) sum += tree_text::view(value).size();
        }
    }
    DomNode node = root.getChildNode(0);
    std::u16string path;
    for (int depth = 0; depth < 4 && !node.isEmpty(); ++depth) {
        path += node.name();
        if (const char16_t* value = root.getValueByPath(path, true)) sum += tree_text::view(value).size();
        path += u'/';
        node = node.getChildNode(node.nChildNode() - 1);
    }
    return sum;
}

// The whole document as one tree, or, given a path, as the record readers take it: the level found there, then its
// elements one tree at a time. Answers a sum over what was built, for keep().
inline std::size_t buildAndWalk(PullParser& parser, DomBuilder& builder, const char16_t* recordPath) {
    if (!recordPath) {
        const DomNode root = builder.parseAll(parser);
        return walkTree(root) + lookUpPaths(root);
    }
    std::size_t sum = 0;
    if (!parser.findPath(recordPath, '/', true, nullptr)) return sum;
    while (true) {
        const DomNode record = builder.parseNextElement(parser);
        if (record.isEmpty() || builder.results().error > 1) return sum;
        sum += walkTree(record) + lookUpPaths(record);
    }
}

}  // namespace brisvane::fuzz

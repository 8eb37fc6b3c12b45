#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <optional>
#include <string_view>
#include <vector>

#include "common/ascii.h"
#include "markup/pull_parser.h"
#include "markup/tree_text.h"

namespace brisvane {

// The blocks that one build's nodes and texts live in. A reset keeps the blocks for the next build.
class DomArena {
public:
    explicit DomArena(std::size_t blockSize) : blockSize_(blockSize) {}

    // Behind every piece lie this many bytes more that may be written until the next piece is taken: room for a copy
    // of a fixed size that runs past the end of what it copies.
    static constexpr std::size_t kSpareBytes = 32;

    // Eight-aligned bytes, valid until the next reset.
    void* allocate(std::size_t bytes) {
        bytes = (bytes + 7) & ~std::size_t{7};
        if (static_cast<std::size_t>(end_ - cursor_) < bytes) return allocateSlowly(bytes);
        void* const piece = cursor_;
        cursor_ += bytes;
        return piece;
    }
    void reset();
    std::size_t blockSize() const { return blockSize_; }
    // All that has been taken from the system; a reset does not lower it.
    std::size_t total() const { return total_; }
    // What the build since the last reset has taken, blocks that it reused included, has reached the limit.
    void setLimit(std::size_t bytes) {
        limit_ = bytes;
        full_ = used_ >= limit_;
    }
    bool full() const { return full_; }

private:
    void* allocateSlowly(std::size_t bytes);
    void* allocateOversized(std::size_t bytes);

    std::size_t blockSize_;
    std::vector<std::unique_ptr<std::byte[]>> blocks_;
    std::size_t current_ = 0;  // the block in use
    std::byte* cursor_ = nullptr;
    std::byte* end_ = nullptr;  // the spare bytes lie behind it
    std::vector<std::unique_ptr<std::byte[]>> oversized_;
    std::size_t total_ = 0;
    std::size_t used_ = 0;
    std::size_t limit_ = ~std::size_t{0};
    bool full_ = false;
};

struct DomClear {
    const char16_t* value = nullptr;  // a tree text
    const char16_t* opening = nullptr;
    const char16_t* closing = nullptr;
};

struct DomAttribute {
    const char16_t* name;  // tree texts
    const char16_t* value;
    std::size_t valueLength;  // as read, before trimming
};

struct DomNodeData {
    // What a leaf sets comes first; the rest, mostly zero, lies together.
    const char16_t* name = nullptr;  // a tree text; null for the root of a build
    std::size_t nameLength = 0;      // kept here too: a cell made of the name no longer holds it plainly
    DomNodeData* parent = nullptr;
    const char16_t** texts = nullptr;  // tree texts
    int textCount = 0;
    int childCount = 0;
    int clearCount = 0;
    int attributeCount = 0;
    DomNodeData** children = nullptr;
    DomClear* clears = nullptr;
    DomAttribute* attributes = nullptr;
    // Children, texts and clears in document order, index * 4 + 0, 1 or 2; only where that is not all children, then
    // all texts, then all clears. DomNode::contentInOrder answers it for every node.
    int* order = nullptr;
    bool isDeclaration = false;
    bool selfClosing = false;  // an empty-element tag, or an HTML void element
};

// A handle on a node of a tree, valid until the next build on its builder. The empty node answers nothing.
class DomNode {
public:
    DomNode() = default;
    explicit DomNode(DomNodeData* data) : data_(data) {}
    static DomNode emptyNode() { return {}; }

    bool isEmpty() const { return data_ == nullptr; }
    DomNodeData* data() const { return data_; }
    // A tree text; null for the empty node and the root of a build.
    const char16_t* getName() const { return data_ ? data_->name : nullptr; }
    std::u16string_view name() const {
        return data_ && data_->name ? std::u16string_view(data_->name, data_->nameLength) : std::u16string_view();
    }
    bool isDeclaration() const { return data_ && data_->isDeclaration; }
    bool selfClosing() const { return data_ && data_->selfClosing; }
    DomNode parent() const { return DomNode(data_ ? data_->parent : nullptr); }

    int nChildNode() const { return data_ ? data_->childCount : 0; }
    int nText() const { return data_ ? data_->textCount : 0; }
    int nClear() const { return data_ ? data_->clearCount : 0; }
    int nAttribute() const { return data_ ? data_->attributeCount : 0; }
    // The child, text or clear at `position` in document order, as index * 4 + 0, 1 or 2; `position` is below
    // nChildNode() + nText() + nClear().
    int contentInOrder(int position) const;

    DomNode getChildNode(int position) const;
    // The first child of that name from *position on, which then moves past it. `position` may be null.
    DomNode getChildNode(std::u16string_view name, int* position) const;
    // The child of that name after passing `occurrence` of them; a negative one gives the last.
    DomNode getChildNode(std::u16string_view name, int occurrence) const;
    // A tree text, or null.
    const char16_t* getAttribute(std::u16string_view name, int* position = nullptr) const;
    const DomAttribute* attribute(int index) const;
    const char16_t* getText(int index = 0) const;
    DomClear getClear(int index) const;

    // Steps separated by `separator`: a name, a name with an index [n], or an index alone.
    DomNode getChildNodeByPath(std::u16string_view path, bool zeroBased, char16_t separator = '/') const;
    // The text at a path: the first text of the node there, else an attribute of that name, a clear section, or the
    // empty text; "1" or "0" for a path that ends in '?'. Null when there is none.
    const char16_t* getValueByPath(std::u16string_view path, bool zeroBased, char16_t separator = '/') const;
    // The same for a path of one step, and of one name without index.
    const char16_t* getValueOfStep(std::u16string_view step, bool zeroBased) const;
    const char16_t* getValueOfName(std::u16string_view name) const;
    // The same where `child` is known to be the first child of that name, or the empty node when there is none.
    const char16_t* getValueOfChild(DomNode child, std::u16string_view name) const;

private:
    DomNodeData* select(std::u16string_view step, bool zeroBased) const;

    DomNodeData* data_ = nullptr;
};

// Builds trees from a parser's tokens: the rest of a document, or only its next element.
class DomBuilder {
public:
    static constexpr std::size_t kDefaultBlockSize = 0x100000;
    // Deeper nesting ends a build as the memory limit does.
    static constexpr std::size_t kMaxDepth = 100000;

    void setSkipBlankText(bool on) { skipBlankText_ = on; }
    void setTrimText(bool on) { trimText_ = on; }
    void setTrimAttributeValues(bool on) { trimAttributeValues_ = on; }
    void setSkipClears(bool on) { skipClears_ = on; }
    void setSkipDeclarations(bool on) { skipDeclarations_ = on; }
    void setBlockSize(std::size_t bytes);
    // Bytes of the arena that one build may take before it stops with error 18; 0 for none.
    void setMemoryLimit(std::size_t bytes) { memoryLimit_ = bytes != 0 ? bytes : kNoLimit; }

    // Each build empties the arena: nodes and texts of the one before become invalid. `results` may be null.
    DomNode parseAll(PullParser& parser, ParseResults* results = nullptr) { return build(parser, results, false); }
    DomNode parseNextElement(PullParser& parser, ParseResults* results = nullptr) {
        return build(parser, results, true);
    }
    const ParseResults& results() const { return *results_; }
    void release();

    // Whether the build may take another leaf at once.
    bool takesLeaves() const { return !arena_->full(); }
    // A leaf that the parser takes at once inside the innermost open element, while takesLeaves(): the node that a Leaf
    // token of that name and text, without attributes, would give. The name and the text lie where the 32 bytes from
    // their first units may be read, as in the parser's buffer.
    void addLeafAtOnce(std::u16string_view name, std::u16string_view text) { addChild(placeLeaf<true>(name, text)); }

private:
    // The kinds of content, as the order entries give them; kMixed once content has come after content of a later
    // kind, so that the node needs an order array.
    enum Kind : int { kChild = 0, kText = 1, kClear = 2, kMixed = 3 };

    struct Frame {
        DomNodeData* node;
        std::size_t children;
        std::size_t texts;
        std::size_t clears;
        std::size_t order;
        int kind;  // of the last content, or kMixed
    };

    DomNode build(PullParser& parser, ParseResults* results, bool nextElement);
    void prepareArena();
    // False when the build has ended.
    bool take(PullToken token, PullParser& parser, bool nextElement);
    bool closeElements(PullParser& parser, bool nextElement);
    bool closeElementsNamed(PullParser& parser, bool nextElement);
    // HTML lets some elements stay open: a start tag closes the nearest open element of its kind when only such
    // elements stand above it. False when that has ended the build; the start tag then comes again to the next.
    bool closeLeftOpen(PullParser& parser, bool nextElement);
    // The parser is told the name of the innermost open element.
    void expectTopEnd(PullParser& parser) const;
    void closeAll();
    DomNodeData* newNode(PullParser& parser, bool declaration);
    void copyAttributes(DomNodeData& node, PullParser& parser);
    void open(PullParser& parser, bool declaration);
    void addText(std::u16string_view text);
    void addLeaf(PullParser& parser);
    // A whole element of one text inside another: it needs no frame of its own. It takes one piece of the arena: the
    // node, its name, its text pointer and its text. `kPadded`: name and text may be read as tree_text::storePadded
    // reads them; the spare bytes behind the piece take what the copies write past it, and the name's copy is
    // written over by what follows it.
    template <bool kPadded>
    DomNodeData* placeLeaf(std::u16string_view name, std::u16string_view text) {
        const auto store = kPadded ? tree_text::storePadded : tree_text::store;
        const bool kept = keeps(text);
        const std::size_t nameBytes = (tree_text::bytesFor(name.size()) + 7) & ~std::size_t{7};
        constexpr std::size_t kTextPointer = sizeof(void*);
        auto* const piece = static_cast<std::byte*>(arena_->allocate(
            sizeof(DomNodeData) + nameBytes + (kept ? kTextPointer + tree_text::bytesFor(text.size()) : 0)));
        std::byte* const content = piece + sizeof(DomNodeData) + nameBytes;
        auto* const texts = reinterpret_cast<const char16_t**>(content);
        auto* const node = new (piece) DomNodeData{.name = store(piece + sizeof(DomNodeData), name),
                                                   .nameLength = name.size(),
                                                   .parent = frames_.back().node,
                                                   .texts = kept ? texts : nullptr,
                                                   .textCount = kept ? 1 : 0};
        if (kept) texts[0] = store(content + kTextPointer, text);
        return node;
    }
    void addChild(DomNodeData* node) {
        noteContent(kChild, children_.size() - frames_.back().children);
        children_.push_back(node);
    }
    // The leaves that follow, while the parser can take them at once.
    void addLeaves(PullParser& parser) {
        if (leafRuns_ && frames_.size() <= checkedDepth_) parser.takeLeaves(*this);
    }
    // Content of that kind comes next, with that index among its kind.
    void noteContent(Kind kind, std::size_t index) {
        Frame& frame = frames_.back();
        if (kind == frame.kind) return;
        if (kind > frame.kind) {
            frame.kind = kind;
        } else {
            noteMixedContent(frame, kind, index);
        }
    }
    void noteMixedContent(Frame& frame, Kind kind, std::size_t index);
    // Whether the tree keeps a text, and what of it. One scan from the front tells a blank text and where a trimmed
    // one begins. A blank text that is a value, such as JSON's "", stays: it is empty, not missing.
    bool keeps(std::u16string_view& text) const {
        // Mostly no blank stands at either end.
        if (!text.empty() && text.front() > ' ' && text.back() > ' ') [[likely]]
            return true;
        const std::u16string_view fromFirst = trimmedLeft(text);
        if (skipsBlankText_ && fromFirst.empty()) return false;
        if (trimText_) text = trimmedRight(fromFirst);
        return true;
    }
    void finishTop() {
        const Frame& frame = frames_.back();
        if (texts_.size() == frame.texts + 1 && children_.size() == frame.children && clears_.size() == frame.clears) {
            // The most common element by far, a leaf of one text.
            DomNodeData& node = *frame.node;
            node.textCount = 1;
            node.texts = static_cast<const char16_t**>(arena_->allocate(sizeof(void*)));
            node.texts[0] = texts_.back();
            texts_.pop_back();
            frames_.pop_back();
            return;
        }
        finishTopSlowly();
    }
    void finishTopSlowly();
    void setError(int error) {
        if (results_->error == 0) results_->error = error;
    }
    const char16_t* copyText(std::u16string_view text) {
        return tree_text::store(arena_->allocate(tree_text::bytesFor(text.size())), text);
    }

    bool skipBlankText_ = true;
    bool trimText_ = true;
    bool trimAttributeValues_ = true;
    bool skipClears_ = true;
    bool skipDeclarations_ = true;
    std::size_t blockSize_ = kDefaultBlockSize;
    static constexpr std::size_t kNoLimit = ~std::size_t{0};
    std::size_t memoryLimit_ = kNoLimit;
    bool html_ = false;           // of the parser of the current build
    bool skipsBlankText_ = true;  // likewise
    bool leafRuns_ = false;       // likewise: it offers runs of leaves, and no element stays open
    // Above this many open elements a start tag takes the slow path: at the depth limit, or in HTML at every depth.
    std::size_t checkedDepth_ = kMaxDepth;

    ParseResults ownResults_;
    ParseResults* results_ = &ownResults_;
    std::optional<DomArena> arena_;
    std::vector<Frame> frames_;
    std::vector<DomNodeData*> children_;
    std::vector<const char16_t*> texts_;
    std::vector<DomClear> clears_;
    std::vector<int> order_;
};

}  // namespace brisvane

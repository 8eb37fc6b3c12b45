/*
 * Builds a tree of nodes from a pull parser's tokens and answers lookups in it by index, name or
 * path. The builder keeps one frame for each open element, and each frame records where that
 * element's content begins on stacks that all elements share. Closing an element moves its slice
 * of those stacks into the arena and pops the frame, so elements have to close innermost first.
 * The root's slice is left on the stacks, so a tree lasts only until the next build, a release or
 * a change of block size. Lookups only read the finished tree and hand out pointers into it.
 */
#include "markup/dom.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include "common/ascii.h"
#include "markup/names.h"

namespace brisvane {
namespace {

constexpr std::size_t kAlignment = 8;

// Rounds up to a multiple of 8: 13 becomes 20 and then 16, while 16 stays 16. The mask works only
// because kAlignment is a power of two.
constexpr std::size_t aligned(std::size_t bytes) { return (bytes + kAlignment - 1) & ~(kAlignment - 1); }

// Stops at the first character that is not a digit, so "2]" gives 2, and text without digits gives
// 0.
int leadingInteger(std::u16string_view text) {
    std::size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) ++i;
    int value = 0;
    for (; i < text.size() && isDigit(text[i]); ++i) {
        // The product is formed in 64 bits and capped at 2^28 after each digit, so a long run of
        // digits can neither overflow the int nor make the negation below do so.
        value = static_cast<int>(std::min<std::int64_t>(std::int64_t{value} * 10 + (text[i] - '0'), 1 << 28));
    }
    return negative ? -value : value;
}

// The mark asks whether a step exists, which matters to getValueOfStep(); a lookup that answers a
// node has no use for it.
std::u16string_view withoutQuestionMark(std::u16string_view step) {
    if (step.ends_with(u'?')) step.remove_suffix(1);
    return step;
}

}  // namespace

void* DomArena::allocateSlowly(std::size_t bytes) {
    // A piece too large for any block gets memory of its own, and the current block stays open for
    // the small pieces that follow.
    if (bytes > blockSize_ - kSpareBytes) return allocateOversized(bytes);
    {
        // A null cursor means that no block has been entered yet, so current_ already names the
        // right one. Otherwise the rest of the current block is given up.
        if (cursor_) ++current_;
        // Blocks kept from earlier builds are used again before a new one is made.
        if (current_ == blocks_.size()) {
            blocks_.push_back(std::make_unique_for_overwrite<std::byte[]>(blockSize_));
            total_ += blockSize_;
        }
        cursor_ = blocks_[current_].get();
        // end_ lies kSpareBytes before the true end, so even the last piece of a block has that
        // many allocated bytes after it. Oversized pieces get the same margin.
        end_ = cursor_ + blockSize_ - kSpareBytes;
        used_ += blockSize_;
        // Reaching the limit only raises a flag: this piece is still handed out, and
        // DomBuilder::take() stops the build at its next token. Usage can therefore pass the
        // limit.
        full_ = used_ >= limit_;
    }
    void* const piece = cursor_;
    cursor_ += bytes;
    return piece;
}

void* DomArena::allocateOversized(std::size_t bytes) {
    oversized_.push_back(std::make_unique_for_overwrite<std::byte[]>(bytes + kSpareBytes));
    total_ += bytes;
    used_ += bytes;
    full_ = used_ >= limit_;
    return oversized_.back().get();
}

// Keeps the ordinary blocks for the next build but frees the oversized ones, so pointers from the
// last build must not be used afterwards.
void DomArena::reset() {
    current_ = 0;
    cursor_ = end_ = nullptr;
    oversized_.clear();
    used_ = 0;
    full_ = false;
    // The next build begins in the first block, at once.
    if (!blocks_.empty()) {
        cursor_ = blocks_[0].get();
        end_ = cursor_ + blockSize_ - kSpareBytes;
        // The first block counts as used from the start, since allocateSlowly() adds a block's
        // size only when it enters one.
        used_ = blockSize_;
        full_ = used_ >= limit_;
    }
}

// The answer packs an index and a kind as index * 4 + kind, with 0 for a child, 1 for a text and 2
// for a clear. Without an order array the content is children, then texts, then clears: with two
// children and one text, position 1 gives 4 and position 2 gives 1. The node must not be empty,
// and the position is not checked here.
int DomNode::contentInOrder(int position) const {
    if (data_->order) return data_->order[position];
    if (position < data_->childCount) return position * 4;
    position -= data_->childCount;
    if (position < data_->textCount) return position * 4 + 1;
    return (position - data_->textCount) * 4 + 2;
}

DomNode DomNode::getChildNode(int position) const {
    if (position < 0 || position >= nChildNode()) return {};
    return DomNode(data_->children[position]);
}

// `position` is where the search starts and, on a match, becomes the index after it, so repeated
// calls walk through the children of one name. It stays unchanged when nothing matches; null means
// a search from the first child.
DomNode DomNode::getChildNode(std::u16string_view name, int* position) const {
    if (!data_) return {};
    DomNodeData* const* const children = data_->children;
    for (int i = position ? std::max(*position, 0) : 0; i < data_->childCount; ++i) {
        const DomNodeData* const child = children[i];
        // Comparing lengths first spares most children the slower comparison without case.
        if (child->nameLength != name.size() || !equalsWithoutCase(DomNode(children[i]).name(), name)) continue;
        if (position) *position = i + 1;
        return DomNode(children[i]);
    }
    return {};
}

// Occurrence 0 is the first child of that name, 1 the second; a negative number asks for the last.
// Among children a, b, a, occurrence 1 gives the third child, and occurrence 2 gives an empty
// node.
DomNode DomNode::getChildNode(std::u16string_view name, int occurrence) const {
    DomNodeData* last = nullptr;
    for (int i = 0; i < nChildNode(); ++i) {
        if (!equalsWithoutCase(DomNode(data_->children[i]).name(), name)) continue;
        if (occurrence == 0) return DomNode(data_->children[i]);
        if (occurrence > 0) --occurrence;
        last = data_->children[i];
    }
    return DomNode(occurrence < 0 ? last : nullptr);
}

// Resumes through `position` in the same way as the search for children by name.
const char16_t* DomNode::getAttribute(std::u16string_view name, int* position) const {
    for (int i = position ? std::max(*position, 0) : 0; i < nAttribute(); ++i) {
        if (equalsWithoutCase(tree_text::view(data_->attributes[i].name), name)) {
            if (position) *position = i + 1;
            return data_->attributes[i].value;
        }
    }
    return nullptr;
}

const DomAttribute* DomNode::attribute(int index) const {
    return index >= 0 && index < nAttribute() ? &data_->attributes[index] : nullptr;
}

const char16_t* DomNode::getText(int index) const {
    return index >= 0 && index < nText() ? data_->texts[index] : nullptr;
}

DomClear DomNode::getClear(int index) const {
    return index >= 0 && index < nClear() ? data_->clears[index] : DomClear{};
}

// With one-based numbers "item[2]" becomes occurrence 1 of item, and "[2]" becomes the child at
// index 1 whatever its name. "item[0]" becomes -1, which picks the last item, whereas "[0]" finds
// nothing, because a plain index must not be negative.
DomNodeData* DomNode::select(std::u16string_view step, bool zeroBased) const {
    const std::size_t bracket = step.find(u'[');
    if (bracket == std::u16string_view::npos) return getChildNode(step, nullptr).data_;
    const int number = leadingInteger(step.substr(bracket + 1));
    const int index = zeroBased ? number : number - 1;
    if (bracket == 0) return getChildNode(index).data_;
    return getChildNode(step.substr(0, bracket), index).data_;
}

DomNode DomNode::getChildNodeByPath(std::u16string_view path, bool zeroBased, char16_t separator) const {
    if (path.empty() || !data_) return *this;
    // A leading separator is dropped, so "/a/b" means the same as "a/b": the path starts at this
    // node, not at the root of the tree.
    if (path.front() == separator) path.remove_prefix(1);
    DomNode node = *this;
    for (;;) {
        const std::size_t end = path.find(separator);
        std::u16string_view step = path.substr(0, end);
        if (end == std::u16string_view::npos) step = withoutQuestionMark(step);
        node = DomNode(node.select(step, zeroBased));
        // A step that finds nothing ends the walk with an empty node; the steps after it are not
        // tried.
        if (node.isEmpty() || end == std::u16string_view::npos) return node;
        path.remove_prefix(end + 1);
    }
}

const char16_t* DomNode::getValueByPath(std::u16string_view path, bool zeroBased, char16_t separator) const {
    if (!data_) return nullptr;
    if (path.empty()) return getText(0);
    if (path.front() == separator) path.remove_prefix(1);
    DomNode parent = *this;
    // The last step is split off because it may name an attribute as well as a child, while the
    // steps before it can only be elements. For "a/b/c" the parent is found by "a/b", and "c" is
    // looked up in it.
    const std::size_t lastSeparator = path.rfind(separator);
    if (lastSeparator != std::u16string_view::npos) {
        parent = getChildNodeByPath(path.substr(0, lastSeparator), zeroBased, separator);
        if (parent.isEmpty()) return nullptr;
        path.remove_prefix(lastSeparator + 1);
    }
    return parent.getValueOfStep(path, zeroBased);
}

const char16_t* DomNode::getValueOfStep(std::u16string_view step, bool zeroBased) const {
    if (!data_) return nullptr;
    if (step.ends_with(u'?')) {
        step.remove_suffix(1);
        // Only a child counts as existing here; an attribute of that name still gives zero.
        return select(step, zeroBased) ? tree_text::one() : tree_text::zero();
    }
    return getValueOfChild(DomNode(select(step, zeroBased)), step);
}

const char16_t* DomNode::getValueOfName(std::u16string_view name) const {
    return data_ ? getValueOfChild(getChildNode(name, nullptr), name) : nullptr;
}

// The order of preference is the child's first text, this node's attribute of the same name, then
// the child's first clear section. Without the child only the attribute is left. A child that has
// none of these gives null when written as <a/>, but an empty text when written as <a></a>.
const char16_t* DomNode::getValueOfChild(DomNode child, std::u16string_view step) const {
    if (child.isEmpty()) return getAttribute(step);
    if (const char16_t* text = child.getText(0)) return text;
    if (const char16_t* attribute = getAttribute(step)) return attribute;
    if (child.nClear() > 0 && child.getClear(0).value) return child.getClear(0).value;
    return child.selfClosing() ? nullptr : tree_text::empty();
}

void DomBuilder::setBlockSize(std::size_t bytes) {
    // Sizes are rounded up to a multiple of 8 and are at least 4096: 100 gives 4096, and 5001
    // gives 5008.
    bytes = std::max<std::size_t>(aligned(bytes), 4096);
    // Blocks of different sizes cannot share an arena, so a new size drops it, along with the last
    // tree; the next build makes another.
    if (arena_ && arena_->blockSize() != bytes) arena_.reset();
    blockSize_ = bytes;
}

void DomBuilder::release() {
    arena_.reset();
    frames_ = {};
    children_ = {};
    texts_ = {};
    clears_ = {};
    order_ = {};
}

void DomBuilder::prepareArena() {
    if (arena_) {
        arena_->reset();
    } else {
        arena_.emplace(blockSize_);
        children_.reserve(50);
        texts_.reserve(10);
        order_.reserve(100);
    }
    // Set for each build, as the arena outlives a change of memoryLimit_.
    arena_->setLimit(memoryLimit_);
    frames_.clear();
    children_.clear();
    texts_.clear();
    clears_.clear();
    order_.clear();
}

// Closes the innermost element. Its content is whatever lies on the stacks above the starts in its
// frame, as the elements inside it have already taken theirs away.
void DomBuilder::finishTopSlowly() {
    const Frame frame = frames_.back();
    frames_.pop_back();
    DomNodeData& node = *frame.node;
    const std::size_t children = children_.size() - frame.children;
    const std::size_t texts = texts_.size() - frame.texts;
    const std::size_t clears = clears_.size() - frame.clears;
    // Only a mixed frame has order entries. For others node.order stays null, and contentInOrder()
    // derives the order from the counts.
    const std::size_t order = frame.kind == kMixed ? order_.size() - frame.order : 0;
    node.childCount = static_cast<int>(children);
    node.textCount = static_cast<int>(texts);
    node.clearCount = static_cast<int>(clears);
    if (children + texts + clears == 0) return;
    if (frames_.empty()) {
        // The root of the build: its content stays where the stacks hold it, for as long as the tree lives, as the
        // next build empties them.
        const auto at = []<class T>(std::vector<T>& stack, std::size_t from, std::size_t count) -> T* {
            return count == 0 ? nullptr : stack.data() + from;
        };
        node.children = at(children_, frame.children, children);
        node.texts = at(texts_, frame.texts, texts);
        node.clears = at(clears_, frame.clears, clears);
        node.order = at(order_, frame.order, order);
        return;
    }
    // One piece of the arena for all four arrays, pointers first.
    const std::size_t pointers = sizeof(void*) * (children + texts);
    // The ints go last, as an odd number of them could leave an array of pointers after them
    // misaligned.
    auto* piece = static_cast<std::byte*>(arena_->allocate(pointers + sizeof(DomClear) * clears + sizeof(int) * order));
    // Copies one slice to the arena and cuts it off its stack: with `from` 3 and a stack of 5,
    // entries 3 and 4 move and 3 entries remain for the outer elements.
    const auto take = [&piece]<class T>(std::vector<T>& stack, std::size_t from, std::size_t count) -> T* {
        if (count == 0) return nullptr;
        T* const array = reinterpret_cast<T*>(piece);
        // Mostly a single text: not worth a call of memcpy.
        if (count == 1) {
            array[0] = stack[from];
            stack.pop_back();
        } else {
            std::copy_n(stack.data() + from, count, array);
            stack.resize(from);
        }
        piece += count * sizeof(T);  // NOLINT(bugprone-sizeof-expression): some of the arrays hold pointers
        return array;
    };
    node.children = take(children_, frame.children, children);
    node.texts = take(texts_, frame.texts, texts);
    node.clears = take(clears_, frame.clears, clears);
    node.order = take(order_, frame.order, order);
}

// Must run before the node's own frame is pushed, since the frame on top supplies the parent.
DomNodeData* DomBuilder::newNode(PullParser& parser, bool declaration) {
    // The node and its name in one piece; the name lies as it would in a piece of its own.
    static_assert(sizeof(DomNodeData) % 8 == 0);
    const std::u16string_view name = parser.name();
    auto* const piece =
        static_cast<std::byte*>(arena_->allocate(sizeof(DomNodeData) + tree_text::bytesFor(name.size())));
    auto* const node = new (piece) DomNodeData{.name = tree_text::store(piece + sizeof(DomNodeData), name),
                                               .nameLength = name.size(),
                                               .parent = frames_.back().node,
                                               .attributeCount = parser.attributeCount(),
                                               .isDeclaration = declaration,
                                               .selfClosing = !declaration && parser.pendingSelfClose()};
    if (node->attributeCount > 0) copyAttributes(*node, parser);
    return node;
}

// The callers check that there is at least one attribute and set attributeCount themselves.
void DomBuilder::copyAttributes(DomNodeData& node, PullParser& parser) {
    node.attributes = static_cast<DomAttribute*>(arena_->allocate(sizeof(DomAttribute) * parser.attributeCount()));
    for (int i = 0; i < parser.attributeCount(); ++i) {
        const std::u16string_view value = parser.getAttributeValue(i);
        node.attributes[i] = {copyText(parser.attributeName(i)),
                              copyText(trimAttributeValues_ ? trimmed(value) : value), value.size()};
    }
}

void DomBuilder::open(PullParser& parser, bool declaration) {
    DomNodeData* const node = newNode(parser, declaration);
    const Frame& parent = frames_.back();
    // The index is the place that the node is about to take in its parent, so this comes before
    // the push.
    noteContent(kChild, children_.size() - parent.children);
    children_.push_back(node);
    // The new frame starts after the node's own pointer, which thus stays in the parent's slice.
    // `parent` must not be used past this push, as the frames may move.
    frames_.push_back({node, children_.size(), texts_.size(), clears_.size(), order_.size(), kChild});
    if (declaration) {
        // A declaration has no end tag, so it is closed at once.
        finishTop();
    } else {
        // The name passed is the node's own copy, which lets take() recognise the end tag by
        // comparing pointers when the parser hands the same text back.
        parser.expectEndTag(DomNode(node).name());
    }
}

// Needed whenever frames were popped: the parser would otherwise still expect the end of an
// element already closed.
void DomBuilder::expectTopEnd(PullParser& parser) const {
    parser.expectEndTag(frames_.empty() ? std::u16string_view() : DomNode(frames_.back().node).name());
}

DomNode DomBuilder::build(PullParser& parser, ParseResults* results, bool nextElement) {
    html_ = parser.htmlMode();
    skipsBlankText_ = skipBlankText_ && !parser.textsAreValues();
    // In HTML every start tag inside an element must be checked for elements left open, so the
    // check in take() begins at depth 1; elsewhere only the depth limit counts.
    checkedDepth_ = html_ ? 1 : kMaxDepth;
    leafRuns_ = parser.offersLeafRuns() && !html_;
    results_ = results ? results : &ownResults_;
    *results_ = {};
    prepareArena();
    // An unnamed root gathers everything at the top level, so that several elements, or texts
    // between them, have a parent.
    auto* const root = new (arena_->allocate(sizeof(DomNodeData))) DomNodeData;
    frames_.push_back({root, 0, 0, 0, 0, kChild});
    parser.allowLeaves(true);
    parser.expectEndTag({});
    if (!nextElement) addLeaves(parser);
    while (take(parser.nextToken(), parser, nextElement)) {
    }
    parser.allowLeaves(false);
    parser.expectEndTag({});  // the arena's texts are not to be read after the build
    // An error from the parser replaces one that the builder has noted.
    if (parser.error() != 0) results_->error = parser.error();
    results_->line = parser.line();
    results_->column = parser.column();
    if (root->childCount == 0) {
        setError(static_cast<int>(PullParserError::NoTagFound));
        return {};
    }
    // A sole top-level element is answered itself. With a declaration kept before it, the root has
    // two children and is answered instead.
    const bool onlyChild = root->childCount == 1 && root->textCount == 0 && root->clearCount == 0;
    return DomNode(onlyChild ? root->children[0] : root);
}

bool DomBuilder::take(PullToken token, PullParser& parser, bool nextElement) {
    // One test on the common path for the memory limit, the depth limit and HTML's elements left open.
    if (arena_->full() ||
        ((token == PullToken::StartTag || token == PullToken::Leaf) && frames_.size() > checkedDepth_)) [[unlikely]] {
        // Both limits are reported as MemoryLimit. Closing what is open leaves the part built so
        // far as a complete tree.
        if (arena_->full() || frames_.size() > kMaxDepth) {
            results_->error = static_cast<int>(PullParserError::MemoryLimit);
            closeAll();
            return false;
        }
        // Only HTML gets here: elsewhere checkedDepth_ equals kMaxDepth, so the test above has
        // already ended the build.
        if (!closeLeftOpen(parser, nextElement)) return false;
    }
    switch (token) {
        case PullToken::StartTag:
            open(parser, false);
            addLeaves(parser);
            return true;
        case PullToken::EndTag:
            // Mostly the end of the innermost element, inside another.
            if (frames_.size() > 2 && (parser.name().data() == frames_.back().node->name ||
                                       equalsWithoutCase(DomNode(frames_.back().node).name(), parser.name()))) {
                // With more than two frames, another element stays open around this one, so the
                // end tag cannot end the build and closeElements() is not needed.
                finishTop();
                expectTopEnd(parser);
                return true;
            }
            return closeElements(parser, nextElement);
        case PullToken::Leaf:
            if (frames_.size() > 1 || !nextElement) {
                addLeaf(parser);
                addLeaves(parser);
                return true;
            }
            // The element that a build of the next element is for: as three tokens, which end the build.
            open(parser, false);
            addText(parser.text());
            // The leaf's own name serves as its end tag: it matches, the root is finished too, and
            // the answer is false.
            return closeElements(parser, nextElement);
        case PullToken::Text:
            addText(parser.text());
            return true;
        case PullToken::ClearSection: {
            if (skipClears_) return true;
            const ClearSection& clear = parser.clearSection();
            noteContent(kClear, clears_.size() - frames_.back().clears);
            clears_.push_back({copyText(clear.value), clear.opening, clear.closing});
            return true;
        }
        case PullToken::Declaration:
            if (!skipDeclarations_) open(parser, true);
            return true;
        case PullToken::EndOfData:
            // The root's frame is expected here; any frame above it is an element without its end
            // tag.
            if (frames_.size() > 1) setError(static_cast<int>(PullParserError::UnmatchedEndTag));
            closeAll();
            return false;
        case PullToken::Error:
            closeAll();
            return false;
        default:
            return true;
    }
}

void DomBuilder::addText(std::u16string_view text) {
    if (!keeps(text)) return;
    // Noted before the push, so that the index is the one the text is about to get and the counts
    // do not yet include it.
    noteContent(kText, texts_.size() - frames_.back().texts);
    texts_.push_back(copyText(text));
}

void DomBuilder::addLeaf(PullParser& parser) {
    DomNodeData* const node = placeLeaf<false>(parser.name(), parser.text());
    node->attributeCount = parser.attributeCount();
    if (node->attributeCount > 0) copyAttributes(*node, parser);
    addChild(node);
}

// The content so far was all children, then all texts, then all clears: its entries are written now, and each
// further one as it comes.
void DomBuilder::noteMixedContent(Frame& frame, Kind kind, std::size_t index) {
    // Runs in full once for a frame, at the first item that breaks the fixed order. After one
    // child and one text, a second child writes 0 and 1 for the earlier two and then 4 for itself.
    if (frame.kind != kMixed) {
        const std::size_t counts[] = {children_.size() - frame.children, texts_.size() - frame.texts,
                                      clears_.size() - frame.clears};
        for (int earlier = kChild; earlier <= kClear; ++earlier) {
            for (std::size_t i = 0; i < counts[earlier]; ++i) order_.push_back(static_cast<int>(i) * 4 + earlier);
        }
        frame.kind = kMixed;
    }
    order_.push_back(static_cast<int>(index) * 4 + kind);
}

// An end tag closes the open elements up to the one of its name. One that matches none ends the build.
bool DomBuilder::closeElements(PullParser& parser, bool nextElement) {
    const bool goesOn = closeElementsNamed(parser, nextElement);
    expectTopEnd(parser);
    return goesOn;
}

bool DomBuilder::closeElementsNamed(PullParser& parser, bool nextElement) {
    const std::u16string_view name = parser.name();
    if (frames_.size() == 1) {
        if (nextElement) {
            // For a caller that reads one element at a time this is the normal sign that the
            // surrounding element has no more children.
            results_->error = static_cast<int>(PullParserError::NoTagFound);
        } else {
            setError(static_cast<int>(PullParserError::UnmatchedEndTag));
        }
        finishTop();
        return false;
    }
    bool matched = false;
    // With a, b and c open, the end of b closes c, then b, and leaves a open. If no name matches,
    // all elements are closed down to the root.
    while (frames_.size() > 1 && !matched) {
        const std::u16string_view open = DomNode(frames_.back().node).name();
        matched = equalsWithoutCase(open, name);
        finishTop();
        // `open` can still be read after finishTop(), because the name lies in the arena and not
        // in the frame. In HTML, elements that may be left open are closed without an error.
        if (!matched && !(html_ && leftOpenKind(open) != LeftOpen::None)) {
            setError(static_cast<int>(PullParserError::UnmatchedEndTag));
        }
    }
    // A build of a whole document goes on after a top-level element has closed, as more content
    // may follow it.
    if (frames_.size() > 1 || (matched && !nextElement)) return true;
    // An end tag that closed the element of the build without being its own belongs to an element around it: the
    // next build sees it, and finds that the elements of this level have ended.
    if (nextElement && !matched) parser.repeatToken();
    finishTop();
    return false;
}

// Looks outward from the innermost element for one of the same kind as the new start tag, passing
// only elements that may be left open. Any other element, or the root, stops the search and
// nothing is closed. With the root, a list and an item open, a new item lowers depth from 3 to 2,
// so the old item closes and the new one lands in the list.
bool DomBuilder::closeLeftOpen(PullParser& parser, bool nextElement) {
    const LeftOpen kind = leftOpenKind(parser.name());
    if (kind == LeftOpen::None) return true;
    std::size_t depth = frames_.size();
    for (;;) {
        if (depth == 1) return true;
        const LeftOpen open = leftOpenKind(DomNode(frames_[depth - 1].node).name());
        if (open == LeftOpen::None) return true;
        --depth;
        if (open == kind) break;
    }
    while (frames_.size() > depth) finishTop();
    expectTopEnd(parser);
    if (frames_.size() > 1 || !nextElement) return true;
    // The start tag has closed the very element this build was for, so it begins the next one: the
    // token is given back for the next build.
    parser.repeatToken();
    finishTop();
    return false;
}

// Works from the innermost frame to the root, so that each element's slice is on top of the stacks
// when its turn comes.
void DomBuilder::closeAll() {
    while (!frames_.empty()) finishTop();
}

}  // namespace brisvane

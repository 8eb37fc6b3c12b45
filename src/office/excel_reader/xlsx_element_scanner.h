#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "markup/byte_source.h"

namespace brisvane {

// Reads the child elements of one element of an XLSX part, one after the other, straight from the part's UTF-8
// bytes. Each comes as a small tree whose names, attribute values and contents are views into the read buffer, valid
// until the next call of next(). The nodes are kept from one element to the next, so a sheet's rows take no memory
// once the widest has been seen.
//
// Names lose their namespace prefix. Texts and attribute values are decoded only when asked for: entities, character
// references, CDATA sections and line ends as XML has them. An element that the data cuts short, or an end tag that
// closes another element, is damage.
class XlsxElementScanner {
public:
    struct Attribute {
        std::string_view name;
        std::string_view value;  // as written
    };
    struct Node {
        std::string_view name;
        std::string_view qualifiedName;  // with its prefix, as written
        int firstAttribute = 0;
        int attributeCount = 0;
        int firstChild = -1;
        int nextSibling = -1;
        const char* outerBegin = nullptr;  // its '<'
        const char* contentBegin = nullptr;
        const char* contentEnd = nullptr;  // the '<' of its end tag; equal to contentBegin when it closes itself
        const char* outerEnd = nullptr;
        bool plain = true;  // its content is a text alone, without entities or line ends to decode
    };
    enum class Step { Element, End, Damage };
    // What an element's own text is made of: pieces of text, and sections (CDATA, comments) between them.
    struct TextShape {
        int texts = 0;
        int sections = 0;
    };

    explicit XlsxElementScanner(ByteSource& source) : source_(source) {}

    // Before a part; keeps the buffer.
    void reset();
    void release();
    // The bytes read at once; the buffer grows beyond it for an element that does not fit.
    void setBufferSize(std::size_t bytes) { bufferSize_ = std::max<std::size_t>(bytes, kMinBufferSize); }
    // How many children of an element next() keeps; those after them are parsed, to be sure of the data, and left
    // out, so that the nodes of one element follow what its reader can use.
    void setMostChildren(std::size_t count) { mostChildren_ = count; }
    // The most UTF-16 units of an element's own text; one more is damage, found as soon as it is read.
    void setMostTextUnits(std::size_t count) { mostTextUnits_ = count; }
    // Whether the damage is a text longer than the most.
    bool textTooLong() const { return textTooLong_; }

    // Reads on to just inside the element at the path of names from the document's root, such as "worksheet" then
    // "sheetData", in any letter case. False when there is none, or the data is damaged before it.
    bool enter(std::initializer_list<std::string_view> path);
    // The next child element of the one entered, as node 0 and its descendants; with `only`, the next of that name in
    // any letter case, the others passed over as they are read.
    Step next(std::string_view only = {});

    const Node& node(int index) const { return nodes_[static_cast<std::size_t>(index)]; }
    const Node& element() const { return nodes_.front(); }
    const Attribute& attribute(int index) const { return attributes_[static_cast<std::size_t>(index)]; }

    // The first attribute of that name, as written; a null view when there is none.
    std::string_view attributeValue(const Node& node, std::string_view name) const;
    // The first child of that name, ignoring the case of ASCII letters if asked; -1 when there is none.
    int childNamed(const Node& node, std::string_view name, bool anyCase) const;
    // The element's own texts and CDATA sections, decoded and joined in document order; texts of its children are
    // left out.
    void appendText(const Node& node, std::string& out, TextShape* shape = nullptr) const;
    // The content itself when it holds a text alone that needs no decoding; a null view otherwise.
    static std::string_view plainContent(const Node& node) {
        return node.plain && node.contentEnd != node.contentBegin
                   ? std::string_view(node.contentBegin, static_cast<std::size_t>(node.contentEnd - node.contentBegin))
                   : std::string_view();
    }
    // Decodes entities, character references and line ends. One that is not known stays as it is written.
    static void appendDecoded(std::string_view raw, std::string& out);
    // The UTF-16 units of the text that appendDecoded gives.
    static std::size_t decodedUnits(std::string_view raw);
    // Whether the data was damaged, or could not be read.
    bool damaged() const { return failed_; }

private:
    static constexpr std::size_t kMinBufferSize = 4096;
    static constexpr std::size_t kMaxDepth = 100000;
    enum class Parse { Done, NeedMore, Damage };

    // Where a name that starts at p ends; `name` gets it without its prefix, `qualified` with it. Reads are kept NUL
    // terminated, so the scan needs no bounds of its own.
    static const char* scanName(const char* p, std::string_view& name, std::string_view& qualified);
    // Moves the bytes from `keep` on to the front and reads more behind them; false when nothing more came.
    bool fill(const char* keep);
    Parse parseStartTag(const char* p, Node& node, bool& selfClosing, const char*& after);
    Parse parseElement(const char* p, const char*& after);
    // Reads past the element whose start tag is at pos_, keeping nothing of it but the names of the elements open
    // in it, so that however large it is, the buffer needs to hold no more than a tag. False on damage.
    bool skipElement();
    // Calls `visit` (piece, whether it is taken as it stands) for the element's own texts and CDATA sections.
    template <class Visit>
    void forEachTextPiece(const Node& node, Visit visit, TextShape* shape = nullptr) const;
    // The nodes of the element at p, which parseElement checks for a text of more than the most units.
    Parse parseNodes(const char* p, const char*& after);
    // The units of the node's text up to `end`.
    std::size_t textUnits(const Node& node, const char* end) const;
    // Whether a node parsed so far holds a text of more than the most units.
    bool holdsTooLongText() const;
    // The node as the last child of the innermost open one.
    void linkToParent(int index);
    // Gives back the nodes from that of a child left out, and their attributes.
    void dropNodesFrom(int index);
    // The end tag at lt, which must close `open`; gt gets its '>'.
    Parse matchEndTag(const char* lt, const Node& open, const char*& gt) const;
    // Steps over a comment, CDATA section, declaration or processing instruction at p.
    Parse skipSection(const char* p, const char*& after) const;
    const char* find(const char* from, char c) const;
    const char* find(const char* from, std::string_view text) const;

    ByteSource& source_;
    std::size_t bufferSize_ = std::size_t{1} << 20;
    std::unique_ptr<char[]> buffer_;
    std::size_t capacity_ = 0;  // a NUL after the data takes one more byte
    const char* pos_ = nullptr;
    const char* end_ = nullptr;
    bool endOfInput_ = false;
    bool failed_ = false;
    bool inside_ = false;  // within the element entered, before its end tag
    bool started_ = false;

    std::vector<Node> nodes_;
    std::vector<Attribute> attributes_;
    std::vector<int> open_;       // of the element being parsed: the nodes not yet closed
    std::vector<int> lastChild_;  // of each open node
    std::size_t mostTextUnits_ = SIZE_MAX;
    bool textTooLong_ = false;
    std::size_t mostChildren_ = SIZE_MAX;
};

}  // namespace brisvane

#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "core/status.h"

namespace brisvane {

// An element of a settings document. Copies share it, and it never changes.
// What is not there is the empty node, which has no name, text, attribute or child.
class XMLNode {
public:
    XMLNode();
    static XMLNode emptyNode() { return {}; }

    // The document's root element. A failure's reason begins with the line: "3: ...".
    static Result<XMLNode> parse(const QByteArray& document);

    bool isEmpty() const { return getName().isEmpty(); }
    const QString& getName() const;
    // The element's own text, untrimmed. Mere white space round child elements does not count.
    const QString& getText() const;
    std::optional<QString> getAttribute(std::string_view name) const;
    // Where the start tag ends.
    qint64 line() const;

    std::span<const XMLNode> children() const;
    int nChildNode() const { return static_cast<int>(children().size()); }
    XMLNode getChildNode(int index) const;

    int nChildNode(std::string_view name) const;
    // `index` counts the children of that name.
    XMLNode getChildNode(std::string_view name, int index = 0) const;

private:
    struct Element;
    class Parser;

    explicit XMLNode(std::shared_ptr<const Element> element) : element_(std::move(element)) {}

    std::shared_ptr<const Element> element_;
};

}  // namespace brisvane

/*
 * Turns an XML document into a tree of shared, read-only elements and answers lookups in it. The
 * parser recurses along the stream, fills one Element for each start tag and hands it over as
 * const, so nodes can be copied by sharing a pointer. Child lookups that find nothing give the
 * empty node, which lets calls be chained without checks.
 */
#include "core/xml_node.h"

#include <QXmlStreamReader>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace brisvane {

struct XMLNode::Element {
    QString name;
    QString text;
    std::map<std::string, QString, std::less<>> attributes;
    std::vector<XMLNode> children;
    qint64 line = 0;
};

class XMLNode::Parser {
public:
    // A name such as a:b is kept as written, and its prefix needs no declaration.
    explicit Parser(const QByteArray& document) : reader_(document) { reader_.setNamespaceProcessing(false); }

    Result<XMLNode> parse() {
        XMLNode root;
        // Reading goes on behind the root's end tag, so that trailing junk is still reported.
        while (!reader_.atEnd()) {
            if (reader_.readNext() == QXmlStreamReader::StartElement) root = readElement(1);
        }
        if (reader_.hasError()) return Failure{QString::number(reader_.lineNumber()) + ": " + reader_.errorString()};
        return root;
    }

private:
    static constexpr int kMaxDepth = 100;

    XMLNode readElement(int depth) {
        auto element = std::make_shared<Element>();
        element->name = reader_.qualifiedName().toString();
        element->line = reader_.lineNumber();
        for (const QXmlStreamAttribute& attribute : reader_.attributes()) {
            element->attributes[attribute.qualifiedName().toString().toStdString()] = attribute.value().toString();
        }
        // The error makes atEnd() true, which ends the loop below and those of the callers; level
        // 101 is the first refused.
        if (depth > kMaxDepth) reader_.raiseError("Elements are nested too deeply.");

        // A child reads its own end tag, so the one met here belongs to this element.
        while (!reader_.atEnd() && reader_.readNext() != QXmlStreamReader::EndElement) {
            if (reader_.isStartElement()) {
                element->children.push_back(readElement(depth + 1));
            } else if (reader_.isCharacters()) {
                element->text += reader_.text();
            }
        }
        if (!element->children.empty() && element->text.trimmed().isEmpty()) element->text.clear();
        return XMLNode(std::move(element));
    }

    QXmlStreamReader reader_;
};

XMLNode::XMLNode() {
    // One element serves all default nodes, so the getters need no null check for them.
    static const auto empty = std::make_shared<const Element>();
    element_ = empty;
}

Result<XMLNode> XMLNode::parse(const QByteArray& document) { return Parser(document).parse(); }

const QString& XMLNode::getName() const { return element_->name; }

const QString& XMLNode::getText() const { return element_->text; }

std::optional<QString> XMLNode::getAttribute(std::string_view name) const {
    const auto found = element_->attributes.find(name);
    if (found == element_->attributes.end()) return std::nullopt;
    return found->second;
}

qint64 XMLNode::line() const { return element_->line; }

std::span<const XMLNode> XMLNode::children() const { return element_->children; }

XMLNode XMLNode::getChildNode(int index) const {
    return index >= 0 && index < nChildNode() ? children()[index] : emptyNode();
}

int XMLNode::nChildNode(std::string_view name) const {
    return static_cast<int>(std::ranges::count(children(), QString::fromUtf8(name), &XMLNode::getName));
}

XMLNode XMLNode::getChildNode(std::string_view name, int index) const {
    const QString wanted = QString::fromUtf8(name);
    for (const XMLNode& child : children()) {
        // Only a matching name counts down: index 1 takes the second child of that name.
        if (child.getName() == wanted && index-- == 0) return child;
    }
    return emptyNode();
}

}  // namespace brisvane

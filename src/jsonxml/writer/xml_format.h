#pragma once

#include "jsonxml/writer/value_format.h"

namespace brisvane {

struct XmlValueRules : ValueRules {
    bool useComma = false;  // a decimal comma in doubles written as elements
};

// The items of the XML writer: texts, attributes, elements, single values and calls.
class XmlFormat final : public ValueFormat {
public:
    enum Type : int {
        Text = 0,
        AllAttributes = 1,
        ListedAttributes = 2,
        AllElements = 3,
        ListedElements = 4,
        QuotedValue = 5,
        EscapedValue = 6,
        Preformatted = 7,
        Call = 8,
    };

    XmlFormat(StagedText& out, const XmlValueRules& rules, FloatFormat floats)
        : ValueFormat(out, rules, std::move(floats)), useComma_(rules.useComma) {}

    std::optional<ItemShape> shapeOf(int type) const override;
    ColumnTexts textsOf(const OutputItem& item, QStringView columnName) const override;
    QString problemOf(const OutputItem& item) const override;
    Status write(OutputItem& item, std::span<const Cell> cells) override;

    // Whether a value held a character that XML cannot, written as U+FFFD.
    bool hasReplaced() const { return replaced_; }

private:
    enum class Escape { None, Text, Attribute };
    struct Value {
        std::u16string_view units;
        Escape escape = Escape::None;
    };

    std::optional<Value> attributeValue(const ItemColumn& column, Cell cell, bool decimalComma);
    std::optional<Value> elementValue(const ItemColumn& column, Cell cell);
    Value quotedValue(const ItemColumn& column, Cell cell);
    Value escapedValue(const ItemColumn& column, Cell cell);
    Status putAround(const ColumnTexts& texts, Value value);

    bool useComma_;
    bool replaced_ = false;
};

}  // namespace brisvane

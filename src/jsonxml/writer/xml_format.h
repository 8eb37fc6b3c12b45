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

    XmlFormat(StagedText& out, const XmlValueRules& rules, FloatFormat floats);

    std::optional<ItemShape> shapeOf(int type) const override;
    ColumnTexts textsOf(const OutputItem& item, QStringView columnName) const override;
    QString problemOf(const OutputItem& item) const override;
    // Attributes of one start tag.
    std::optional<std::pair<std::size_t, std::size_t>> clashOf(const OutputItem& item) const override;
    Status write(OutputItem& item, std::span<const Cell> cells) override;

private:
    enum class Escape { Text, Attribute };

    // Writes a value between the texts; a text escaped as `escape` says, anything else as it stands.
    Status putAround(const ColumnTexts& texts, const CellValue& value, Escape escape);

    // The forms of the item types: attributes and elements follow the rules, single values keep their place.
    const ValueForm attribute_;
    const ValueForm element_;
    const ValueForm quoted_;
    const ValueForm escaped_;
};

}  // namespace brisvane

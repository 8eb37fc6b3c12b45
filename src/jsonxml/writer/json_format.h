#pragma once

#include "jsonxml/writer/value_format.h"

namespace brisvane {

struct JsonValueRules : ValueRules {
    bool specialBool = true;  // the texts true, True, false and False are written as JSON's words
    bool replaceLF = false;   // line feeds in texts are escaped
};

// The items of the JSON writer: texts, members of objects, values of arrays, calls and pre-formatted values.
class JsonFormat final : public ValueFormat {
public:
    enum Type : int {
        Text = 0,
        AllMembers = 1,
        ListedMembers = 2,
        AllValues = 3,
        ListedValues = 4,
        Call = 5,
        CommaAfterMembers = 6,
        Preformatted = 7,
    };

    JsonFormat(StagedText& out, const JsonValueRules& rules, FloatFormat floats)
        : ValueFormat(out, rules, std::move(floats)), specialBool_(rules.specialBool), replaceLF_(rules.replaceLF) {}

    std::optional<ItemShape> shapeOf(int type) const override;
    ColumnTexts textsOf(const OutputItem& item, QStringView columnName) const override;
    QString problemOf(const OutputItem& item) const override;
    Status write(OutputItem& item, std::span<const Cell> cells) override;

private:
    Status writeMember(OutputItem& item, const ItemColumn& column, Cell cell);
    Status writeArrayValue(const ItemColumn& column, Cell cell, bool first);
    // Writes the separator the item needs, the name and the value, where `text` is a text to quote and escape.
    Status putMember(OutputItem& item, const ItemColumn& column, std::u16string_view word);
    Status putQuoted(std::u16string_view before1, std::u16string_view before2, std::u16string_view text);

    bool specialBool_;
    bool replaceLF_;
};

}  // namespace brisvane

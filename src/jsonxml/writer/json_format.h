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

    JsonFormat(StagedText& out, const JsonValueRules& rules, FloatFormat floats);

    std::optional<ItemShape> shapeOf(int type) const override;
    ColumnTexts textsOf(const OutputItem& item, QStringView columnName) const override;
    QString problemOf(const OutputItem& item) const override;
    Status write(OutputItem& item, std::span<const Cell> cells) override;

private:
    // Writes a value behind `before`: a text quoted and escaped, or with specialBool a word of JSON.
    Status putValue(std::u16string_view before, const CellValue& value);

    bool specialBool_;
    bool replaceLF_;
    const ValueForm member_;  // what the rules omit leaves no trace, not even its separator
    const ValueForm item_;    // inside an array every value keeps its place
};

}  // namespace brisvane

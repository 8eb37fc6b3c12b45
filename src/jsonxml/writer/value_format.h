#pragma once

#include "jsonxml/writer/item_format.h"
#include "jsonxml/writer/staged_text.h"
#include "jsonxml/writer/value_rules.h"

namespace brisvane {

// What the JSON and the XML items share: where they write, the value rules, and the pre-formatted value.
class ValueFormat : public ItemFormat {
protected:
    ValueFormat(StagedText& out, const ValueRules& rules, FloatFormat floats)
        : out_(out), rules_(rules), numbers_(std::move(floats)) {}
    ~ValueFormat() = default;

    // A value as it stands, without quotes or escapes; nothing for a missing value or an empty text.
    Status writePreformatted(const ItemColumn& column, Cell cell);
    // Puts pieces that must stand together, after making room for them.
    template <class... Pieces>
    Status put(const Pieces&... pieces) {
        if (failed(out_.makeRoomForText((std::u16string_view(pieces).size() + ...)))) return Status::Failed;
        (out_.put(pieces), ...);
        return Status::Ok;
    }

    StagedText& out_;
    const ValueRules rules_;
    NumberTexts numbers_;
};

}  // namespace brisvane

#pragma once

#include <optional>

#include "jsonxml/writer/escaping.h"
#include "jsonxml/writer/item_format.h"
#include "jsonxml/writer/staged_text.h"
#include "jsonxml/writer/value_rules.h"

namespace brisvane {

// What a cell becomes in one form of value, before the form adds its quotes and escapes.
struct CellValue {
    enum class Kind { Bare, Text };  // a number or a word as it stands; a text to escape
    Kind kind;
    std::u16string_view units;
};

// How one form of value writes what is not a plain value.
struct ValueForm {
    enum class Instead { Omit, Null, Empty, Word };  // Word: nan, inf or -inf; for numbers that are not finite only

    Instead missingText;
    Instead missingNumber;
    Instead notFinite;
    bool decimalComma = false;
};

// What the JSON and the XML items share: where they write, the value rules, and the one decision of what a cell is.
class ValueFormat : public ItemFormat {
public:
    // Whether a value held a character that the document cannot, written as U+FFFD.
    bool hasReplaced() const { return replaced_; }

protected:
    ValueFormat(StagedText& out, const ValueRules& rules, FloatFormat floats)
        : out_(out), rules_(rules), numbers_(std::move(floats)) {}
    ~ValueFormat() = default;

    // The form whose values follow the rules of the settings.
    ValueForm formByRules(bool decimalComma = false) const;
    // What the rules make of a missing text where a form cannot omit it: null or the empty text.
    ValueForm::Instead textNullOrEmpty() const {
        return rules_.nullForMissingText() ? ValueForm::Instead::Null : ValueForm::Instead::Empty;
    }

    // The value of a cell in a form; nothing when the form omits it.
    std::optional<CellValue> valueOf(const ItemColumn& column, Cell cell, const ValueForm& form);
    // A value as it stands, without quotes or escapes; nothing for a missing value or an empty text.
    Status writePreformatted(const ItemColumn& column, Cell cell);
    // Puts pieces that must stand together, after making room for them.
    template <class... Pieces>
    Status put(const Pieces&... pieces) {
        if (failed(out_.makeRoomForText((std::u16string_view(pieces).size() + ...)))) return Status::Failed;
        (out_.put(pieces), ...);
        return Status::Ok;
    }

    // Puts a text to be escaped between the pieces before and after it. `escapedLength` counts what `writeEscaped` puts
    // of the text, which may add quotes. Only the text has to stand in one piece: when it may not fit in what is left
    // of the area, the pieces around it are given room of their own.
    template <class Length, class Write>
    Status putText(std::u16string_view before, std::u16string_view text, std::u16string_view after,
                   Length escapedLength, Write writeEscaped) {
        constexpr std::size_t kTextReserve = 4;  // quotes and a separator
        if (before.size() + kTextReserve + kMaxEscapedUnits * text.size() + after.size() > out_.room()) {
            if (failed(out_.makeRoom(before.size()))) return Status::Failed;
            out_.put(before);
            if (failed(out_.makeRoomForText(escapedLength(text) + kTextReserve))) return Status::Failed;
            out_.cursor() = writeEscaped(out_.cursor(), text);
            if (failed(out_.makeRoom(after.size()))) return Status::Failed;
            out_.put(after);
            return Status::Ok;
        }
        out_.put(before);
        out_.cursor() = writeEscaped(out_.cursor(), text);
        out_.put(after);
        return Status::Ok;
    }

    StagedText& out_;
    const ValueRules rules_;
    NumberTexts numbers_;
    bool replaced_ = false;
};

// Inline: it is the heart of every value that the writers write.
inline std::optional<CellValue> ValueFormat::valueOf(const ItemColumn& column, Cell cell, const ValueForm& form) {
    using Instead = ValueForm::Instead;
    const auto instead = [](Instead what, CellValue::Kind kind, std::u16string_view word) -> std::optional<CellValue> {
        switch (what) {
            case Instead::Omit:
                return std::nullopt;
            case Instead::Null:
                return CellValue{CellValue::Kind::Bare, u"null"};
            case Instead::Empty:
                return CellValue{kind, {}};
            case Instead::Word:
                return CellValue{CellValue::Kind::Bare, word};
        }
        return std::nullopt;
    };
    switch (column.type) {
        case MetaType::Key: {
            const std::uint32_t key = keyIn(cell);
            if (isMissingKey(key)) return instead(form.missingNumber, CellValue::Kind::Bare, {});
            return CellValue{CellValue::Kind::Bare, numbers_.key(key)};
        }
        case MetaType::Double: {
            const double value = doubleIn(cell);
            switch (kindOf(value)) {
                case DoubleKind::Finite:
                    return CellValue{CellValue::Kind::Bare, numbers_.finite(value, form.decimalComma)};
                case DoubleKind::Missing:
                    return instead(form.missingNumber, CellValue::Kind::Bare, {});
                case DoubleKind::NotFinite:
                    return instead(form.notFinite, CellValue::Kind::Bare, notFiniteWord(value));
            }
            return std::nullopt;
        }
        default: {
            const PackedUtf16String text(cell);
            if (text.isMissing()) return instead(form.missingText, CellValue::Kind::Text, {});
            return CellValue{CellValue::Kind::Text, text.units()};
        }
    }
}

}  // namespace brisvane

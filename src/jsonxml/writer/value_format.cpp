#include "jsonxml/writer/value_format.h"

#include "jsonxml/writer/escaping.h"

namespace brisvane {
namespace {

constexpr std::u16string_view kNull = u"null";

}  // namespace

ValueForm ValueFormat::formByRules(bool decimalComma) const {
    using Instead = ValueForm::Instead;
    const Instead text = rules_.omitsMissingText() ? Instead::Omit : textNullOrEmpty();
    const Instead number = rules_.omitsMissingNumber() ? Instead::Omit : Instead::Null;
    const Instead notFinite = rules_.nan == ValueRules::NotFinite::Omit   ? Instead::Omit
                              : rules_.nan == ValueRules::NotFinite::Null ? Instead::Null
                                                                          : Instead::Word;
    return {text, number, notFinite, decimalComma};
}

std::optional<CellValue> ValueFormat::valueOf(const ItemColumn& column, Cell cell, const ValueForm& form) {
    using Instead = ValueForm::Instead;
    const auto instead = [](Instead what, CellValue::Kind kind, std::u16string_view word) -> std::optional<CellValue> {
        switch (what) {
            case Instead::Omit:
                return std::nullopt;
            case Instead::Null:
                return CellValue{CellValue::Kind::Bare, kNull};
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

Status ValueFormat::writePreformatted(const ItemColumn& column, Cell cell) {
    using Instead = ValueForm::Instead;
    static constexpr ValueForm kAsItStands{Instead::Empty, Instead::Empty, Instead::Word};
    const std::u16string_view units = valueOf(column, cell, kAsItStands)->units;
    if (failed(out_.makeRoomForText(units.size()))) return Status::Failed;
    out_.cursor() = writeWithoutLoneSurrogates(out_.cursor(), units, replaced_);
    return Status::Ok;
}

}  // namespace brisvane

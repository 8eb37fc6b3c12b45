/*
 * Derives the form that follows the value rules, and writes a value without quotes or escapes.
 */
#include "jsonxml/writer/value_format.h"

#include "jsonxml/writer/escaping.h"

namespace brisvane {
ValueForm ValueFormat::formByRules(bool decimalComma) const {
    using Instead = ValueForm::Instead;
    const Instead text = rules_.omitsMissingText() ? Instead::Omit : textNullOrEmpty();
    const Instead number = rules_.omitsMissingNumber() ? Instead::Omit : Instead::Null;
    // A stored number that is neither Omit nor Null ends up as Word, so an unknown setting still
    // gives nan, inf or -inf.
    const Instead notFinite = rules_.nan == ValueRules::NotFinite::Omit   ? Instead::Omit
                              : rules_.nan == ValueRules::NotFinite::Null ? Instead::Null
                                                                          : Instead::Word;
    return {text, number, notFinite, decimalComma};
}

Status ValueFormat::writePreformatted(const ItemColumn& column, Cell cell) {
    using Instead = ValueForm::Instead;
    // None of the three is Omit, so `valueOf` has a value for any cell and can be dereferenced.
    // Missing cells give empty units, which write nothing.
    static constexpr ValueForm kAsItStands{Instead::Empty, Instead::Empty, Instead::Word};
    const std::u16string_view units = valueOf(column, cell, kAsItStands)->units;
    if (failed(out_.makeRoomForText(units.size()))) return Status::Failed;
    out_.cursor() = writeWithoutLoneSurrogates(out_.cursor(), units, replaced_);
    return Status::Ok;
}

}  // namespace brisvane

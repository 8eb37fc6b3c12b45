/*
 * Turns the cells of a row into JSON for the items that the level engine runs. While a run is
 * prepared, shapeOf and problemOf sort out each item, and textsOf builds the names of members with
 * their punctuation. For each row, write then picks the form of a value, and putValue decides
 * between bare text, a JSON word and a quoted string. The flag noMemberYet links the members of an
 * object to the comma item behind them.
 */
#include "jsonxml/writer/json_format.h"

#include "jsonxml/writer/escaping.h"

namespace brisvane {
namespace {

constexpr std::u16string_view kComma = u",";

// The size is checked first, so texts of other lengths cost no comparison. The case matters:
// "True" gives true, while "TRUE" is not matched and stays a quoted text.
std::optional<std::u16string_view> booleanWord(std::u16string_view text) {
    if (text.size() != 4 && text.size() != 5) return std::nullopt;
    if (text == u"true" || text == u"True") return u"true";
    if (text == u"false" || text == u"False") return u"false";
    return std::nullopt;
}

// The name of a member, behind a separator unless it is the first of its item.
std::u16string_view memberStart(OutputItem& item, const ItemColumn& column) {
    // With `,"a":` prepared, the first member written takes `"a":` and later ones the whole. The
    // call clears the flag, so it may be made only for a value that is really written.
    return std::u16string_view(column.texts.before).substr(std::exchange(item.noMemberYet, false) ? 1 : 0);
}

}  // namespace

// item_ reads member_, which works because the class declares member_ first, and members are
// initialized in the order of their declaration.
JsonFormat::JsonFormat(StagedText& out, const JsonValueRules& rules, FloatFormat floats)
    : ValueFormat(out, rules, std::move(floats)),
      specialBool_(rules.specialBool),
      replaceLF_(rules.replaceLF),
      member_(formByRules()),
      item_{textNullOrEmpty(), ValueForm::Instead::Null,
            member_.notFinite == ValueForm::Instead::Word ? ValueForm::Instead::Word : ValueForm::Instead::Null} {}

std::optional<ItemShape> JsonFormat::shapeOf(int type) const {
    switch (type) {
        case Text:
            return ItemShape::Text;
        case AllMembers:
        case AllValues:
            return ItemShape::AllColumns;
        case ListedMembers:
        case ListedValues:
            return ItemShape::ListedColumns;
        case Call:
            return ItemShape::Call;
        case CommaAfterMembers:
            return ItemShape::AfterMembers;
        case Preformatted:
            return ItemShape::FirstColumn;
        default:
            return std::nullopt;
    }
}

ColumnTexts JsonFormat::textsOf(const OutputItem& item, QStringView columnName) const {
    if (item.type != AllMembers && item.type != ListedMembers) return {};
    // The separator of members, and the name. The first member leaves the separator out.
    const std::u16string_view name(columnName.utf16(), columnName.size());
    // The 4 extra units are the comma, two quotes and the colon. Filling with quotes puts both in
    // place: the name ab has 2 + 4 = 6 units and becomes `,"ab":`. Line feeds in names are escaped
    // whatever replaceLF says.
    std::u16string member(jsonEscapedLength(name, true) + 4, u'"');
    member.front() = u',';
    writeJsonEscaped(member.data() + 2, name, true);
    member.back() = u':';
    return {member, {}};
}

QString JsonFormat::problemOf(const OutputItem& item) const {
    if (item.type == Preformatted && item.columns.isEmpty()) return "no pre-formatedd column to write?";
    // write reads the flag of the item just before, and only items that write members keep it up
    // to date.
    if (item.type == CommaAfterMembers &&
        !(item.previous && (item.previous->type == AllMembers || item.previous->type == ListedMembers))) {
        return "previous Item is not a Dictionary\n";
    }
    return {};
}

Status JsonFormat::write(OutputItem& item, std::span<const Cell> cells) {
    switch (item.type) {
        case AllMembers:
        case ListedMembers:
            item.noMemberYet = true;
            for (const ItemColumn& column : item.prepared) {
                const auto value = valueOf(column, cells[column.index], member_);
                // An omitted value must not reach memberStart, or the next member would get a
                // comma with nothing in front of it.
                if (value && failed(putValue(memberStart(item, column), *value))) return Status::Failed;
            }
            return Status::Ok;
        case AllValues:
        case ListedValues:
            for (std::size_t i = 0; i < item.prepared.size(); ++i) {
                const ItemColumn& column = item.prepared[i];
                const std::u16string_view comma = i == 0 ? std::u16string_view() : kComma;
                // The value is taken without a check, so item_ must never be a form that leaves
                // values out.
                if (failed(putValue(comma, *valueOf(column, cells[column.index], item_)))) return Status::Failed;
            }
            return Status::Ok;
        case CommaAfterMembers:
            // If the rules omitted every member, a comma here would follow nothing.
            return item.previous->noMemberYet ? Status::Ok : put(kComma);
        case Preformatted:
            return writePreformatted(item.prepared.front(), cells[item.prepared.front().index]);
        default:
            return Status::Ok;
    }
}

Status JsonFormat::putValue(std::u16string_view before, const CellValue& value) {
    if (value.kind == CellValue::Kind::Bare) return put(before, value.units);
    if (specialBool_) {
        if (const auto word = booleanWord(value.units)) return put(before, *word);
    }
    // Both functions get the same replaceLF_, as the length counted and the units written have to
    // agree.
    return putText(
        before, value.units, {}, [this](std::u16string_view text) { return jsonEscapedLength(text, replaceLF_); },
        [this](char16_t* out, std::u16string_view text) {
            *out++ = u'"';
            out = writeJsonEscaped(out, text, replaceLF_);
            *out++ = u'"';
            return out;
        });
}

}  // namespace brisvane

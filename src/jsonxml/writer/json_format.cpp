#include "jsonxml/writer/json_format.h"

#include "jsonxml/writer/escaping.h"

namespace brisvane {
namespace {

constexpr std::u16string_view kNull = u"null";
constexpr std::u16string_view kEmptyText = u"\"\"";
constexpr std::u16string_view kComma = u",";
constexpr std::size_t kTextReserve = 4;  // quotes and a separator

std::optional<std::u16string_view> booleanWord(std::u16string_view text) {
    if (text.size() != 4 && text.size() != 5) return std::nullopt;
    if (text == u"true" || text == u"True") return u"true";
    if (text == u"false" || text == u"False") return u"false";
    return std::nullopt;
}

// The name of a member, behind a separator unless it is the first of its item.
std::u16string_view memberStart(OutputItem& item, const ItemColumn& column) {
    return std::u16string_view(column.texts.before).substr(std::exchange(item.noMemberYet, false) ? 1 : 0);
}

}  // namespace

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
    std::u16string member(jsonEscapedLength(name, true) + 4, u'"');
    member.front() = u',';
    writeJsonEscaped(member.data() + 2, name, true);
    member.back() = u':';
    return {member, {}};
}

QString JsonFormat::problemOf(const OutputItem& item) const {
    if (item.type == Preformatted && item.columns.isEmpty()) return "no pre-formatedd column to write?";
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
                if (failed(writeMember(item, column, cells[column.index]))) return Status::Failed;
            }
            return Status::Ok;
        case AllValues:
        case ListedValues:
            for (std::size_t i = 0; i < item.prepared.size(); ++i) {
                const ItemColumn& column = item.prepared[i];
                if (failed(writeArrayValue(column, cells[column.index], i == 0))) return Status::Failed;
            }
            return Status::Ok;
        case CommaAfterMembers:
            return item.previous->noMemberYet ? Status::Ok : put(kComma);
        case Preformatted:
            return writePreformatted(item.prepared.front(), cells[item.prepared.front().index]);
        default:
            return Status::Ok;
    }
}

// A member that the rules omit leaves no trace, not even its separator.
Status JsonFormat::writeMember(OutputItem& item, const ItemColumn& column, Cell cell) {
    switch (column.type) {
        case MetaType::Key: {
            const std::uint32_t key = keyIn(cell);
            if (!isMissingKey(key)) return putMember(item, column, numbers_.key(key));
            return rules_.omitsMissingNumber() ? Status::Ok : putMember(item, column, kNull);
        }
        case MetaType::Double: {
            const double value = doubleIn(cell);
            switch (kindOf(value)) {
                case DoubleKind::Finite:
                    return putMember(item, column, numbers_.finite(value));
                case DoubleKind::Missing:
                    return rules_.omitsMissingNumber() ? Status::Ok : putMember(item, column, kNull);
                case DoubleKind::NotFinite:
                    if (rules_.nan == ValueRules::NotFinite::Omit) return Status::Ok;
                    return putMember(item, column,
                                     rules_.nan == ValueRules::NotFinite::Null ? kNull : notFiniteWord(value));
            }
            return Status::Ok;
        }
        default: {
            const PackedUtf16String text(cell);
            if (text.isMissing()) {
                if (rules_.omitsMissingText()) return Status::Ok;
                return putMember(item, column, rules_.nullForMissingText() ? kNull : kEmptyText);
            }
            if (specialBool_) {
                if (const auto word = booleanWord(text.units())) return putMember(item, column, *word);
            }
            return putQuoted(memberStart(item, column), {}, text.units());
        }
    }
}

// Inside an array every value keeps its place: what a member would omit is null here.
Status JsonFormat::writeArrayValue(const ItemColumn& column, Cell cell, bool first) {
    const std::u16string_view comma = first ? std::u16string_view() : kComma;
    switch (column.type) {
        case MetaType::Key: {
            const std::uint32_t key = keyIn(cell);
            return put(comma, isMissingKey(key) ? kNull : numbers_.key(key));
        }
        case MetaType::Double: {
            const double value = doubleIn(cell);
            switch (kindOf(value)) {
                case DoubleKind::Finite:
                    return put(comma, numbers_.finite(value));
                case DoubleKind::Missing:
                    return put(comma, kNull);
                case DoubleKind::NotFinite:
                    return put(comma,
                               rules_.nan == ValueRules::NotFinite::Null || rules_.nan == ValueRules::NotFinite::Omit
                                   ? kNull
                                   : notFiniteWord(value));
            }
            return Status::Ok;
        }
        default: {
            const PackedUtf16String text(cell);
            if (text.isMissing()) return put(comma, rules_.nullForMissingText() ? kNull : kEmptyText);
            if (specialBool_) {
                if (const auto word = booleanWord(text.units())) return put(comma, *word);
            }
            return putQuoted(comma, {}, text.units());
        }
    }
}

Status JsonFormat::putMember(OutputItem& item, const ItemColumn& column, std::u16string_view word) {
    return put(memberStart(item, column), word);
}

Status JsonFormat::putQuoted(std::u16string_view before1, std::u16string_view before2, std::u16string_view text) {
    const std::size_t fixed = before1.size() + before2.size() + kTextReserve;
    if (fixed + kMaxEscapedUnits * text.size() > out_.room() &&
        failed(out_.makeRoomForText(fixed + jsonEscapedLength(text, replaceLF_)))) {
        return Status::Failed;
    }
    out_.put(before1);
    out_.put(before2);
    out_.put(u'"');
    out_.cursor() = writeJsonEscaped(out_.cursor(), text, replaceLF_);
    out_.put(u'"');
    return Status::Ok;
}

}  // namespace brisvane

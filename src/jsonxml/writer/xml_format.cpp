#include "jsonxml/writer/xml_format.h"

#include "jsonxml/writer/escaping.h"

namespace brisvane {
namespace {

constexpr std::u16string_view kNull = u"null";
const ColumnTexts kQuotes{u"\"", u"\""};
constexpr std::size_t kTextReserve = 4;

}  // namespace

std::optional<ItemShape> XmlFormat::shapeOf(int type) const {
    switch (type) {
        case Text:
            return ItemShape::Text;
        case AllAttributes:
        case AllElements:
            return ItemShape::AllColumns;
        case ListedAttributes:
        case ListedElements:
            return ItemShape::ListedColumns;
        case QuotedValue:
        case EscapedValue:
        case Preformatted:
            return ItemShape::FirstColumn;
        case Call:
            return ItemShape::Call;
        default:
            return std::nullopt;
    }
}

ColumnTexts XmlFormat::textsOf(const OutputItem& item, QStringView columnName) const {
    const std::u16string name = xmlName({columnName.utf16(), static_cast<std::size_t>(columnName.size())});
    switch (item.type) {
        case AllAttributes:
        case ListedAttributes:
            return {u' ' + name + u"=\"", u"\""};
        case AllElements:
        case ListedElements:
            return {u'<' + name + u'>', u"</" + name + u'>'};
        default:
            return {};
    }
}

QString XmlFormat::problemOf(const OutputItem& item) const {
    const bool single = item.type == QuotedValue || item.type == EscapedValue || item.type == Preformatted;
    return single && item.columns.isEmpty() ? "no column to write?\n" : QString();
}

Status XmlFormat::write(OutputItem& item, std::span<const Cell> cells) {
    switch (item.type) {
        case AllAttributes:
        case ListedAttributes:
            for (const ItemColumn& column : item.prepared) {
                const auto value = attributeValue(column, cells[column.index], false);
                if (value && failed(putAround(column.texts, *value))) return Status::Failed;
            }
            return Status::Ok;
        case AllElements:
        case ListedElements:
            for (const ItemColumn& column : item.prepared) {
                const auto value = elementValue(column, cells[column.index]);
                if (value && failed(putAround(column.texts, *value))) return Status::Failed;
            }
            return Status::Ok;
        default:
            break;
    }
    const ItemColumn& column = item.prepared.front();
    const Cell cell = cells[column.index];
    switch (item.type) {
        case QuotedValue:
            return putAround(kQuotes, quotedValue(column, cell));
        case EscapedValue:
            return putAround({}, escapedValue(column, cell));
        case Preformatted:
            return writePreformatted(column, cell);
        default:
            return Status::Ok;
    }
}

// Nothing when the rules omit the value.
std::optional<XmlFormat::Value> XmlFormat::attributeValue(const ItemColumn& column, Cell cell, bool decimalComma) {
    switch (column.type) {
        case MetaType::Key: {
            const std::uint32_t key = keyIn(cell);
            if (!isMissingKey(key)) return Value{numbers_.key(key)};
            return rules_.omitsMissingNumber() ? std::nullopt : std::optional(Value{kNull});
        }
        case MetaType::Double: {
            const double value = doubleIn(cell);
            switch (kindOf(value)) {
                case DoubleKind::Finite:
                    return Value{numbers_.finite(value, decimalComma)};
                case DoubleKind::Missing:
                    return rules_.omitsMissingNumber() ? std::nullopt : std::optional(Value{kNull});
                case DoubleKind::NotFinite:
                    if (rules_.nan == ValueRules::NotFinite::Omit) return std::nullopt;
                    return Value{rules_.nan == ValueRules::NotFinite::Null ? kNull : notFiniteWord(value)};
            }
            return std::nullopt;
        }
        default: {
            const PackedUtf16String text(cell);
            if (!text.isMissing()) return Value{text.units(), Escape::Attribute};
            if (rules_.omitsMissingText()) return std::nullopt;
            return Value{rules_.nullForMissingText() ? kNull : std::u16string_view()};
        }
    }
}

// As an attribute's, but texts are element text, and doubles may take a decimal comma.
std::optional<XmlFormat::Value> XmlFormat::elementValue(const ItemColumn& column, Cell cell) {
    auto value = attributeValue(column, cell, useComma_);
    if (value && value->escape == Escape::Attribute) value->escape = Escape::Text;
    return value;
}

// Always something: a missing number is null, whatever the rules say.
XmlFormat::Value XmlFormat::quotedValue(const ItemColumn& column, Cell cell) {
    switch (column.type) {
        case MetaType::Key: {
            const std::uint32_t key = keyIn(cell);
            return {isMissingKey(key) ? kNull : numbers_.key(key)};
        }
        case MetaType::Double: {
            const double value = doubleIn(cell);
            switch (kindOf(value)) {
                case DoubleKind::Finite:
                    return {numbers_.finite(value)};
                case DoubleKind::Missing:
                    return {kNull};
                case DoubleKind::NotFinite:
                    return {rules_.nan == ValueRules::NotFinite::Null ? kNull : notFiniteWord(value)};
            }
            return {};
        }
        default: {
            const PackedUtf16String text(cell);
            if (!text.isMissing()) return {text.units(), Escape::Attribute};
            return {rules_.nullForMissingText() ? kNull : std::u16string_view()};
        }
    }
}

XmlFormat::Value XmlFormat::escapedValue(const ItemColumn& column, Cell cell) {
    switch (column.type) {
        case MetaType::Key: {
            const std::uint32_t key = keyIn(cell);
            if (!isMissingKey(key)) return {numbers_.key(key)};
            return {rules_.omitsMissingNumber() ? std::u16string_view() : kNull};
        }
        case MetaType::Double: {
            const double value = doubleIn(cell);
            switch (kindOf(value)) {
                case DoubleKind::Finite:
                    return {numbers_.finite(value)};
                case DoubleKind::Missing:
                    return {rules_.omitsMissingNumber() ? std::u16string_view() : kNull};
                case DoubleKind::NotFinite:
                    if (rules_.nan == ValueRules::NotFinite::Omit) return {};
                    return {rules_.nan == ValueRules::NotFinite::Null ? kNull : notFiniteWord(value)};
            }
            return {};
        }
        default: {
            const PackedUtf16String text(cell);
            if (!text.isMissing()) return {text.units(), Escape::Text};
            return {rules_.nullForMissingText() ? kNull : std::u16string_view()};
        }
    }
}

Status XmlFormat::putAround(const ColumnTexts& texts, Value value) {
    if (value.escape == Escape::None) return put(texts.before, value.units, texts.after);
    const std::size_t fixed = texts.before.size() + texts.after.size() + kTextReserve;
    if (fixed + kMaxEscapedUnits * value.units.size() > out_.room()) {
        const std::size_t escaped =
            value.escape == Escape::Text ? xmlTextEscapedLength(value.units) : xmlAttributeEscapedLength(value.units);
        if (failed(out_.makeRoomForText(fixed + escaped))) return Status::Failed;
    }
    out_.put(texts.before);
    out_.cursor() = value.escape == Escape::Text ? writeXmlTextEscaped(out_.cursor(), value.units, replaced_)
                                                 : writeXmlAttributeEscaped(out_.cursor(), value.units, replaced_);
    out_.put(texts.after);
    return Status::Ok;
}

}  // namespace brisvane

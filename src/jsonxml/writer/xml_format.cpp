/*
 * Writes the columns of an item as XML attributes, elements or single values. The constructor
 * fixes one form for each group of item types, and `textsOf` makes the texts that stand around a
 * listed value. `write` then picks the form, lets `valueOf` decide what the cell becomes, and
 * hands the result to `putAround`, which escapes texts and puts everything into the staging area.
 */
#include "jsonxml/writer/xml_format.h"

#include <unordered_map>

#include "jsonxml/writer/escaping.h"

namespace brisvane {
namespace {

const ColumnTexts kQuotes{u"\"", u"\""};

}  // namespace

// The last form reads `attribute_`, which is declared, and so initialised, before it. With `nan`
// set to Omit, an infinite number leaves out its attribute or element, is "inf" as a quoted value,
// and is nothing as an escaped one.
XmlFormat::XmlFormat(StagedText& out, const XmlValueRules& rules, FloatFormat floats)
    : ValueFormat(out, rules, std::move(floats)),
      attribute_(formByRules()),
      element_(formByRules(rules.useComma)),
      // Always something: a missing number is null, whatever the rules say.
      quoted_{textNullOrEmpty(), ValueForm::Instead::Null,
              rules.nan == ValueRules::NotFinite::Null ? ValueForm::Instead::Null : ValueForm::Instead::Word},
      // What the rules omit leaves nothing at all.
      escaped_{textNullOrEmpty(), rules.omitsMissingNumber() ? ValueForm::Instead::Empty : ValueForm::Instead::Null,
               attribute_.notFinite == ValueForm::Instead::Omit ? ValueForm::Instead::Empty : attribute_.notFinite} {}

// A type number outside the enum has no shape, which tells the caller that the item is unknown.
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

// A column whose XML name is Price gets a space, Price and =" in front as an attribute, or <Price>
// and </Price> as an element. Single values get no texts here, since `write` supplies their
// quotes.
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

// `write` takes the first prepared column of a single value without a test, so an item with no
// columns has to be reported beforehand.
QString XmlFormat::problemOf(const OutputItem& item) const {
    const bool single = item.type == QuotedValue || item.type == EscapedValue || item.type == Preformatted;
    return single && item.columns.isEmpty() ? "no column to write?\n" : QString();
}

// Names are compared after `xmlName`, within the text put before the value, so two columns that
// differ only in what it changes do clash. For A, B, A the answer is 0 and 2. Elements may repeat
// and are not tested.
std::optional<std::pair<std::size_t, std::size_t>> XmlFormat::clashOf(const OutputItem& item) const {
    if (item.type != AllAttributes && item.type != ListedAttributes) return std::nullopt;
    // The keys are views into the prepared texts, which stay unchanged during the loop.
    std::unordered_map<std::u16string_view, std::size_t> seen;
    for (std::size_t i = 0; i < item.prepared.size(); ++i) {
        const auto [place, added] = seen.try_emplace(item.prepared[i].texts.before, i);
        if (!added) return std::pair(place->second, i);
    }
    return std::nullopt;
}

Status XmlFormat::write(OutputItem& item, std::span<const Cell> cells) {
    switch (item.type) {
        case AllAttributes:
        case ListedAttributes:
        case AllElements:
        case ListedElements: {
            const bool attributes = item.type == AllAttributes || item.type == ListedAttributes;
            const ValueForm& form = attributes ? attribute_ : element_;
            for (const ItemColumn& column : item.prepared) {
                const auto value = valueOf(column, cells[column.index], form);
                // An omitted value drops the texts around it too, so no empty attribute or element
                // is left behind.
                if (value && failed(putAround(column.texts, *value, attributes ? Escape::Attribute : Escape::Text))) {
                    return Status::Failed;
                }
            }
            return Status::Ok;
        }
        default:
            break;
    }
    const ItemColumn& column = item.prepared.front();
    const Cell cell = cells[column.index];
    switch (item.type) {
        case QuotedValue:
            // `quoted_` and `escaped_` contain no Omit, so `valueOf` has a value here and below.
            return putAround(kQuotes, *valueOf(column, cell, quoted_), Escape::Attribute);
        case EscapedValue:
            return putAround({}, *valueOf(column, cell, escaped_), Escape::Text);
        case Preformatted:
            return writePreformatted(column, cell);
        default:
            return Status::Ok;
    }
}

Status XmlFormat::putAround(const ColumnTexts& texts, const CellValue& value, Escape escape) {
    // Numbers and words are not escaped, so what a number format adds to the digits reaches the
    // document unchanged.
    if (value.kind == CellValue::Kind::Bare) return put(texts.before, value.units, texts.after);
    if (escape == Escape::Text) {
        return putText(
            texts.before, value.units, texts.after, xmlTextEscapedLength,
            [this](char16_t* out, std::u16string_view text) { return writeXmlTextEscaped(out, text, replaced_); });
    }
    // Length function and writer must belong to the same escaping, because the room made for a
    // long text is what the first one counts.
    return putText(
        texts.before, value.units, texts.after, xmlAttributeEscapedLength,
        [this](char16_t* out, std::u16string_view text) { return writeXmlAttributeEscaped(out, text, replaced_); });
}

}  // namespace brisvane

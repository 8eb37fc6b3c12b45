/*
 * Supplies what is particular to XML to the shared document writer: default texts, the value
 * format, the header and the saved settings.
 */
#include "jsonxml/writer/write_xml_action.h"

#include "action/settings.h"

namespace brisvane {
namespace {

constexpr DocumentKind kXml{.name = "XML",
                            .lead = "\n",
                            .defaultPrefix = "<data>",
                            .defaultSuffix = "</data>",
                            .defaultLevel = {"<R ", "/>", false},
                            .notInNumbers = "&<\""};

}  // namespace

WriteXMLAction::WriteXMLAction(const XMLNode& node, GlobalParameters* parameters)
    : DocumentWriterAction(node, parameters, kXml), settings_(loadSettings<XmlWriterSettings>(node)) {}

void WriteXMLAction::saveSettings(QTextStream& out, const QString& hostText) const {
    saveDocument(out, hostText, 2.08, settings_, false);
}

ValueFormat& WriteXMLAction::makeFormat(FloatFormat floats) {
    XmlValueRules rules;
    // Copies the shared rules alone; `useComma` belongs to XML and is set separately.
    static_cast<ValueRules&>(rules) = settings_.document.values;
    rules.useComma = settings_.useComma;
    // Replaces a format left from before, so references to the old one end here.
    return format_.emplace(stagedText(), rules, std::move(floats));
}

// A new file has the byte order mark and the declaration; one that is appended to has them already.
std::string_view WriteXMLAction::header() const {
    // Any mode other than Replace gets no header, even if the file turns out to be new.
    if (settings_.document.fileMode != DocumentSettings::FileMode::Replace) return {};
    return "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
}

void WriteXMLAction::release() {
    // The base class holds the format by the reference that `makeFormat` returned, so it is
    // released before the format is destroyed.
    DocumentWriterAction::release();
    format_.reset();
}

}  // namespace brisvane

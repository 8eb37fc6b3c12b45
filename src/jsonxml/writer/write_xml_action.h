/*
 * Declares the XML writer and its settings, which extend those shared by the document writers with
 * a decimal comma.
 */
#pragma once

#include "jsonxml/writer/document_writer_action.h"
#include "jsonxml/writer/xml_format.h"

namespace brisvane {

struct XmlWriterSettings {
    DocumentSettings document;
    bool useComma = false;

    // One list of settings serves whatever visitor is passed in, so a new field has to be added
    // here to be visited at all.
    template <class Visitor>
    void visit(Visitor& setting) {
        document.visitFile(setting);
        setting("useComma", useComma);
        document.visitValues(setting);
    }
};

// Writes its rows as XML text into one file.
class WriteXMLAction : public DocumentWriterAction {
public:
    static constexpr char kTag[] = "writeXML";

    WriteXMLAction(const XMLNode& node, GlobalParameters* parameters);

    void saveSettings(QTextStream& out, const QString& hostText) const override;

private:
    const DocumentSettings& document() const override { return settings_.document; }
    ValueFormat& makeFormat(FloatFormat floats) override;
    std::string_view header() const override;
    void release() override;

    const XmlWriterSettings settings_;
    // Empty until `makeFormat` fills it and again after `release`; it writes into the staged text
    // of the base class.
    std::optional<XmlFormat> format_;
};

}  // namespace brisvane

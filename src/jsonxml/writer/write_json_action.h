#pragma once

#include <QSet>

#include "jsonxml/writer/document_writer_action.h"
#include "jsonxml/writer/json_format.h"

namespace brisvane {

struct JsonWriterSettings {
    DocumentSettings document;
    bool specialBool = true;  // the default of documents older than 2.79 is false
    bool replaceLF = false;
    bool splitFile = false;
    bool advancedNaming = false;  // split files are named by the ${split} of "fileName"
    bool alwaysWrite = false;     // a file with the Prefix and Suffix also when nothing is written
    QString splitCol;

    template <class Visitor>
    void visit(Visitor& setting) {
        document.visitFile(setting);
        document.visitValues(setting);
        setting.always("specialBool", specialBool);
        setting("replaceLF", replaceLF);
        setting("splitFile", splitFile);
        setting("advancedNaming", advancedNaming);
        setting("alwaysWrite", alwaysWrite);
        setting("splitCol", splitCol);
    }
};

// Writes its rows as JSON text, into one file or into one file for each value of a column.
class WriteJSONAction : public DocumentWriterAction {
public:
    static constexpr char kTag[] = "writeJSON";

    WriteJSONAction(const XMLNode& node, GlobalParameters* parameters);

    void saveSettings(QTextStream& out, const QString& hostText) const override;

private:
    const DocumentSettings& document() const override { return settings_.document; }
    ValueFormat& makeFormat(FloatFormat floats) override;
    QString outputName() const override;
    bool opensWithoutText() const override { return settings_.alwaysWrite; }
    void opened(const QString& name) override;

    Status prepare() override;
    Status begin(const OneRow& row) override;
    Status write(const OneRow& row) override;
    void release() override;

    Status startSplit(const OneRow& row);
    Status switchFile(std::u16string_view value);

    const JsonWriterSettings settings_;
    std::optional<JsonFormat> format_;
    int splitColumn_ = -1;
    std::u16string splitValue_;
    QSet<QString> writtenFiles_;  // those that this run has emptied and written
};

}  // namespace brisvane

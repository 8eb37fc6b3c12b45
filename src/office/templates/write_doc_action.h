#pragma once

#include <QStringList>

#include <optional>
#include <string>
#include <vector>

#include "action/row_writer_action.h"
#include "office/templates/marker_heap.h"
#include "office/templates/template_package.h"

namespace brisvane {

struct WriteDocSettings {
    QString output = "wordFile";  // the column that holds the document's path
    QString templateColumn = "templateFile";
    bool processCR = true;
    bool processLF = false;
    bool inlineImg = true;
    QStringList text;   // columns whose values replace the markers %name%
    QStringList image;  // columns whose pictures replace the relationship targets that name them

    // The lists are saved apart, since they always go together.
    template <class Visitor>
    void visit(Visitor& setting) {
        setting("output", output);
        setting("template", templateColumn);
        setting("processCR", processCR);
        setting("processLF", processLF);
        setting("inlineImg", inlineImg);
    }
};

// Writes one Word or PowerPoint document for each row, as a copy of the row's template in which text markers in the
// body or slides become the row's values, and picture relationships that name a column get the row's picture.
class WriteDocAction : public RowWriterAction {
public:
    static constexpr char kTag[] = "writeDoc";

    WriteDocAction(const XMLNode& node, GlobalParameters* parameters);

    void saveSettings(QTextStream& out, const QString& hostText) const override;

private:
    enum class Kind { Word, Slides };
    struct TextValue {
        std::string markup;
        bool needsPreserve = false;
    };
    struct Picture {
        QString path;
        std::string extension;
    };

    RowFilterSettings filterSettings() const override { return {}; }
    QString errorHead() const override { return "\nERROR"; }
    Status begin(const OneRow& row) override;
    Status write(const OneRow& row) override;
    Status finish() override { return Status::Ok; }
    void release() override;

    std::optional<int> requireColumn(const OneRow& row, const QString& name);
    TemplatePackage::PartRewrite rewriteOf(const std::string& entry, const OneRow& row);
    Status rewriteText(std::string_view part, ZipWriter& output, const OneRow& row);
    Status rewriteRelationships(std::string_view part, ZipWriter& output, const OneRow& row);
    Status rewriteContentTypes(std::string_view part, ZipWriter& output) const;
    Status addPictures(TemplatePackage& package);
    const TextValue& textValue(const OneRow& row, int marker, bool inText);
    const QString& imagePath(const OneRow& row, int marker);
    // Once a run, for the document being written.
    void sayReplaced();

    const WriteDocSettings settings_;

    SpelledMarkers textMarkers_;   // "%name%"
    SpelledMarkers imageMarkers_;  // the bare name
    std::vector<int> textColumns_;
    std::vector<int> imageColumns_;
    int templateColumn_ = -1;
    int outputColumn_ = -1;
    std::optional<MarkerHeap> heap_;

    // Of the current document and part.
    Kind kind_ = Kind::Word;
    std::vector<Picture> pictures_;
    std::vector<std::optional<TextValue>> textValues_;   // inside a text element
    std::vector<std::optional<TextValue>> otherValues_;  // anywhere else
    std::vector<std::optional<QString>> imagePaths_;
    std::vector<std::optional<std::string>> links_;
    QString outputName_;
    bool replacedSaid_ = false;
};

// The extension under which a picture is stored: from the file's own name, letters and digits only.
std::string pictureExtension(const QString& path);
// The relationship target that links a picture file.
QString linkedPictureTarget(QString path);

}  // namespace brisvane

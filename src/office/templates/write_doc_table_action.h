#pragma once

#include <optional>
#include <string>
#include <vector>

#include "action/action.h"
#include "office/templates/marker_heap.h"
#include "office/templates/open_elements.h"
#include "office/templates/template_package.h"

namespace brisvane {

struct TableMarker {
    QString markerName;
    QString colWidths;  // in twentieths of a point, separated by ","
    QString styleID;
    bool includeHeaders = true;
};

struct WriteDocTableSettings {
    QString templateName;
    QString output;
    bool processCR = true;
    bool processLF = false;

    template <class Visitor>
    void visit(Visitor& setting) {
        setting.file("template", templateName);
        setting.file("output", output);
        setting("processCR", processCR);
        setting("processLF", processLF);
    }
};

// Writes one Word document: a copy of a template in which the marker of each input pin, "%name%", becomes that
// pin's table. It reads all its pins first and emits no rows.
class WriteDocTableAction : public Action {
public:
    static constexpr char kTag[] = "writeDocTable";

    WriteDocTableAction(const XMLNode& node, GlobalParameters* parameters);

    void saveSettings(QTextStream& out, const QString& hostText) const override;
    Status init() override;
    Status close() override;
    StepResult run();

private:
    void buildTable(int pin);
    std::vector<std::string> widthsFor(int pin, int columns);
    // Markup of a text; a character that XML cannot hold is noted in `replacedCharacter_`.
    std::string attributeText(std::u16string_view text);
    void appendCell(std::string& table, std::u16string_view text, const std::string* width);
    Status rewriteDocument(std::string_view part, ZipWriter& output);
    std::optional<MarkerSpan> tableSpan(std::string_view part, OpenElements& elements, std::size_t position,
                                        int spelling, std::size_t copied);
    Status rewriteStyles(std::string_view part, ZipWriter& output) const;

    const WriteDocTableSettings settings_;
    const std::vector<TableMarker> markers_;

    SpelledMarkers markerTexts_;       // "%name%"
    std::vector<std::string> tables_;  // empty for a pin without rows
    std::optional<MarkerHeap> heap_;
    // What goes before and behind the table of the occurrence being replaced.
    std::string head_;
    std::string reopen_;
    std::vector<bool> misplacedSaid_;  // per marker
    bool replacedCharacter_ = false;
};

// Whether a styles part has exactly one table style, and that is "TableNormal".
bool hasOnlyNormalTableStyle(std::string_view styles);

}  // namespace brisvane

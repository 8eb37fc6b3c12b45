#pragma once

#include <QString>

#include <array>
#include <map>
#include <string>
#include <vector>

#include "action/action.h"
#include "common/cells.h"
#include "office/templates/chart_series.h"
#include "office/zip/zip_writer.h"

namespace brisvane {

// A chart definition of the settings: for each role of its chart type, the input pin and column of its data.
struct ChartDefinition {
    int type = 0;
    QString name;
    std::array<int, kRoleCount> pinIdx{};
    std::array<QString, kRoleCount> column;
};

struct WriteReportSettings {
    int nPinIn = 1;
    QString output;
    QString templateName;
    std::vector<ChartDefinition> charts;
};

// Fills the tagged chart series of an XLSX, PPTX or DOCX template with the columns of its input pins, as literal
// caches, and emits one status row.
class WriteReportAction : public Action {
public:
    static constexpr char kTag[] = "writeReport";

    WriteReportAction(const XMLNode& node, GlobalParameters* parameters);

    void saveSettings(QTextStream& out, const QString& hostText) const override;
    Status init() override;
    Status close() override;
    StepResult run();

private:
    // The values of one role of a definition, collected from its pin.
    struct Collected {
        int column = -1;
        std::vector<std::u16string> values;
    };

    QString templatePath() const;
    const char* chartFolder();
    Status scanTemplate();
    // Whether some series of the template has the role, and the definition names its column.
    bool fills(std::size_t definition, int role) const;
    bool pinIsUsed(int pin) const;
    Status bindColumns(const OneRow& row, int pin);
    Status writeReport();
    Status rewriteChartPart(std::string_view part, ZipWriter& output);
    void emitStatusRow();

    const WriteReportSettings settings_;

    std::map<std::string, int> definitionOf_;                   // by reference; the first of a name counts
    std::vector<std::array<bool, kRoleCount>> rolesUsed_;       // per definition: by the series bound to it
    std::vector<std::array<Collected, kRoleCount>> collected_;  // per definition
    int currentPin_ = 0;
    bool pinStarted_ = false;
    bool replacedSaid_ = false;
    OwnedTextCell statusCell_;
};

}  // namespace brisvane

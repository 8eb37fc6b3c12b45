/*
 * Fills the tagged chart series of an Office template with column values from the input pins and
 * saves the result as a new file. init() scans the chart parts of the template to learn which
 * roles the tagged series have, and so which pins and columns matter. run() then takes one row per
 * call, pin after pin, and gathers the values in collected_. When the pins are used up,
 * writeReport() copies the template, rewriteChartPart() puts the values in, and a status row goes
 * out. collected_ and rolesUsed_ run parallel to settings_.charts, with one slot per role.
 */
#include "office/templates/write_report_action.h"

#include <QCoreApplication>

#include "common/ascii.h"
#include "common/message.h"
#include "core/to_xml_string_tool.h"
#include "core/xml_values.h"
#include "io/zip_reader.h"
#include "office/templates/template_package.h"
#include "office/zip/zip_copy.h"

namespace brisvane {
namespace {

constexpr TemplateMessages kMessages{
    .cannotReadTemplate = "\nERROR: cannot read Report Template file %1\n",
    .cannotWriteOutput = "\nERROR: Cannot write Report file '%1'.\n",
    .sameFile = "\nERROR: the output file '%1' is the template itself.\n",
    .emptyTemplate = "\nERROR: template file is empty.\n",
    .cannotOpenPart = "\nERROR: cannot open file '%1' in the zipfile for read",
    .cannotReadPart = "\nERROR: cannot open file '%1' in the zipfile for read",
    .cannotWritePart = "\nERROR: cannot open file '%1' in the zipfile for write",
    .cannotCopyRead = "\nERROR: cannot open file '%1' in the zipfile for read",
    .cannotCopyWrite = "\nERROR: cannot open file '%1' in the zipfile for write",
    .cannotCloseOutput = "\nERROR: problem closing the output file\n",
};

// The roles of a type in the order in which a definition's children give them.
std::vector<int> childRoles(int type) {
    // For a type with the roles 0 and 2 the result is 0, 2: the first axis child belongs to role
    // 0, the second to role 2. Loading and saving both go by this list, which keeps them in step.
    std::vector<int> roles;
    // An unknown type falls back to entry 1, so that the index stays in range while such settings
    // are loaded or saved. init() refuses the type before the template is read.
    const ChartType& chart = kChartTypes[static_cast<std::size_t>(type >= 0 && type < kChartTypeCount ? type : 1)];
    for (int role = 0; role < kRoleCount; ++role)
        if (chart.roles[role]) roles.push_back(role);
    return roles;
}

WriteReportSettings loadReportSettings(const XMLNode& node) {
    WriteReportSettings settings;
    settings.nPinIn = xmltoi(node.getAttribute("nPinIn"), 1);
    settings.output = xmltoa(node.getAttribute("output"), {});
    settings.templateName = xmltoa(node.getAttribute("template"), {});
    for (int i = 0; i < node.nChildNode(); ++i) {
        const XMLNode child = node.getChildNode(i);
        ChartDefinition chart;
        chart.type = xmltoi(child.getAttribute("type"), 0);
        chart.name = xmltoa(child.getAttribute("name"), {});
        const std::vector<int> roles = childRoles(chart.type);
        const int axes = child.nChildNode("axis");
        // Roles without an axis child keep the defaults of ChartDefinition, and surplus children
        // are ignored.
        for (std::size_t k = 0; k < roles.size() && static_cast<int>(k) < axes; ++k) {
            const XMLNode axis = child.getChildNode("axis", static_cast<int>(k));
            chart.pinIdx[roles[k]] = xmltoi(axis.getAttribute("pinIdx"), 0);
            chart.column[roles[k]] = axis.getText();
        }
        settings.charts.push_back(std::move(chart));
    }
    return settings;
}

}  // namespace

WriteReportAction::WriteReportAction(const XMLNode& node, GlobalParameters* parameters)
    : Action(node, parameters, ActionKind::Writer, 1), settings_(loadReportSettings(node)), statusCell_(u"ok") {
    // There is one pin even if nPinIn is 0 or less. The setting itself stays as it was read, so
    // that init() can refuse it.
    nbInputPins = std::max(settings_.nPinIn, 1);
}

void WriteReportAction::saveSettings(QTextStream& out, const QString& hostText) const {
    ToXMLStringTool tool;
    saveAI(out, hostText, 2.08);
    out << "  nPinIn='" << settings_.nPinIn << "' output='" << tool.toXML(settings_.output) << "' template='"
        << tool.toXML(settings_.templateName) << "'>\n";
    for (const ChartDefinition& chart : settings_.charts) {
        out << "  <Chart type='" << chart.type << "' name='" << tool.toXML(chart.name) << "'>\n";
        // Roles without a column are written as well. Loading goes by position, so a gap would
        // hand the later axes to the wrong roles.
        for (const int role : childRoles(chart.type))
            out << "    <axis pinIdx='" << chart.pinIdx[role] << "'>" << tool.toXML(chart.column[role]) << "</axis>\n";
        out << "  </Chart>\n";
    }
    out << "</writeReport>\n";
}

QString WriteReportAction::templatePath() const {
    QString name = settings_.templateName;
    // A leading ">" stands for the template folder beside the program: ">a.docx" becomes
    // officeTemplates/a.docx in the application's directory.
    if (name.startsWith(u'>')) name = QCoreApplication::applicationDirPath() + "/officeTemplates/" + name.mid(1);
    return expandFile(name);
}

// Gives null after aborting the run, so callers must test the result before they use it. The
// comparison respects case: a name that ends in ".XLSX" is refused.
const char* WriteReportAction::chartFolder() {
    const QString name = templatePath();
    if (name.endsWith(QLatin1String(".xlsx"))) return "xl/charts/";
    if (name.endsWith(QLatin1String(".pptx"))) return "ppt/charts/";
    if (name.endsWith(QLatin1String(".docx"))) return "word/charts/";
    abortRun(formatMessage("\nERROR: template file %1 has unknown extention type (not .xlsx, .pptx, .docx).\n", name));
    return nullptr;
}

Status WriteReportAction::init() {
    if (globalParameters()->noFileMode) return Status::Ok;
    errorFlag = false;
    if (failed(requireFileName(settings_.output, "output"))) return Status::Failed;
    if (settings_.nPinIn < 1)
        return fail(formatMessage("\nERROR: nPinIn must be 1 or more, not %1\n", settings_.nPinIn));
    for (const ChartDefinition& chart : settings_.charts) {
        if (chart.type < 0 || chart.type >= kChartTypeCount)
            return fail(formatMessage("\nERROR: the chart '%1' has the unknown type %2\n", chart.name, chart.type));
    }
    // scanTemplate() looks tags up in definitionOf_ and marks roles in rolesUsed_, so both have to
    // be set up before the call below.
    definitionOf_.clear();
    for (std::size_t i = 0; i < settings_.charts.size(); ++i)
        definitionOf_.emplace(settings_.charts[i].name.toStdString(), static_cast<int>(i));
    rolesUsed_.assign(settings_.charts.size(), {});
    collected_.assign(settings_.charts.size(), {});
    currentPin_ = 0;
    pinStarted_ = false;
    replacedSaid_ = false;
    if (failed(scanTemplate())) return Status::Failed;
    // Comes after the scan because fills() depends on its result: a role that no tagged series has
    // may name a pin that does not exist. With nPinIn at 3 the valid pins are 0, 1 and 2.
    for (std::size_t i = 0; i < settings_.charts.size(); ++i) {
        const ChartDefinition& chart = settings_.charts[i];
        for (int role = 0; role < kRoleCount; ++role) {
            if (fills(i, role) && (chart.pinIdx[role] < 0 || chart.pinIdx[role] >= settings_.nPinIn)) {
                return fail(formatMessage("\nERROR: the chart '%1' reads the input pin %2, which it does not have\n",
                                          chart.name, chart.pinIdx[role]));
            }
        }
    }
    return Status::Ok;
}

// A role takes part only if some tagged series has it and the settings name a column for it. The
// pin check, pinIsUsed() and bindColumns() all go by this test, so they agree on what is read.
bool WriteReportAction::fills(std::size_t definition, int role) const {
    return rolesUsed_[definition][role] && !settings_.charts[definition].column[role].isEmpty();
}

// Binds every tagged series of the template to its definition, so that the run knows which pins to read.
Status WriteReportAction::scanTemplate() {
    const char* const folder = chartFolder();
    if (!folder) return Status::Failed;
    const QString path = templatePath();
    auto source = ZipReader::open(path);
    if (!source) return fail(formatMessage("\nERROR: cannot read Report Template file %1\n", path));
    // arrived has three states: no value after a read error, false when there is no further entry,
    // true on an entry. The loop below ends on either of the first two, and the test behind it
    // tells them apart.
    auto arrived = source->goToFirstEntry();
    if (arrived && !*arrived) return fail(formatMessage("\nERROR: template file %1 is empty.\n", path));
    bool unbound = false;
    bool anyTag = false;
    for (; arrived && *arrived; arrived = source->goToNextEntry()) {
        const std::string name = source->entry().name;
        if (!name.starts_with(folder)) continue;
        const auto part = readCurrentZipEntry(*source);
        if (!part) {
            return fail(
                formatMessage("\nERROR: cannot open file '%1' in the zipfile for read", QString::fromStdString(name)));
        }
        std::vector<QString> warnings;
        for (const TaggedSeries& series : scanChartPart(*part, warnings)) {
            anyTag = true;
            const auto found = definitionOf_.find(series.reference);
            if (found == definitionOf_.end()) {
                reportError("\nERROR: The template file '" + path + "' contains a new un-initialized tag named '" +
                            QString::fromStdString(series.reference) + "'\n");
                // The scan goes on, so that the unknown tags of all chart parts are reported
                // before init() fails.
                unbound = true;
            } else {
                // A role is read only for the series that have it.
                auto& used = rolesUsed_[static_cast<std::size_t>(found->second)];
                // Roles add up over the series that share a definition: if one has role 0 and
                // another has roles 0 and 1, both roles are read.
                for (int role = 0; role < kRoleCount; ++role) used[role] = used[role] || series.regions[role];
            }
        }
        for (const QString& warning : warnings) warn(warning);
    }
    if (!arrived) return fail(formatMessage("\nERROR: cannot read Report Template file %1\n", path));
    if (unbound) return Status::Failed;
    // Only a warning: no role is filled then, but the run still reads pin 0 to its end and writes
    // the report.
    if (!anyTag) {
        warn(formatMessage("\nwarning: couldn't find any tag to replace ([[KEMData <reference>]]) in file %1", path));
    }
    return Status::Ok;
}

bool WriteReportAction::pinIsUsed(int pin) const {
    for (std::size_t i = 0; i < settings_.charts.size(); ++i) {
        for (int role = 0; role < kRoleCount; ++role)
            if (fills(i, role) && settings_.charts[i].pinIdx[role] == pin) return true;
    }
    return false;
}

// Turns column names into indexes once per pin, from its first row; the later rows are read by
// index alone. A missing column ends the run without a report.
Status WriteReportAction::bindColumns(const OneRow& row, int pin) {
    for (std::size_t i = 0; i < settings_.charts.size(); ++i) {
        const ChartDefinition& chart = settings_.charts[i];
        for (int role = 0; role < kRoleCount; ++role) {
            if (!fills(i, role) || chart.pinIdx[role] != pin) continue;
            const int column = row.getIndexOfColumn(chart.column[role]);
            if (column < 0) {
                reportError(
                    formatMessage("\nERROR: cannot find column '%1' on input pin %2.\n", chart.column[role], pin));
                return Status::Failed;
            }
            // An index of 0 or more marks the role as bound, and run() and rewriteChartPart() pass
            // over a negative one. For a pin without rows this is not reached, so its roles stay
            // as init() set them.
            collected_[i][role].column = column;
        }
    }
    return Status::Ok;
}

StepResult WriteReportAction::run() {
    if (globalParameters()->noFileMode) {
        // The row goes out in this mode too, so that what follows this action gets the same output
        // as after a real run.
        emitStatusRow();
        return StepResult::Finished;
    }
    // Pin 0 is read even if no role uses it; only the later pins are skipped when unused.
    const OneRow* row = getNextRowFromInPin(currentPin_);
    // A loop, because the next pin may be empty as well. With 4 pins of which 0 and 2 are used,
    // the step goes from 0 to 2, and at the end of 2 past 3 to the report.
    while (!row) {
        // Must come before the move to the next pin: a run that was stopped would otherwise go on
        // to write a report from part of the rows.
        if (!isRunning()) return StepResult::Finished;
        do {
            ++currentPin_;
        } while (currentPin_ < settings_.nPinIn && !pinIsUsed(currentPin_));
        if (currentPin_ >= settings_.nPinIn) {
            // The status row follows only a report that was written in full, so its absence tells
            // of a failure.
            if (!failed(writeReport())) emitStatusRow();
            return StepResult::Finished;
        }
        pinStarted_ = false;
        row = getNextRowFromInPin(currentPin_);
    }
    // exchange() gives the old value, so the columns are bound on the first row of a pin only. The
    // flag is cleared above whenever the pin changes.
    if (!std::exchange(pinStarted_, true) && failed(bindColumns(*row, currentPin_))) return StepResult::Finished;
    OneRow::NumberText scratch;
    for (std::size_t i = 0; i < settings_.charts.size(); ++i) {
        for (int role = 0; role < kRoleCount; ++role) {
            Collected& collected = collected_[i][role];
            // Roles bound on earlier pins keep their index, so the pin has to be compared too;
            // otherwise their columns would be read from the wrong input.
            if (collected.column < 0 || settings_.charts[i].pinIdx[role] != currentPin_) continue;
            // A null is kept as an empty text, not skipped. Each role of a pin thus gets one value
            // per row, and the n-th values of its roles belong together.
            collected.values.emplace_back(trimmed(row->col(collected.column, scratch).value_or(u"")));
        }
    }
    return StepResult::CallAgain;
}

Status WriteReportAction::writeReport() {
    const char* const folder = chartFolder();
    if (!folder) return Status::Failed;
    const auto package = TemplatePackage::open(*this, kMessages, templatePath(), expandFile(settings_.output));
    if (!package) return Status::Failed;
    // folder points to a string literal, so the lambda can hold the bare pointer. Entries outside
    // the chart folder get an empty Rewrite.
    const auto rewriteOf = [this, folder](const std::string& entry) -> TemplatePackage::Rewrite {
        if (!entry.starts_with(folder)) return {};
        return {[this](std::string_view part, ZipWriter& output) { return rewriteChartPart(part, output); }};
    };
    if (failed(package->copyEntries(rewriteOf))) return Status::Failed;
    return package->finish();
}

// The part is scanned again, so that the offsets are those of the bytes being written.
Status WriteReportAction::rewriteChartPart(std::string_view part, ZipWriter& output) {
    std::vector<QString> warnings;
    // The warnings of this scan are dropped, as scanTemplate() has already passed them on.
    const std::vector<TaggedSeries> series = scanChartPart(part, warnings);
    std::vector<std::optional<RoleValues>> values(series.size());
    for (std::size_t s = 0; s < series.size(); ++s) {
        const auto found = definitionOf_.find(series[s].reference);
        // init() refuses templates with unknown tags, so this is met only if the template has
        // changed since. The series then has no values at all, which differs from a series whose
        // roles are null.
        if (found == definitionOf_.end()) continue;
        RoleValues& own = values[s].emplace();
        for (int role = 0; role < kRoleCount; ++role) {
            const Collected& collected = collected_[static_cast<std::size_t>(found->second)][role];
            // Points into collected_ without copying, so several series can share one definition.
            // collected_ must stay unchanged until writeChartPart() returns. Null stands for a
            // role that the series lacks or that was not bound.
            own[role] = collected.column >= 0 && series[s].regions[role] ? &collected.values : nullptr;
        }
    }
    bool replaced = false;
    const Status written = writeChartPart(
        part, series, values, [&output](std::string_view piece) { return output.write(piece); }, replaced);
    // A report can have many chart parts, so the flag limits the warning to one per run; init()
    // resets it.
    if (replaced && !std::exchange(replacedSaid_, true)) {
        warn(
            formatMessage("\nWARNING writing to report file '%1': some values hold characters that XML cannot hold; "
                          "each is written as U+FFFD\n",
                          expandFile(settings_.output)));
    }
    return written;
}

void WriteReportAction::emitStatusRow() {
    OneRow& row = getOutputRowForOutputPin(0);
    row.setNumberOfColumns(1);
    row.setColName(0, "WriteReportStatus");
    row.setMetaType(0, MetaType::Text);
    row.setCol(0, statusCell_.cell());
    setRowReadyForOutput(0);
}

// Frees the gathered values, which can be as large as the input. init() sizes both lists anew, so
// it has to run before the next run().
Status WriteReportAction::close() {
    collected_.clear();
    rolesUsed_.clear();
    return Status::Ok;
}

}  // namespace brisvane

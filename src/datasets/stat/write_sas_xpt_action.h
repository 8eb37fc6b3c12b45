/*
 * Holds the settings and the running state of an action that writes table rows as one member of a
 * SAS transport file. RowWriterAction reaches it through the private overrides, and what one step
 * works out, such as the columns, the reference times and the open file, stays in members for the
 * next. Each chosen column gets a Kind and a descriptor, and the put methods then turn the cells
 * of a row into bytes.
 */
#pragma once

#include <QStringList>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "action/capped_warnings.h"
#include "action/row_writer_action.h"
#include "datasets/stat/sas_columns.h"
#include "datasets/stat/sas_output_file.h"
#include "datasets/stat/string_widths.h"
#include "datasets/stat/xpt_records.h"

namespace brisvane {

struct XptWriterSettings {
    QString fileName;
    QString dsName;
    QString dsLabel;
    int openMode = 0;        // 0 a new file, else appended
    // The limit counts bytes, not letters: in UTF-8 a name of 20 two-byte letters takes 40 and is
    // an error in mode 1.
    int columnNameMode = 0;  // 0 the name, 1 the name, an error beyond 32 bytes, 2 C0, C1, ... labelled with it
    int encoding = 0;        // 0 UTF-8, else Latin-1
    int stringStorage = 0;   // 0 a text wider than its column stops the run, else it is cut
    double f1 = 1.0;         // kept and saved only
    int f2 = 0;
    RowFilterSettings filter;
    bool writeAllColumns = true;
    bool createDir = false;
    bool checkNameCollision = true;
    QString dateFormat;
    QString dateTimeFormat;
    int dft = 0;
    int dtft = 0;
    int elapsedTimeUnit = 2;  // 0 seconds, 1 minutes, 2 hours, 3 days, 4 weeks
    // The same codes as elapsedTimeUnit.
    int elapsedDateTimeUnit = 2;
    QString refDate;
    QString refDateTime;
    QStringList colWrite;
    QStringList dates;
    QStringList dateTimes;
    QStringList elapsedDates;
    QStringList elapsedDateTimes;

    // The keys are spelled out apart from the field names, so a field can be renamed without
    // touching them. The method is not const: a const object such as settings_ has to be copied
    // before it can be visited.
    template <class Visitor>
    void visit(Visitor& setting) {
        setting.file("fileName", fileName);
        setting("dsName", dsName);
        setting("dsLabel", dsLabel);
        setting("openMode", openMode);
        setting("columnNameMode", columnNameMode);
        setting("encoding", encoding);
        setting("stringStorage", stringStorage);
        setting("f1", f1);
        setting("f2", f2);
        // The filter's own entries come at this place in the sequence, between f2 and
        // writeAllColumns.
        filter.visit(setting);
        setting("writeAllColumns", writeAllColumns);
        setting("createDir", createDir);
        setting("checkNameCollision", checkNameCollision);
        setting("dateFormat", dateFormat);
        setting("dateTimeFormat", dateTimeFormat);
        setting("dft", dft);
        setting("dtft", dtft);
        setting("elapsedTimeUnit", elapsedTimeUnit);
        setting("elapsedDateTimeUnit", elapsedDateTimeUnit);
        setting("refDate", refDate);
        setting("refDateTime", refDateTime);
        setting.list("ColWrite", colWrite);
        setting.list("Date", dates);
        setting.list("DateTime", dateTimes);
        setting.list("DateET", elapsedDates);
        setting.list("DateTimeET", elapsedDateTimes);
    }
};

// Writes one member of a SAS transport file, version 5: a new file, or appended to one.
class WriteSASXPTAction : public RowWriterAction {
public:
    static constexpr char kTag[] = "writeSASXPT";

    WriteSASXPTAction(const XMLNode& node, GlobalParameters* parameters);

    void saveSettings(QTextStream& out, const QString& hostText) const override;

private:
    enum class Kind { DateText, ElapsedDate, DateTimeText, ElapsedDateTime, Double, Key, Utf8Text, Latin1Text };

    // Keeps the Kind beside the index, so that writing a cell needs no second look at the column's
    // type.
    struct Column {
        int index;  // in the row
        Kind kind;
        int length;
        QString name;  // for messages
    };

    RowFilterSettings filterSettings() const override { return settings_.filter; }
    QString errorHead() const override;
    Status prepare() override;
    Status begin(const OneRow& row) override;
    Status write(const OneRow& row) override;
    Status finish() override;
    void release() override;

    Status describeColumns(const OneRow& row, const std::vector<SasColumn>& chosen, std::string& descriptors);
    // The descriptor holds views, not copies: the texts it is given must live until xpt::namestr
    // has put them into bytes.
    Status chooseKind(MetaType type, const SasColumn& chosen, Column& column, xpt::Namestr& descriptor);
    Status openFile();
    // Optional because 0 is itself a time, the start of 1970, and so cannot stand for a failure.
    std::optional<std::int64_t> referenceTime(const QString& setting);
    // `out` is passed by value, so the caller has to step on by the column's length itself.
    [[nodiscard]] bool putCell(char* out, const Column& column, const OneRow& row);
    void putNumber(char* out, double value);
    void putDays(char* out, std::int64_t seconds);
    [[nodiscard]] bool putText(char* out, const Column& column, Cell cell);
    Status failToOpen();
    Status failToWrite();

    // Const for the whole run; values derived from it, such as the expanded file name, have
    // members of their own.
    const XptWriterSettings settings_;
    const StringWidths widths_;

    QString fileName_;  // expanded
    std::unique_ptr<SasOutputFile> file_;
    std::vector<Column> columns_;
    // In bytes. Three observations of 24 make 72, after which xpt::paddingAfter asks for 8 blanks
    // to fill the record.
    int observationLength_ = 0;
    std::uint64_t rowNumber_ = 0;
    QString dateFormat_;
    QString dateTimeFormat_;
    std::int64_t dateReference_ = 0;  // seconds since 1970
    std::int64_t dateTimeReference_ = 0;
    // A member, so that its storage can serve again for the next cell; a view into it holds only
    // until then.
    std::string text_;  // the UTF-8 of a text cell
    // The notice starts with a blank because it is joined to a warning, while the one below stands
    // alone and ends its own line.
    CappedWarnings tooWide_{50, CappedWarnings::Notice::AppendedToNext, " Some more warning(s) are not reported."};
    CappedWarnings outOfRange_{50, CappedWarnings::Notice::InsteadOfNext,
                               "Warning: further numbers out of the IBM range are not reported.\n"};
};

}  // namespace brisvane

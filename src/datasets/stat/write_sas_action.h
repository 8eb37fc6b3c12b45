/*
 * Declares the action that writes rows to a SAS7BDAT file, with its settings. The settings and
 * widths are fixed when the action is built, while the remaining members belong to one run:
 * begin() fills them, write() uses them for each row and release() drops the columns, the file and
 * the writer.
 */
#pragma once

#include <QStringList>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "action/row_writer_action.h"
#include "datasets/stat/sas7bdat_writer.h"
#include "datasets/stat/sas_columns.h"
#include "datasets/stat/sas_output_file.h"
#include "datasets/stat/string_widths.h"

namespace brisvane {

struct SasWriterSettings {
    QString fileName;
    int columnNameMode = 0;  // 0 the name cut to 32 bytes, 1 the name, an error beyond them, 2 C0, C1, ... labelled
    double f1 = 1.0;         // kept and saved only
    int f2 = 0;
    RowFilterSettings filter;
    bool writeAllColumns = true;
    bool createDir = false;
    bool checkNameCollision = true;
    QStringList colWrite;

    // Loading and saving share this one list of settings, so a renamed key no longer finds the
    // value in settings saved earlier.
    template <class Visitor>
    void visit(Visitor& setting) {
        setting.file("fileName", fileName);
        setting("columnNameMode", columnNameMode);
        setting("f1", f1);
        setting("f2", f2);
        filter.visit(setting);
        setting("writeAllColumns", writeAllColumns);
        setting("createDir", createDir);
        setting("checkNameCollision", checkNameCollision);
        setting.list("ColWrite", colWrite);
    }
};

// Writes a SAS7BDAT data set through ReadStat's writer.
class WriteSASAction : public RowWriterAction {
public:
    static constexpr char kTag[] = "writeSAS";

    WriteSASAction(const XMLNode& node, GlobalParameters* parameters);

    void saveSettings(QTextStream& out, const QString& hostText) const override;

private:
    // Tells write() how to read a cell: as a double's bits, as a 32-bit key or as packed UTF-16.
    enum class Kind { Double, Key, Text };

    struct Column {
        int index;  // in the row
        Kind kind;
        // In bytes of UTF-8.
        int width;  // of a text
        std::string name;
    };

    RowFilterSettings filterSettings() const override { return settings_.filter; }
    QString errorHead() const override;
    Status prepare() override;
    Status begin(const OneRow& row) override;
    Status write(const OneRow& row) override;
    Status finish() override;
    void release() override;

    // False means that the error is already reported.
    [[nodiscard]] bool putText(std::uint8_t* out, const Column& column, Cell cell);
    Status failToOpen();
    Status failInLibrary(readstat_error_t error);

    const SasWriterSettings settings_;
    const StringWidths widths_;

    QString fileName_;  // expanded
    // In the order of the writer's offsets.
    std::vector<Column> columns_;
    std::unique_ptr<SasOutputFile> file_;
    // Works on *file_, so it must not outlive it.
    std::unique_ptr<Sas7bdatWriter> writer_;
    // Kept between cells to reuse its memory.
    std::string text_;  // the UTF-8 of a text cell
};

}  // namespace brisvane

/*
 * Declares the settings of an action that reads DBF files and the action itself, which works
 * through a list of files one table at a time. Its optional members hold the progress: the
 * decoders are there from init() on, the columns from the first table on, and a table only while
 * it is being read.
 */
#pragma once

#include <optional>

#include "action/action.h"
#include "action/file_list.h"
#include "action/table_columns.h"
#include "datasets/dbf/dbf_table.h"

namespace brisvane {

struct DbfSettings {
    enum class Encoding : int { Latin1 = 0, AnsiCodePage = 1, Utf8 = 2 };  // any other value is Latin-1

    // Limited to 0 to 1024 when a table starts.
    int bufferSize = 1;  // MiB
    Encoding encoding = Encoding::Latin1;
    bool useDBT = true;  // only kept and saved
    bool dbtInRam = false;
    bool level7 = false;
    QString fileName;

    template <class Visitor>
    void visit(Visitor& setting) {
        setting("bufferSize", bufferSize);
        setting("encoding", encoding);
        setting("useDBT", useDBT);
        setting("dbtInRam", dbtInRam);
        setting("level7", level7);
        // Goes through file() and not the plain call, so a visitor can tell the path from the
        // other settings.
        setting.file("fileName", fileName);
    }
};

// Reads dBase and FoxPro tables.
class ReadXBFAction : public ReaderAction {
public:
    static constexpr char kTag[] = "ReadXBF";

    ReadXBFAction(const XMLNode& node, GlobalParameters* parameters);

    void saveSettings(QTextStream& out, const QString& hostText) const override;
    Status init() override;
    Status close() override;
    StepResult run();

private:
    StepResult openNextTable();
    Status startTable(InputFile file);
    Status adoptColumns();
    QString decodeFieldName(std::string_view bytes);
    StepResult readBlock();
    void finishTable();
    Status failToRead(const QString& reason);

    const DbfSettings settings_;

    std::optional<TextDecoder> textDecoder_;
    std::optional<TextDecoder> nameDecoder_;
    // Filled by the first run(), not by init().
    FileList files_;
    std::optional<TableColumns> columns_;  // those of the first table
    // Empty between tables, which tells run() to open the next file.
    std::optional<DbfTable> table_;
};

}  // namespace brisvane

/*
 * Declares the action that reads Parquet files and its settings. The settings are loaded once and
 * stay constant; the other members are the state of a run, which init and close set back and run
 * carries from call to call.
 */
#pragma once

#include <QStringList>

#include <mutex>
#include <optional>

#include "action/action.h"
#include "action/file_list.h"
#include "action/table_columns.h"
#include "common/cells.h"
#include "datasets/parquet/parquet_reader.h"

namespace brisvane {

struct ParquetReaderSettings {
    enum class Selection : int { All = 0, Listed = 1, FromPin = 2 };

    bool fileNameFromPin = false;
    bool abortIfMissing = true;
    bool int64ToKey = true;
    Selection columnSelection = Selection::All;
    bool outputFilenames = false;
    QString fileName;
    QStringList columnsToRead;

    // Hands each field to the visitor under its stored name, case included. A field left out here
    // is not visited and keeps its default.
    template <class Visitor>
    void visit(Visitor& setting) {
        setting("fileNameFromPin", fileNameFromPin);
        setting("abortIfMissing", abortIfMissing);
        setting("int64ToKey", int64ToKey);
        setting("columnSelection", columnSelection);
        setting("outputFilenames", outputFilenames);
        setting.file("fileName", fileName);
        setting.list("ColumnsToRead", columnsToRead);
    }
};

// Reads Parquet files of flat schemas.
class ReadParquetAction : public ReaderAction {
public:
    static constexpr char kTag[] = "readParquet";

    ReadParquetAction(const XMLNode& node, GlobalParameters* parameters);

    void saveSettings(QTextStream& out, const QString& hostText) const override;
    Status init() override;
    Status close() override;
    float computeCompletion() const override;
    // The first call takes the inputs; each call that returns CallAgain has made one row ready.
    StepResult run();

private:
    Status takeInputs();
    StepResult nextFile();
    StepResult emitFirstRow();
    StepResult endOfFile(parquet::ParquetReader::Outcome outcome);
    void replaceReader(bool withNew);
    void warnOfRowCount();

    const ParquetReaderSettings settings_;

    // Tells the first call of run, which takes the inputs, from the later ones.
    bool started_ = false;
    QStringList selection_;
    FileList files_;
    std::optional<TableColumns> columns_;  // those of the first file that gave a row
    // Files that opened but failed at their first row.
    int unreadFiles_ = 0;
    OwnedTextCell fileNameCell_;
    mutable std::mutex readerMutex_;
    std::unique_ptr<parquet::ParquetReader> reader_;  // guarded by the mutex, as are these two
    qsizetype readerFile_ = 0;
    qsizetype fileCount_ = 1;
};

}  // namespace brisvane

#pragma once

#include <QSet>
#include <QStringList>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "action/row_writer_action.h"
#include "datasets/parquet/parquet_writer.h"
#include "io/pending_file.h"

namespace brisvane {

struct ParquetWriterSettings {
    enum class Split : int { None = 0, BySize = 1, ByValue = 2 };
    enum class KeyStorage : int { UnsignedInt32 = 0, Int32 = 1, Int64 = 2 };

    int pageSize = 64;      // KiB
    int rowGroupSize = 50;  // MiB
    KeyStorage keyStorage = KeyStorage::Int64;
    QString splitVar;
    bool writeAllColumns = true;
    bool createDir = false;
    bool checkNameCollision = true;
    int segmentSize = 100;  // MiB; read as any number, its fraction dropped and its range that of an int
    Split split = Split::None;
    RowFilterSettings filter;
    QString file;

    template <class Visitor>
    void visit(Visitor& setting) {
        setting("pageSize", pageSize);
        setting("rowGroupSize", rowGroupSize);
        setting("keyStorage", keyStorage);
        setting("splitVar", splitVar);
        setting("writeAllColumns", writeAllColumns);
        setting("createDir", createDir);
        setting("checkNameCollision", checkNameCollision);
        setting("segmentSize", segmentSize);
        setting("split", split);
        filter.visit(setting);
        setting.file("file", file);
    }
};

// Writes rows into Parquet files: one, a series cut by size, or one for each value of a column.
class WriteParquetAction : public RowWriterAction {
public:
    static constexpr char kTag[] = "writeParquet";

    WriteParquetAction(const XMLNode& node, GlobalParameters* parameters);

    void saveSettings(QTextStream& out, const QString& hostText) const override;

private:
    using Split = ParquetWriterSettings::Split;

    // A file being written under its temporary name.
    struct OutputFile {
        OutputFile(const GlobalParameters& run, const QString& finalName) : pending(run, finalName) {}
        PendingFile pending;
        parquet::ParquetWriter engine;
    };

    RowFilterSettings filterSettings() const override { return settings_.filter; }
    QString errorHead() const override;
    Status prepare() override;
    Status begin(const OneRow& row) override;
    Status write(const OneRow& row) override;
    Status finish() override;
    void release() override;

    Status chooseColumns(const OneRow& row);
    Status bindSplit(const OneRow& row);
    // Null when the row goes to no file; `failed` then says whether the run must stop.
    OutputFile* fileFor(const OneRow& row, bool& failed);
    std::unique_ptr<OutputFile> openNextFile(const QString& namePart);
    Status closeFile(std::unique_ptr<OutputFile> file);
    QString namePartOf(const OneRow& row) const;

    const ParquetWriterSettings settings_;
    const QStringList columnNames_;

    std::vector<int> columns_;
    QStringList chosenNames_;
    std::string letters_;
    std::vector<Cell> cells_;
    int segment_ = 0;
    int splitColumn_ = -1;
    bool splitOnKey_ = false;
    bool sorted_ = false;
    bool toldOfSurrogates_ = false;
    QByteArray splitValue_;
    std::unique_ptr<OutputFile> current_;
    QSet<QString> opened_;                             // the final names of this run
    std::map<QByteArray, std::size_t> byValue_;        // the index in `files_` of each value's file
    std::vector<std::unique_ptr<OutputFile>> files_;   // in the order of opening
    std::vector<std::unique_ptr<OutputFile>> closed_;  // complete, in the order in which they are moved into place
};

}  // namespace brisvane

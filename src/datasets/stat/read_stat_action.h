#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "action/action.h"
#include "action/file_list.h"
#include "action/table_columns.h"
#include "common/cells.h"
#include "datasets/stat/row_ring.h"
#include "datasets/stat/stat_file_parser.h"

namespace brisvane {

struct StatReaderSettings {
    StatFormat fileFormat = StatFormat::Sas7bdat;
    bool fileNameFromPin = false;
    bool outputFilenames = false;
    bool columnNamefromLabel = false;
    bool extractLabels = false;
    int bufferSize = 2;  // MiB
    QString encoding = "UTF-8";
    QString fileName;

    template <class Visitor>
    void visit(Visitor& setting) {
        setting.always("fileFormat", fileFormat);
        setting("fileNameFromPin", fileNameFromPin);
        setting("outputFilenames", outputFilenames);
        setting("columnNamefromLabel", columnNamefromLabel);
        setting("extractLabels", extractLabels);
        setting("bufferSize", bufferSize);
        setting("encoding", encoding);
        setting.file("fileName", fileName);
    }
};

// Reads SAS7BDAT, SPSS and Stata files. Each file is parsed on a thread of its own, ahead of the rows that the
// run routine hands out; the cells point into the ring that the two share.
class ReadStatAction : public ReaderAction {
public:
    static constexpr char kTag[] = "readStat";

    ReadStatAction(const XMLNode& node, GlobalParameters* parameters);
    ~ReadStatAction() override;

    void saveSettings(QTextStream& out, const QString& hostText) const override;
    Status init() override;
    Status close() override;
    void wakeAll() override;
    StepResult run();

private:
    [[nodiscard]] bool openNextFile();
    Status listFiles();
    Status startFile();
    Status adoptColumns();
    Status endFile();
    Status reportFailure(bool beforeFirstRow);
    void joinReader();

    const StatReaderSettings settings_;

    std::mutex ringGuard_;  // wakeAll may come from any thread
    std::unique_ptr<RowRing> ring_;
    bool listed_ = false;
    FileList files_;
    ValueLabels labels_;
    std::optional<TableColumns> firstColumns_;
    int variableCount_ = 0;
    OwnedTextCell fileNameCell_;
    std::unique_ptr<StatFileParser> parser_;
    std::thread reader_;
};

}  // namespace brisvane

#pragma once

#include <QStringList>

#include <functional>
#include <optional>

#include "action/action.h"
#include "action/file_list.h"
#include "office/excel_reader/excel_reader_settings.h"

namespace brisvane {

// The workbooks that an Excel reader reads: those that its file name means, or those that the rows of input pin 0
// name, each with a sheet name from the same row when the sheet is chosen that way.
class WorkbookList {
public:
    struct Source {
        bool fromPin;
        QString fileName;
        QString fileColumn;                  // empty: the first column
        std::optional<QString> sheetColumn;  // none: the rows name no sheets
        bool abortIfMissing;
        int timeOut;
    };

    template <WorkbookFormat kFormat>
    static Source sourceOf(const ExcelReaderSettings<kFormat>& settings) {
        return {.fromPin = settings.fileNameFromPin,
                .fileName = settings.fileName,
                .fileColumn = settings.colFile,
                .sheetColumn =
                    settings.sheetMode == SheetMode::ByNameFromPin ? std::optional(settings.colSheet) : std::nullopt,
                .abortIfMissing = settings.abortIfMissing,
                .timeOut = settings.timeOut};
    }

    // Takes every row of the pin, or expands the file name. Nothing when there is nothing to read: that is reported.
    static std::optional<WorkbookList> make(Action& action, const Source& source);

    enum class [[nodiscard]] Next{Opened, NoneLeft, Stopped};

    // Steps to the next workbook that `tryToOpen` opens. One that does not open is waited for, then skipped or an
    // error, as the settings say.
    Next openNext(Action& action, const std::function<bool(const QString& path)>& tryToOpen);

    QString currentPath() const { return files_.currentPath(); }
    // The sheet that the current workbook's row named; empty without one.
    QString sheetNameFromPin() const { return files_.index() < sheetNames_.size() ? sheetNames_[files_.index()] : ""; }
    float completion(float fractionOfFile) const { return files_.completion(fractionOfFile); }

private:
    WorkbookList(FileList files, QStringList sheetNames, const Source& source);

    FileList files_;
    QStringList sheetNames_;
    bool abortIfMissing_;
    int timeOut_;
};

}  // namespace brisvane

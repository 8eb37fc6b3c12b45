#pragma once

#include <QStringList>

namespace brisvane {

enum class WorkbookFormat { Xlsx, Xls };

enum class SheetMode : int { ByPosition = 0, ByName = 1, ByNameFromPin = 2 };
enum class ColumnMode : int { AsFound = 0, FromTo = 1, Count = 2 };
enum class RowMode : int { All = 0, From = 1, FromTo = 2, Count = 3 };
// What an error cell, or a cell that cannot be read, gives. Any other value gives the missing text.
enum class ErrorCellChoice : int { Missing = 0, Nan = 1, Empty = 2, Zero = 3, NotAvailable = 4 };

// The settings of both Excel readers, declared once. The XLS reader has a subset of them, saved in the same order.
// Column letters, sheet names and positions are expanded when they are used.
template <WorkbookFormat kFormat>
struct ExcelReaderSettings {
    static constexpr bool kXlsx = kFormat == WorkbookFormat::Xlsx;

    bool fileNameFromPin = false;
    int bufferSize = 1;  // MiB
    bool firstLineContainsColumnNames = true;
    bool dropEmptyLine = false;
    bool outputFilenames = false;
    bool mergeByName = false;
    bool readFormulas = false;
    bool abortIfMissing = true;
    int timeOut = 0;  // seconds; negative: without end
    QString colFile;  // empty: the first column
    QString colSheet = "SheetNames";
    SheetMode sheetMode = SheetMode::ByPosition;
    ColumnMode columnMode = ColumnMode::AsFound;
    RowMode rowMode = RowMode::All;
    QString sheetIdx = "1";
    QString sheetName = "Sheet1";
    QString columnStart1 = "A";
    QString columnStart2 = "A";
    QString columnEnd = "Z";
    int columnNumber = 100;
    int rowStart1 = 1;
    int rowStart2 = 1;
    int rowStart3 = 1;
    int rowEnd = 10000;
    int rowNumber = 10000;
    ErrorCellChoice ecc = ErrorCellChoice::Missing;
    QString dateFormat = "yyyyMMdd hh:mm:ss";
    bool autoDate = true;  // its default depends on the version of the flow
    bool allisDT = false;
    QString fileName;
    QStringList colDates;  // column letters

    template <class Visitor>
    void visit(Visitor& setting) {
        if constexpr (kXlsx) setting("bufferSize", bufferSize);
        setting("firstLineContainsColumnNames", firstLineContainsColumnNames);
        if constexpr (kXlsx) setting("dropEmptyLine", dropEmptyLine);
        setting("outputFilenames", outputFilenames);
        setting("mergeByName", mergeByName);
        if constexpr (kXlsx) setting("readFormulas", readFormulas);
        setting("abortIfMissing", abortIfMissing);
        setting("timeOut", timeOut);
        setting("colFile", colFile);
        setting("colSheet", colSheet);
        setting("sheetMode", sheetMode);
        setting("columnMode", columnMode);
        setting("rowMode", rowMode);
        setting("sheetIdx", sheetIdx);
        setting("sheetName", sheetName);
        setting("columnStart1", columnStart1);
        setting("columnStart2", columnStart2);
        setting("columnEnd", columnEnd);
        setting("columnNumber", columnNumber);
        setting("rowStart1", rowStart1);
        setting("rowStart2", rowStart2);
        setting("rowStart3", rowStart3);
        setting("rowEnd", rowEnd);
        setting("rowNumber", rowNumber);
        setting("ecc", ecc);
        if constexpr (kXlsx) {
            setting("dateFormat", dateFormat);
            setting.always("autoDate", autoDate);
            setting("allisDT", allisDT);
        }
        setting("fileNameFromPin", fileNameFromPin);
        setting.file("fileName", fileName);
        if constexpr (kXlsx) setting.list("ColDates", colDates);
    }
};

using XlsxReaderSettings = ExcelReaderSettings<WorkbookFormat::Xlsx>;
using XlsReaderSettings = ExcelReaderSettings<WorkbookFormat::Xls>;

// The oldest host that knows the XLSX reader's settings in use. The XLS reader's is always 2.74.
inline double minVersionToSave(const XlsxReaderSettings& settings) {
    const XlsxReaderSettings defaults;
    if (settings.autoDate || settings.allisDT) return 2.81;
    if (settings.colFile != defaults.colFile || settings.colSheet != defaults.colSheet ||
        settings.sheetMode == SheetMode::ByNameFromPin) {
        return 2.63;
    }
    if (!settings.abortIfMissing || settings.timeOut != 0) return 2.62;
    if (settings.readFormulas) return 2.58;
    if (settings.mergeByName) return 2.46;
    return 2.08;
}

}  // namespace brisvane

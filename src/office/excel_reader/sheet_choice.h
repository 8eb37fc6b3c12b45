#pragma once

#include <QStringList>

#include <optional>

#include "action/action.h"
#include "office/excel_reader/excel_reader_settings.h"

namespace brisvane {

// The sheet that an Excel reader wants from a workbook: by its position, counted from 1, or by its exact name.
class SheetChoice {
public:
    // `sheetNameFromPin` serves the mode that takes names from the input pin.
    template <WorkbookFormat kFormat>
    static SheetChoice of(const Action& action, const ExcelReaderSettings<kFormat>& settings,
                          const QString& sheetNameFromPin) {
        return SheetChoice(settings.sheetMode, action.expandString(settings.sheetIdx),
                           settings.sheetMode == SheetMode::ByNameFromPin ? sheetNameFromPin
                                                                          : action.expandString(settings.sheetName));
    }

    SheetChoice(SheetMode mode, const QString& position, QString name);

    // Whether the sheet at this position (counted from 0) with this name is the one.
    bool isWanted(qsizetype index, QStringView name) const;
    // The position of the first wanted sheet, counted from 0.
    std::optional<qsizetype> find(const QStringList& names) const;

    // Skips the workbook with a warning that says which sheets it has. `names` are those seen, in workbook order.
    void warnNotFound(Action& action, const QString& path, const QStringList& names) const;

private:
    SheetMode mode_;
    int position_;  // 0 when the setting is not a number
    QString name_;
};

}  // namespace brisvane

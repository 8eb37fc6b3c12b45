#pragma once

#include <QString>

#include "core/status.h"

namespace brisvane {

// Has the spreadsheet program open the workbook, recalculate and save it, through Windows Script Host and the script
// "brisvane_xlsx_update.vbs" in `folder`, which is written there unless a file of that name exists. It waits 30 s
// for the start and 180 s for the end. Fails when it could not start, did not end in time, or failed.
Status finaliseWithExcel(const QString& folder, const QString& workbook);

}  // namespace brisvane

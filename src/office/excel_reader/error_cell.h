#pragma once

#include "core/cell.h"
#include "office/excel_reader/excel_reader_settings.h"

namespace brisvane {

// The cell that stands for an error cell, by the "ecc" setting. It lives as long as the library.
Cell errorCellFor(ErrorCellChoice choice);

}  // namespace brisvane

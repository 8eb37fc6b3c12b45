#pragma once

#include <string>
#include <string_view>

#include "core/one_row.h"
#include "core/row_buffer.h"
#include "core/status.h"

// Tables as lines of UTF-8 with tabs between the cells; docs/host.md describes the format.
namespace brisvane {

// These append one line, with its line feed.
void appendTitleLine(std::string& out, const OneRow& row);
void appendRowLine(std::string& out, const OneRow& row);

// These take one line, without its line feed.
Result<> parseTitleLine(std::string_view line, OneRow& row);
Result<> parseRowLine(std::string_view line, OneRow& row, RowBuffer& cells);

}  // namespace brisvane

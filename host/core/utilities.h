#pragma once

#include <QString>

#include <span>
#include <string>

namespace brisvane {

// The iconv name of the "ANSI" code page: BRISVANE_CODEPAGE, or windows-1252.
std::string currentACPName();

// A copy that shares no memory with the original.
QString detach(const QString& text);

// Sorts the entries from `first` up to `end` of both arrays by key. Equal keys keep their order.
void sortIntInt(std::span<int> keys, std::span<int> values, std::size_t first, std::size_t end);

}  // namespace brisvane

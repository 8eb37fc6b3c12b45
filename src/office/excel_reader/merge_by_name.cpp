/*
 * Matches output columns to sheet columns by looking each output name up in the header.
 */
#include "office/excel_reader/merge_by_name.h"

namespace brisvane {

std::vector<int> mergeMapByName(const QStringList& outputNames, const HeaderNames& header, int mapSize) {
    std::vector<int> map(static_cast<std::size_t>(std::max(mapSize, 0)), -1);
    // Going backwards lets the first of two equal names overwrite the later one.
    for (int output = static_cast<int>(outputNames.size()) - 1; output >= 0; --output) {
        const std::optional<int> column = header.columnOf(outputNames[output]);
        if (column && *column >= 0 && *column < mapSize) map[static_cast<std::size_t>(*column)] = output;
    }
    return map;
}

}  // namespace brisvane

#pragma once

#include <QHash>
#include <QStringList>

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <vector>

namespace brisvane {

// The header of a later workbook, by the lower-cased text of its cells. Of equal texts the leftmost counts.
class HeaderNames {
public:
    void add(int sheetColumn, const QString& text) {
        int& column = columns_.try_emplace(text.toLower(), sheetColumn).first->second;
        column = std::min(column, sheetColumn);
    }

    std::optional<int> columnOf(const QString& outputName) const {
        const auto found = columns_.find(outputName.toLower());
        return found == columns_.end() ? std::nullopt : std::optional(found->second);
    }

private:
    std::unordered_map<QString, int> columns_;
};

// For each sheet column below `mapSize`, the first output column of the same name, or -1: the columns of the first
// workbook take those of a later one by their names, in any letter case.
std::vector<int> mergeMapByName(const QStringList& outputNames, const HeaderNames& header, int mapSize);

}  // namespace brisvane

#pragma once

#include <QStringList>

#include <climits>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "action/action.h"
#include "datasets/stat/string_widths.h"

namespace brisvane {

// What a SAS writer's file can hold, and how its messages name it.
struct SasFileLimits {
    const char* kind;        // "SAS" or "SAS XPT"
    std::size_t nameBytes;   // a longer name is cut
    std::size_t labelBytes;  // the same for a label
    int maxColumns;
    int minWidth;       // a narrower text column is refused
    int shortestWidth;  // a narrower text column is written this wide
    int maxWidth;
};

// ReadStat's own reader opens no more columns than these, nor texts wider, nor narrower than a byte.
inline constexpr SasFileLimits kSas7bdatLimits{.kind = "SAS",
                                               .nameBytes = 32,
                                               .labelBytes = std::string::npos,
                                               .maxColumns = 4095,
                                               .minWidth = 1,
                                               .shortestWidth = 1,
                                               .maxWidth = 32767};
// A transport file counts its variables in four digits and gives a value's length in 16 bits, which readers take as
// signed: a text wider than 32,767 bytes makes a file that they refuse.
inline constexpr SasFileLimits kXptLimits{.kind = "SAS XPT",
                                          .nameBytes = 8,
                                          .labelBytes = 40,
                                          .maxColumns = 9999,
                                          .minWidth = INT_MIN,
                                          .shortestWidth = 8,
                                          .maxWidth = 32767};

struct SasColumnSettings {
    bool writeAllColumns;
    const QStringList& colWrite;
    int columnNameMode;  // 0 the name, cut; 1 the name, an error beyond 32 bytes; 2 C0, C1, ... labelled with it
    bool latin1;         // names and labels in Latin-1, else UTF-8
    const StringWidths& widths;
    std::function<bool(const QString&)> writtenAsNumber;  // whatever the column's type, such as a date
};

struct SasColumn {
    int index;  // in the row
    QString columnName;
    std::string name;  // in the file
    std::string label;
    bool isText;
    int width;  // of a text
};

// The columns that a SAS writer writes, checked against what its file can hold before anything is written. Null when
// the run cannot go on, which has been reported.
std::optional<std::vector<SasColumn>> chooseSasColumns(Action& action, const OneRow& row, const QString& fileName,
                                                       const SasColumnSettings& settings, const SasFileLimits& limits);

// The longest start of a text that fits in so many bytes; a UTF-8 text is never cut inside a character.
std::string cutText(std::string_view text, std::size_t bytes, bool utf8);

}  // namespace brisvane

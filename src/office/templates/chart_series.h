#pragma once

#include <QString>

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/status.h"

// The chart series of a template's chart part that carry a tag "[[KEMData reference]]", and their literal caches.
namespace brisvane {

inline constexpr int kRoleCount = 5;  // categories or X, values or Y, bubble sizes, plus and minus error bars
inline constexpr int kChartTypeCount = 15;

struct ChartType {
    const char* element;                        // "c:barChart"
    std::array<const char*, kRoleCount> roles;  // "c:cat", or null where the type lacks the role
};

extern const std::array<ChartType, kChartTypeCount> kChartTypes;

struct Region {
    std::size_t begin;
    std::size_t end;
};

struct TaggedSeries {
    std::string reference;  // trimmed
    int chartType = 0;
    std::size_t tagOffset = 0;
    std::size_t tagLength = 0;  // from "[[" through "]]"
    std::array<std::optional<Region>, kRoleCount> regions;
    std::array<bool, kRoleCount> isNumber{};
};

// The tagged series of a part in text order. Each tag that is not in a known chart, or whose series has no values
// element, gives a warning instead.
std::vector<TaggedSeries> scanChartPart(std::string_view part, std::vector<QString>& warnings);

// Whether a value of a numeric cache is written as 0: empty, a sign alone, zeros, or no number at its start.
bool isZeroOrNotNumber(std::u16string_view text);

// The values of one series: for each role, the collected texts, or none where the role is not filled.
using RoleValues = std::array<const std::vector<std::u16string>*, kRoleCount>;

// Writes a part whose tagged series take these values: each bound series loses its tag, and its filled roles get
// literal caches. A series without values (none bound to it) stays as it is. A character of a value that XML cannot
// hold becomes U+FFFD, and sets `replaced`.
Status writeChartPart(std::string_view part, const std::vector<TaggedSeries>& series,
                      const std::vector<std::optional<RoleValues>>& values,
                      const std::function<Status(std::string_view)>& write, bool& replaced);

}  // namespace brisvane

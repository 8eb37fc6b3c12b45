/*
 * Finds tagged series in the XML of a chart part by plain text search and later writes the part
 * again with literal data in them. scanChartPart records byte offsets of each tag and of the role
 * elements behind it; writeChartPart turns these offsets into cuts and copies what lies between
 * them unchanged. The offsets hold only for the very text that was scanned, so both calls need the
 * same part. The table kChartTypes links the two steps, as a series stores its chart type as an
 * index into it.
 */
#include "office/templates/chart_series.h"

#include <algorithm>

#include "common/ascii.h"
#include "office/templates/markup_text.h"

namespace brisvane {
namespace {

constexpr std::string_view kTagStart = "[[kemdata ";

// The prefix must be given in lower case, since only the text's side is lowered.
bool startsWithIgnoringCase(std::string_view text, std::string_view lowerPrefix) {
    if (text.size() < lowerPrefix.size()) return false;
    for (std::size_t i = 0; i < lowerPrefix.size(); ++i)
        if (asciiLower(text[i]) != lowerPrefix[i]) return false;
    return true;
}

std::size_t findTag(std::string_view part, std::size_t from) {
    for (std::size_t at = part.find("[[", from); at != std::string_view::npos; at = part.find("[[", at + 1))
        if (startsWithIgnoringCase(part.substr(at), kTagStart)) return at;
    return std::string_view::npos;
}

// The closing > is part of the pattern, so the search for c:barChart needs the whole name and
// finds only start tags without attributes.
std::string openTag(const char* name) { return "<" + std::string(name) + ">"; }
std::string closeTag(const char* name) { return "</" + std::string(name) + ">"; }

// The chart element that encloses the tag, with where it closes.
std::optional<std::pair<int, std::size_t>> enclosingChart(std::string_view part, std::size_t tag) {
    for (int i = 0; i < kChartTypeCount; ++i) {
        // Takes the last start tag at or before the tag. If that element closes before the tag,
        // the tag is not inside it and the next type is tried.
        const std::size_t open = part.rfind(openTag(kChartTypes[i].element), tag);
        if (open == std::string_view::npos) continue;
        const std::size_t close = part.find(closeTag(kChartTypes[i].element), open);
        if (close != std::string_view::npos && close > tag) return std::pair{i, close};
    }
    return std::nullopt;
}

void findRoles(std::string_view part, std::size_t from, std::size_t seriesEnd, TaggedSeries& series) {
    const ChartType& type = kChartTypes[static_cast<std::size_t>(series.chartType)];
    for (int role = 0; role < kRoleCount; ++role) {
        // The default when no known cache is found inside: categories are text, all other roles
        // numbers.
        series.isNumber[role] = role != 0;
        const char* const name = type.roles[role];
        if (!name) continue;
        const std::size_t open = part.find(openTag(name), from);
        // The search runs on to the end of the part, so a hit at or behind seriesEnd belongs to
        // something later and the role stays without a region.
        if (open == std::string_view::npos || open >= seriesEnd) continue;
        const std::size_t close = part.find(closeTag(name), open);
        if (close == std::string_view::npos) continue;  // no sound end: left as it is
        const Region region{open, close + closeTag(name).size()};
        series.regions[role] = region;
        const std::string_view inside = part.substr(open, region.end - open);
        // The order of this list decides, not the order in the text: the first kind found anywhere
        // in the element wins. Categories held in a c:numRef therefore become numeric.
        for (const auto& [kind, number] :
             {std::pair{"<c:numLit>", true}, {"<c:numRef>", true}, {"<c:strLit>", false}, {"<c:strRef>", false}}) {
            if (inside.find(kind) != std::string_view::npos) {
                series.isNumber[role] = number;
                break;
            }
        }
        // Error bar amounts are numbers whatever cache the template holds.
        if (role >= 3) series.isNumber[role] = true;
    }
}

}  // namespace

// The position of a role in each row is its index in regions, isNumber and RoleValues, and the
// position of a row is the series' chartType. A null entry means that findRoles does not look for
// that role.
const std::array<ChartType, kChartTypeCount> kChartTypes = {{
    {"c:barChart", {"c:cat", "c:val", nullptr, "c:plus", "c:minus"}},
    {"c:bar3DChart", {"c:cat", "c:val", nullptr, nullptr, nullptr}},
    {"c:lineChart", {"c:cat", "c:val", nullptr, "c:plus", "c:minus"}},
    {"c:line3DChart", {"c:cat", "c:val", nullptr, nullptr, nullptr}},
    {"c:pieChart", {"c:cat", "c:val", nullptr, nullptr, nullptr}},
    {"c:ofPieChart", {"c:cat", "c:val", nullptr, nullptr, nullptr}},
    {"c:pie3DChart", {"c:cat", "c:val", nullptr, nullptr, nullptr}},
    {"c:areaChart", {"c:cat", "c:val", nullptr, nullptr, nullptr}},
    {"c:area3DChart", {"c:cat", "c:val", nullptr, nullptr, nullptr}},
    {"c:scatterChart", {"c:xVal", "c:yVal", nullptr, nullptr, nullptr}},
    {"c:stockChart", {"c:cat", "c:val", nullptr, nullptr, nullptr}},
    {"c:surface3DChart", {"c:cat", "c:val", nullptr, nullptr, nullptr}},
    {"c:doughnutChart", {"c:cat", "c:val", nullptr, nullptr, nullptr}},
    {"c:bubbleChart", {"c:xVal", "c:yVal", "c:bubbleSize", nullptr, nullptr}},
    {"c:radarChart", {"c:cat", "c:val", nullptr, nullptr, nullptr}},
}};

std::vector<TaggedSeries> scanChartPart(std::string_view part, std::vector<QString>& warnings) {
    std::vector<TaggedSeries> found;
    for (std::size_t tag = findTag(part, 0); tag != std::string_view::npos;) {
        const std::size_t end = part.find("]]", tag);
        const auto chart = enclosingChart(part, tag);
        // Without an end, only the tag's prefix is passed over, so that a tag behind it is still
        // found.
        const std::size_t last = end == std::string_view::npos ? tag + kTagStart.size() : end;
        const std::string tagText(part.substr(tag, std::min(part.size(), last + 2) - tag));
        // A "]]" behind the chart's end tag belongs to other text, so such a tag counts as not
        // closed within its chart.
        if (!chart || end == std::string_view::npos || end > chart->second) {
            warnings.push_back("\nwarning: couldn't find chart type for tag " + QString::fromStdString(tagText));
        } else {
            TaggedSeries series;
            series.chartType = chart->first;
            series.tagOffset = tag;
            // For [[KEMData Sales]] at offset 100, end is 115, the length is 17, and the reference
            // is the 5 characters after the 10 of the prefix.
            series.tagLength = end + 2 - tag;
            series.reference = std::string(trimmed(part.substr(tag + kTagStart.size(), end - tag - kTagStart.size())));
            // A missing end tag gives npos, which min turns into the end of the part.
            const std::size_t seriesEnd = std::min(part.find("</c:ser>", end + 2), part.size());
            findRoles(part, end + 2, seriesEnd, series);
            if (series.regions[1])
                found.push_back(std::move(series));
            else
                warnings.push_back("\nwarning: couldn't find y-Axis for tag " + QString::fromStdString(tagText));
        }
        tag = findTag(part, last + 1);
    }
    return found;
}

bool isZeroOrNotNumber(std::u16string_view t) {
    std::size_t i = 0;
    const std::size_t n = t.size();
    if (n == 0) return true;
    if (t[0] == u'+' || t[0] == u'-') {
        if (n == 1) return true;
        i = 1;
    }
    // The increment also steps over a single leading zero, so "0" ends here, "0.5" goes on to the
    // point, and "05" is judged by its 5.
    if (t[i] == u'0' && ++i == n) return true;
    if (t[i] == u'.') {
        if (++i == n) return true;
        while (t[i] == u'0')
            if (++i == n) return true;
    }
    // Judges the first character after the sign, the zero and the point: "-0.00" has already
    // returned true, ".5" gives false, and "0x" gives true.
    return !(t[i] >= u'0' && t[i] <= u'9');
}

namespace {

// Written a piece at a time, so that a long list is not held twice and a stopped run ends soon.
Status writeLiteralCache(const TaggedSeries& series, const RoleValues& values, int role,
                         const std::function<Status(std::string_view)>& write, bool& replaced) {
    constexpr std::size_t kPieceSize = 1 << 16;
    const char* const name = kChartTypes[static_cast<std::size_t>(series.chartType)].roles[role];
    const std::string kind = series.isNumber[role] ? "num" : "str";
    const std::vector<std::u16string>& own = *values[role];
    // The count includes the points left out below, as the idx values keep their place in the full
    // list.
    std::string out = openTag(name) + "<c:" + kind + "Lit><c:ptCount val=\"" + std::to_string(own.size()) + "\"/>";
    // A point is left out where a filled category, value or size is empty; a shorter list counts as empty there.
    const auto emptyAt = [&](std::size_t i) {
        // Looks at the first three roles whichever role is being written, so that their caches
        // leave out the same points. With categories A, empty, C and values 1, 2, 3, both hold idx
        // 0 and 2 under a ptCount of 3. An empty error bar amount does not drop a point but is
        // written as 0.
        for (int r = 0; r < 3; ++r)
            if (values[r] && (i >= values[r]->size() || (*values[r])[i].empty())) return true;
        return false;
    };
    for (std::size_t i = 0; i < own.size(); ++i) {
        if (emptyAt(i)) continue;
        out += "<c:pt idx=\"" + std::to_string(i) + "\"><c:v>";
        if (series.isNumber[role] && isZeroOrNotNumber(own[i]))
            out += '0';
        else
            replaced |= appendMarkupText(out, own[i], {});
        out += "</c:v></c:pt>";
        if (out.size() >= kPieceSize) {
            if (failed(write(out))) return Status::Failed;
            out.clear();
        }
    }
    return write(out + "</c:" + kind + "Lit>" + closeTag(name));
}

}  // namespace

Status writeChartPart(std::string_view part, const std::vector<TaggedSeries>& series,
                      const std::vector<std::optional<RoleValues>>& values,
                      const std::function<Status(std::string_view)>& write, bool& replaced) {
    // What the bound series replace: each tag by nothing, each filled role by its cache. A series whose name holds
    // two tags is found twice with the same roles, which are filled once, from the first.
    struct Cut {
        Region region;
        std::size_t series;
        std::optional<int> role;
    };
    std::vector<Cut> cuts;
    for (std::size_t s = 0; s < series.size(); ++s) {
        // values runs parallel to series, so it must have at least as many entries.
        if (!values[s]) continue;
        const TaggedSeries& one = series[s];
        cuts.push_back({{one.tagOffset, one.tagOffset + one.tagLength}, s, std::nullopt});
        for (const int role : {3, 4, 0, 1, 2})
            if ((*values[s])[role] && one.regions[role]) cuts.push_back({*one.regions[role], s, role});
    }
    // Cuts must be in text order for the single pass below. Stability keeps the first of two
    // series that share a region in front.
    std::stable_sort(cuts.begin(), cuts.end(),
                     [](const Cut& a, const Cut& b) { return a.region.begin < b.region.begin; });
    std::size_t p = 0;
    for (const Cut& cut : cuts) {
        // Drops a cut that begins inside what is already replaced, such as the same role found
        // through a second tag.
        if (cut.region.begin < p) continue;
        if (failed(write(part.substr(p, cut.region.begin - p)))) return Status::Failed;
        // A cut without a role is a tag, for which nothing is written.
        if (cut.role && failed(writeLiteralCache(series[cut.series], *values[cut.series], *cut.role, write, replaced)))
            return Status::Failed;
        p = cut.region.end;
    }
    return write(part.substr(p));
}

}  // namespace brisvane

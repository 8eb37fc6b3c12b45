/*
 * Reads the output levels from the settings and writes them back. loadLevels fills only the
 * settings fields of levels and items; the prepared ones keep their defaults until the level
 * engine sets them. Settings without levels give a single one built from the fallback. Saving
 * leaves out what loading would fill in by itself, so the defaults on both sides have to match.
 */
#include "jsonxml/writer/output_levels.h"

#include "action/settings.h"
#include "core/xml_values.h"

namespace brisvane {
namespace {

OutputItem loadItem(const XMLNode& node) {
    OutputItem item;
    item.type = xmltoi(node.getAttribute("type"), 0);
    item.text = xmltoa(node.getAttribute("text"));
    item.calledLevel = xmltoa(node.getAttribute("calledLevel"));
    item.p1 = xmltoa(node.getAttribute("p1"));
    item.columns = fromXMLSL(node);
    return item;
}

OutputLevel loadLevel(const XMLNode& node, bool withSeparators) {
    OutputLevel level;
    level.name = xmltoa(node.getAttribute("name"));
    level.partitionCol = xmltoa(node.getAttribute("partitionCol"));
    // A missing attribute counts as true, but only for a format with separators; for others the
    // result is false whatever the settings say.
    level.commaSeparated = withSeparators && xmltob(node.getAttribute("commaSeparated"), true);
    for (const XMLNode& child : node.children()) level.items.push_back(loadItem(child));
    return level;
}

OutputItem textItem(const char* text) {
    OutputItem item;
    item.text = text;
    return item;
}

std::vector<OutputLevel> defaultLevels(const XMLNode& settings, const DefaultLevel& fallback) {
    // These numbers go into the item's type, so a format that uses this default level must give
    // them the same meaning, as JsonFormat does with AllMembers and ListedMembers.
    constexpr int kAllColumns = 1;
    constexpr int kListedColumns = 2;
    OutputItem columns;
    if (xmltob(settings.getAttribute("writeAllColumns"), true)) {
        columns.type = kAllColumns;
    } else {
        columns.type = kListedColumns;
        columns.columns = fromXMLSL(settings.getChildNode("ToWrite"));
    }
    // The level has no call, so the engine writes one record for each row: the opening text, the
    // columns, the closing text.
    std::vector<OutputLevel> levels(1);
    levels[0].commaSeparated = fallback.commaSeparated;
    levels[0].items.push_back(textItem(fallback.open));
    levels[0].items.push_back(std::move(columns));
    levels[0].items.push_back(textItem(fallback.close));
    return levels;
}

void saveItem(QTextStream& out, const OutputItem& item) {
    out << "\t\t\t<Item";
    // Type 0 is left out because loadItem takes a missing type as 0.
    if (item.type != 0) out << " type='" << item.type << '\'';
    const auto text = [&out](const char* name, const QString& value) {
        if (!value.isEmpty()) out << ' ' << name << "='" << settingsEscaped(value) << '\'';
    };
    text("text", item.text);
    text("calledLevel", item.calledLevel);
    text("p1", item.p1);
    if (item.columns.isEmpty()) {
        out << "/>\n";
        return;
    }
    out << '>';
    toXML(item.columns, out);
    out << "</Item>\n";
}

}  // namespace

std::vector<OutputLevel> loadLevels(const XMLNode& settings, const DefaultLevel& fallback, bool withSeparators) {
    const XMLNode levelsNode = settings.getChildNode("Levels");
    // A `Levels` node without children counts as none, so an empty list that was saved comes back
    // as the default level.
    if (levelsNode.nChildNode() == 0) return defaultLevels(settings, fallback);
    std::vector<OutputLevel> levels;
    for (const XMLNode& child : levelsNode.children()) levels.push_back(loadLevel(child, withSeparators));
    return levels;
}

void saveLevels(QTextStream& out, const std::vector<OutputLevel>& levels, bool withSeparators) {
    out << "\t<Levels>\n";
    for (const OutputLevel& level : levels) {
        out << "\t\t<Level";
        if (!level.name.isEmpty()) out << " name='" << settingsEscaped(level.name) << '\'';
        if (!level.partitionCol.isEmpty()) out << " partitionCol='" << settingsEscaped(level.partitionCol) << '\'';
        // Only the value 0 is written, since loading takes a missing attribute as true.
        if (withSeparators && !level.commaSeparated) out << " commaSeparated='0'";
        out << ">\n";
        for (const OutputItem& item : level.items) saveItem(out, item);
        out << "\t\t</Level>\n";
    }
    out << "\t</Levels>\n";
}

}  // namespace brisvane

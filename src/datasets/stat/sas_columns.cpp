/*
 * Picks the columns to write and settles each one's name, label, kind and width against the
 * SasFileLimits of the file type. The checks on the whole set come first, then one pass builds the
 * columns in the order of the chosen indexes. The first limit broken fails the action and yields
 * no columns at all, while two names made equal by cutting only bring a warning.
 */
#include "datasets/stat/sas_columns.h"

#include <map>

#include "action/column_choice.h"
#include "common/message.h"

namespace brisvane {
namespace {

constexpr std::size_t kLongestName = 32;

}  // namespace

std::string cutText(std::string_view text, std::size_t bytes, bool utf8) {
    // In Latin-1 a character is one byte, so a plain byte cut cannot split one.
    return std::string(utf8 ? utf8Prefix(text, bytes) : text.substr(0, std::min(bytes, text.size())));
}

std::optional<std::vector<SasColumn>> chooseSasColumns(Action& action, const OneRow& row, const QString& fileName,
                                                       const SasColumnSettings& settings, const SasFileLimits& limits) {
    const auto refuse = [&](const QString& message) {
        (void)action.fail(message);
        return std::nullopt;
    };
    const QString kind = limits.kind;
    // Checked before the loop, which tests only for 1 and 2 and would treat any other value as 0.
    if (settings.columnNameMode < 0 || settings.columnNameMode > 2) {
        return refuse(formatMessage("ERROR: writing %1 file '%2': the columnNameMode %3 is unknown?", kind, fileName,
                                    settings.columnNameMode));
    }
    const std::vector<int> indexes = settings.writeAllColumns ? allColumns(row) : columnsAmong(row, settings.colWrite);
    if (indexes.empty())
        return refuse(formatMessage("ERROR: writing %1 file '%2': no columns to write?\n", kind, fileName));
    if (std::ssize(indexes) > limits.maxColumns) {
        return refuse(formatMessage("ERROR: writing %1 file '%2': %3 columns are more than the %4 that it can hold?",
                                    kind, fileName, static_cast<int>(indexes.size()), limits.maxColumns));
    }

    const bool utf8 = !settings.latin1;
    std::vector<SasColumn> columns;
    std::map<std::string, QString> names;
    for (const int index : indexes) {
        const QString& columnName = row.colName(index);
        // The limits count bytes in the file's encoding, so the name is converted before it is
        // measured: "é" takes two bytes in UTF-8 but one in Latin-1.
        const std::string full = utf8 ? columnName.toStdString() : columnName.toLatin1().toStdString();
        // This bound is separate from nameBytes: in mode 1 a 20-byte name passes here for a
        // transport file too, and is then cut to 8 bytes.
        if (settings.columnNameMode == 1 && full.size() > kLongestName) {
            return refuse(formatMessage("ERROR: writing %1 file '%2': column's name '%3' is too long (>32 chars)?",
                                        kind, fileName, columnName));
        }
        SasColumn column{
            .index = index, .columnName = columnName, .name = {}, .label = {}, .isText = false, .width = 0};
        if (settings.columnNameMode == 2) {
            // Numbered by place in the output, not in the row: row columns 3 and 7 become C0 and
            // C1.
            column.name = "C" + std::to_string(columns.size());
            column.label = cutText(full, limits.labelBytes, utf8);
        } else {
            column.name = cutText(full, limits.nameBytes, utf8);
            // Only where cutting made them equal: names equal as they came are the collision check's affair.
            const auto [earlier, added] = names.try_emplace(column.name, columnName);
            // The map keeps the first column that took a name, so a third one is reported against
            // the first. With 8 bytes, "temperature_in" and "temperature_out" both become
            // "temperat".
            if (!added && earlier->second != columnName) {
                action.warn(formatMessage(
                    "WARNING: writing %1 file '%2': the columns '%3' and '%4' have the same name '%5' in the file",
                    kind, fileName, earlier->second, columnName, QString::fromStdString(column.name)));
            }
        }
        const MetaType type = row.getMetaType(index);
        // A column that counts as a number skips the width checks and keeps width 0.
        column.isText = type != MetaType::Double && type != MetaType::Key && !settings.writtenAsNumber(columnName);
        if (column.isText) {
            const auto width = settings.widths.widthOf(columnName);
            if (!width) {
                return refuse(formatMessage("ERROR: writing %1 file '%2': width of String column '%3' is unknown?",
                                            kind, fileName, columnName));
            }
            if (*width > limits.maxWidth) {
                return refuse(
                    formatMessage("ERROR: writing %1 file '%2': the width %3 of String column '%4' is more "
                                  "than %5?",
                                  kind, fileName, *width, columnName, limits.maxWidth));
            }
            if (*width < limits.minWidth) {
                return refuse(
                    formatMessage("ERROR: writing %1 file '%2': the width %3 of String column '%4' is less "
                                  "than %5?",
                                  kind, fileName, *width, columnName, limits.minWidth));
            }
            // Raised only after the checks, which judge the width as it was set: for a transport
            // file a width of 3 passes and becomes 8.
            column.width = std::max(*width, limits.shortestWidth);
        }
        columns.push_back(std::move(column));
    }
    return columns;
}

}  // namespace brisvane

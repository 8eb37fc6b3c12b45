/*
 * Turns the description of a statistical file into a real file through ReadStat's C writer. Label
 * sets are registered first, then the variables that refer to them, then the strL texts, and only
 * after these do the header and the rows follow. The variables stay in column order, so that a
 * cell's index finds its variable. Failed ReadStat calls are reported as failures of the running
 * test.
 */
#include "stat_files.h"

#include <gtest/gtest.h>
#include <readstat.h>

#include <cstdio>
#include <filesystem>

namespace brisvane {
namespace {

// ASSERT_EQ returns from this helper alone, so the caller goes on with its next step after a
// failed call.
void check(readstat_error_t error) { ASSERT_EQ(error, READSTAT_OK) << readstat_error_message(error); }

}  // namespace

void writeStatFile(const std::string& name, const StatFile& file) {
    // A bare name such as "a.sav" has an empty parent path; made absolute, it has a directory to
    // create.
    std::filesystem::create_directories(std::filesystem::absolute(name).parent_path());
    FILE* const out = std::fopen(name.c_str(), "wb");
    ASSERT_TRUE(out) << name;
    readstat_writer_t* const writer = readstat_writer_init();
    // The last argument is the stream handed to the begin call below. The returned count lets
    // ReadStat notice a short write.
    readstat_set_data_writer(writer, [](const void* bytes, size_t size, void* to) -> ssize_t {
        return static_cast<ssize_t>(std::fwrite(bytes, 1, size, static_cast<FILE*>(to)));
    });
    // Variables look up their set here by name, and at() throws for a name that was not
    // registered.
    std::map<std::string, readstat_label_set_t*> sets;
    for (const auto& [setName, labels] : file.labelSets) {
        readstat_label_set_t* const set = readstat_add_label_set(writer, READSTAT_TYPE_DOUBLE, setName.c_str());
        for (const auto& [value, label] : labels) readstat_label_double_value(set, value, label.c_str());
        sets[setName] = set;
    }
    std::vector<readstat_variable_t*> variables;
    for (const StatVariable& variable : file.variables) {
        const bool text = variable.textWidth > 0;
        // A strL is declared without a width, and this branch ends before the label and the label
        // set are applied.
        if (variable.textWidth < 0) {
            variables.push_back(readstat_add_variable(writer, variable.name.c_str(), READSTAT_TYPE_STRING_REF, 0));
            continue;
        }
        // Stata keeps labels for whole numbers only.
        const readstat_type_t numeric =
            file.kind == StatFileKind::Dta && !variable.labelSet.empty() ? READSTAT_TYPE_INT32 : READSTAT_TYPE_DOUBLE;
        readstat_variable_t* const added = readstat_add_variable(
            writer, variable.name.c_str(), text ? READSTAT_TYPE_STRING : numeric, text ? variable.textWidth : 0);
        if (!variable.label.empty()) readstat_variable_set_label(added, variable.label.c_str());
        if (!variable.labelSet.empty()) readstat_variable_set_label_set(added, sets.at(variable.labelSet));
        variables.push_back(added);
    }
    // The writer takes strLs before it begins.
    std::map<std::pair<std::size_t, std::size_t>, readstat_string_ref_t*> strls;
    // The key is row and column, so the second pass finds the reference made for the same cell: a
    // text in row 0, column 2 is under {0, 2}. A row must not have more cells than there are
    // variables.
    for (std::size_t r = 0; r < file.rows.size(); ++r) {
        for (std::size_t i = 0; i < file.rows[r].size(); ++i) {
            const auto* text = std::get_if<std::string>(&file.rows[r][i]);
            if (text && readstat_variable_get_type(variables[i]) == READSTAT_TYPE_STRING_REF) {
                strls[{r, i}] = readstat_add_string_ref(writer, text->c_str());
            }
        }
    }
    const auto rows = static_cast<long>(file.rows.size());
    switch (file.kind) {
        case StatFileKind::Sas7bdat:
            check(readstat_begin_writing_sas7bdat(writer, out, rows));
            break;
        case StatFileKind::Sav:
            check(readstat_begin_writing_sav(writer, out, rows));
            break;
        case StatFileKind::Zsav:
            readstat_writer_set_compression(writer, READSTAT_COMPRESS_BINARY);
            check(readstat_begin_writing_sav(writer, out, rows));
            break;
        case StatFileKind::Dta:
            // Like the compression above, the format version has to be set before writing begins.
            readstat_writer_set_file_format_version(writer, 118);
            check(readstat_begin_writing_dta(writer, out, rows));
            break;
        case StatFileKind::Por:
            check(readstat_begin_writing_por(writer, out, rows));
            break;
    }
    for (std::size_t r = 0; r < file.rows.size(); ++r) {
        const auto& row = file.rows[r];
        check(readstat_begin_row(writer));
        for (std::size_t i = 0; i < row.size(); ++i) {
            readstat_variable_t* const variable = variables[i];
            if (const auto* number = std::get_if<double>(&row[i])) {
                // The cast drops a fraction, so 2.7 would be stored as 2 in a labelled Stata
                // variable.
                check(readstat_variable_get_type(variable) == READSTAT_TYPE_INT32
                          ? readstat_insert_int32_value(writer, variable, static_cast<int32_t>(*number))
                          : readstat_insert_double_value(writer, variable, *number));
            } else if (const auto* text = std::get_if<std::string>(&row[i])) {
                check(readstat_variable_get_type(variable) == READSTAT_TYPE_STRING_REF
                          ? readstat_insert_string_ref(writer, variable, strls.at({r, i}))
                          : readstat_insert_string_value(writer, variable, text->c_str()));
            } else if (const auto* tagged = std::get_if<Tagged>(&row[i])) {
                check(readstat_insert_tagged_missing_value(writer, variable, tagged->tag));
            } else {
                check(readstat_insert_missing_value(writer, variable));
            }
        }
        check(readstat_end_row(writer));
    }
    // Ending can still send bytes to the stream, so it comes before the writer is freed and the
    // stream closed.
    check(readstat_end_writing(writer));
    readstat_writer_free(writer);
    std::fclose(out);
}

}  // namespace brisvane

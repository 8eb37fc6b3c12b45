/*
 * Describes a statistical file as plain values, which writeStatFile turns into a real one. The
 * small builders fill the variables and the rows; label sets start empty and are added to the
 * result before it is written.
 */
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace brisvane {

// Statistical files for the tests, written by ReadStat's own writers.
struct StatVariable {
    std::string name;
    int textWidth = 0;  // 0: a double; -1: a Stata strL
    std::string label;
    std::string labelSet;
};

struct Tagged {
    char tag;
};

// Nothing is the missing value.
using StatValue = std::variant<std::monostate, double, std::string, Tagged>;

enum class StatFileKind { Sas7bdat, Sav, Zsav, Dta, Por };

struct StatFile {
    StatFileKind kind;
    std::vector<StatVariable> variables;
    // Cell i of a row belongs to variables[i].
    std::vector<std::vector<StatValue>> rows;
    // From a set's name to its labels by value; a variable's labelSet must be empty or one of
    // these names.
    std::map<std::string, std::map<double, std::string>> labelSets;
};

inline StatVariable number(std::string name, std::string label = {}, std::string labelSet = {}) {
    return {std::move(name), 0, std::move(label), std::move(labelSet)};
}

inline StatVariable text(std::string name, int width, std::string label = {}) {
    return {std::move(name), width, std::move(label), {}};
}

inline StatFile statFile(StatFileKind kind, std::vector<StatVariable> variables,
                         std::vector<std::vector<StatValue>> rows = {}) {
    return {kind, std::move(variables), std::move(rows), {}};
}

void writeStatFile(const std::string& name, const StatFile& file);

}  // namespace brisvane

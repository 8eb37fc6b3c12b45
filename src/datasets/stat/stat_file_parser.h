#pragma once

#include <readstat.h>

#include <QString>

#include <bit>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "action/table_columns.h"
#include "core/global_parameters.h"
#include "core/row_buffer.h"
#include "datasets/stat/row_ring.h"
#include "datasets/stat/stat_text.h"

namespace brisvane {

enum class StatFormat : int { Sas7bdat = 0, Sav = 1, Por = 2, Dta = 3 };

// The value labels of a run, by the name of their set. A value finds its label by its number, whatever the width
// of the key in the file.
class ValueLabels {
public:
    using Set = std::unordered_map<std::uint64_t, Cell>;

    static std::uint64_t keyOf(double value) { return std::bit_cast<std::uint64_t>(value == 0 ? 0.0 : value); }

    const Set* find(const std::string& name) const;
    Set& setNamed(const std::string& name) { return sets_[name]; }
    void add(Set& set, double value, QStringView label);
    void clear();

private:
    std::unordered_map<std::string, Set> sets_;
    RowBuffer labels_;
};

struct StatParseOptions {
    StatFormat format = StatFormat::Sas7bdat;
    bool extractLabels = false;
    bool namesFromLabels = false;
    std::string fallbackEncoding;  // for a SAS7BDAT file whose encoding the library does not know
};

// Parses one file with ReadStat, on a thread of its own, into rows of a RowRing: each value becomes a cell in its
// final form. The columns are laid out when the first value comes, or at the end of a file without values.
class StatFileParser {
public:
    enum class Outcome { Read, LibraryFailed, ColumnsDiffer, RowTooLarge, Stopped };

    // `firstColumns` are those of the run's first file, which a later file must have; null for the first file.
    // `progress` receives the fraction of the file read.
    StatFileParser(QString path, const StatParseOptions& options, RowRing& ring, ValueLabels& labels,
                   const TableColumns* firstColumns, const GlobalParameters& run, std::function<void(float)> progress);
    StatFileParser(const StatFileParser&) = delete;
    StatFileParser& operator=(const StatFileParser&) = delete;

    // Ends the ring's file in any case.
    void parse();

    // After the first row, or the end of the parse.
    Outcome outcome() const { return outcome_; }
    readstat_error_t libraryError() const { return libraryError_; }
    const TableColumns& columns() const { return columns_; }
    std::int64_t rowCount() const { return rowCount_; }
    // After the parse.
    bool lostBytes() const { return lostBytes_; }

private:
    enum class Kind : std::uint8_t { Number, Text, Labelled };

    struct Variable {
        std::string name;
        std::string label;
        std::string labelSet;
        bool isText = false;
    };

    struct PendingLabel {
        std::string set;
        double value;
        std::string label;
    };

    static int onMetadata(readstat_metadata_t* metadata, void* context);
    static int onVariable(int index, readstat_variable_t* variable, const char* labelSet, void* context);
    static int onValue(int observation, readstat_variable_t* variable, readstat_value_t value, void* context);
    static int onValueLabel(const char* set, readstat_value_t value, const char* label, void* context);
    static int onProgress(double progress, void* context);
    static void onError(const char* message, void* context);

    readstat_error_t run(bool labelsOnly);
    bool encodingIsKnown();
    void readLabelsAhead();
    [[nodiscard]] bool startRow(int observation);
    void completeLayout();
    void takeLabels();
    std::string encodingOfFile() const;
    std::size_t labelSetRoom() const;
    Cell numberCell(const readstat_value_t& value);
    Cell textCell(const readstat_value_t& value, const readstat_variable_t& variable);
    Cell labelCell(const readstat_value_t& value, int column) const;

    const QString path_;
    const StatParseOptions options_;
    RowRing& ring_;
    ValueLabels& labels_;
    const TableColumns* const firstColumns_;
    const GlobalParameters& run_;
    const std::function<void(float)> progress_;

    bool patchEncoding_ = false;
    std::int64_t rowCount_ = -1;
    int formatVersion_ = 0;
    std::string fileEncoding_;
    std::vector<Variable> variables_;
    std::vector<PendingLabel> pendingLabels_;

    std::optional<StatText> text_;
    bool layoutReady_ = false;
    TableColumns columns_;
    std::vector<Kind> kinds_;
    std::vector<const ValueLabels::Set*> sets_;
    std::vector<Cell> defaults_;

    bool rowStarted_ = false;
    int lastObservation_ = -1;
    Outcome outcome_ = Outcome::Read;
    readstat_error_t libraryError_ = READSTAT_OK;
    bool lostBytes_ = false;
};

}  // namespace brisvane

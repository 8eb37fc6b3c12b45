#pragma once

#include <readstat.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "datasets/stat/sas7bdat_meta_pages.h"
#include "datasets/stat/sas_output_file.h"

namespace brisvane {

// ReadStat's SAS7BDAT writer on a SasOutputFile, for a number of rows that is known only at the end, with its meta
// pages mended so that every reader finds the names. The caller fills each row's bytes itself.
class Sas7bdatWriter {
public:
    struct Variable {
        std::string name;
        std::string label;
        bool isText = false;
        int width = 0;  // of a text
    };

    // Adds the variables; nothing is written yet.
    explicit Sas7bdatWriter(const std::vector<Variable>& variables);

    // The library's error, or READSTAT_OK.
    readstat_error_t begin(SasOutputFile& file);
    // The row to fill, cleared, and the byte offset of each variable in it.
    [[nodiscard]] std::uint8_t* beginRow(readstat_error_t& error);
    std::span<const std::size_t> offsets() const { return offsets_; }
    readstat_error_t endRow() { return readstat_end_row(writer_.get()); }

    // Writes the last page, then sets the counts of rows and pages that the file could not know at its start.
    readstat_error_t end();
    std::int64_t rows() const { return writer_->current_row; }
    // After a write error: the cause was that the column texts do not fit the file's layout.
    bool textsTooLong() const { return metaPages_.textsTooLong(); }

private:
    struct Deleter {
        void operator()(readstat_writer_t* writer) const { readstat_writer_free(writer); }
    };

    static ssize_t writeData(const void* bytes, size_t count, void* context);
    [[nodiscard]] bool releaseMetaPages();
    [[nodiscard]] bool patchCounts();

    std::unique_ptr<readstat_writer_t, Deleter> writer_;
    std::vector<readstat_variable_t*> variables_;
    std::vector<std::size_t> offsets_;
    SasOutputFile* file_ = nullptr;
    Sas7bdatMetaPages metaPages_;
};

}  // namespace brisvane

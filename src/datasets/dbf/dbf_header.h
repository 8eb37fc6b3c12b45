#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "io/input_file.h"

namespace brisvane {

struct DbfField {
    std::string name;  // not decoded yet
    char type;
    std::size_t offset;  // in the record
    std::size_t length;
};

// Every field lies inside the record, whose first byte is the deletion mark.
struct DbfHeader {
    // Leaves the file at the first record. Nothing when the file is empty.
    static Result<std::optional<DbfHeader>> read(InputFile& file, bool level7);

    bool isFoxPro() const;
    // Visual FoxPro does not set the flag in the version, so the fields count too.
    bool hasMemo() const;

    std::uint8_t version = 0;
    bool level7 = false;
    std::uint32_t recordCount = 0;  // which writers often leave out of date
    std::size_t recordLength = 0;
    std::vector<DbfField> fields;
};

}  // namespace brisvane

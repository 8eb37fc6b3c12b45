#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/byte_order.h"

namespace brisvane {

template <Number T>
std::string littleEndian(T value) {
    std::string bytes(sizeof value, '\0');
    storeLittle(bytes.data(), value);
    return bytes;
}

template <Number T>
std::string bigEndian(T value) {
    return littleEndian(byteSwapped(value));
}

// The bytes of a dBase table. The versions 0x04 and 0x8C get the layout of level 7.
class DbfBuilder {
public:
    struct Field {
        std::string name;
        char type;
        std::uint16_t length;
    };

    explicit DbfBuilder(std::vector<Field> fields, std::uint8_t version = 0x03)
        : fields_(std::move(fields)), version_(version) {}

    // Each value is filled up with blanks.
    DbfBuilder& add(const std::vector<std::string>& values, char mark = ' ');
    std::string bytes() const;

private:
    std::vector<Field> fields_;
    std::uint8_t version_;
    std::string records_;
};

}  // namespace brisvane

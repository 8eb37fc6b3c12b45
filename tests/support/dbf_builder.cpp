/*
 * Builds a dBase table in memory. add() appends fixed-width records to one string, and bytes()
 * derives the header from the same fields and that string, so counts and lengths agree.
 */
#include "support/dbf_builder.h"

namespace brisvane {
namespace {

std::string filled(std::string bytes, std::size_t size, char filling = '\0') {
    bytes.resize(size, filling);
    return bytes;
}

}  // namespace

DbfBuilder& DbfBuilder::add(const std::vector<std::string>& values, char mark) {
    records_ += mark;
    // Longer values are cut to the field's length, and too few values make at() throw.
    for (std::size_t i = 0; i < fields_.size(); ++i) records_ += filled(values.at(i), fields_[i].length, ' ');
    return *this;
}

std::string DbfBuilder::bytes() const {
    // 0x8C & 0x07 is 4, but 0x03 & 0x07 is 3.
    const bool level7 = (version_ & 0x07) == 4;
    std::string header = filled(littleEndian(version_), level7 ? 68 : 32);
    // The mark takes one byte: a single field of 5 gives records of 6.
    std::size_t recordLength = 1;
    for (const Field& field : fields_) {
        header += level7 ? filled(filled(field.name, 32) + field.type + littleEndian(field.length), 48)
                         : filled(filled(filled(field.name, 11) + field.type, 16) + littleEndian(field.length), 32);
        recordLength += field.length;
    }
    // Text behind the '\r' that ends the fields puts the first record where only the stored header
    // size tells.
    header += "\r     room for properties";
    storeLittle(&header[4], static_cast<std::uint32_t>(records_.size() / recordLength));
    storeLittle(&header[8], static_cast<std::uint16_t>(header.size()));
    storeLittle(&header[10], static_cast<std::uint16_t>(recordLength));
    return header + records_ + '\x1A';
}

}  // namespace brisvane

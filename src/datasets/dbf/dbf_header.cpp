/*
 * Reads a table's header and works out where the fields lie in a record. The descriptors have no
 * stated count, so they are read one after another up to an end mark, and the rest of the header
 * is then skipped by its stated size, which leaves the file at the first record. Field offsets are
 * not taken from the file but added up from the lengths, and the record length serves to check
 * them.
 */
#include "datasets/dbf/dbf_header.h"

#include <algorithm>
#include <array>

#include "common/byte_order.h"

namespace brisvane {
namespace {

struct Layout {
    std::size_t headerSize;
    std::size_t descriptorSize;
    std::size_t nameSize;  // the type letter follows the name
    std::size_t lengthAt;
};

constexpr Layout kStandard{.headerSize = 32, .descriptorSize = 32, .nameSize = 11, .lengthAt = 16};
constexpr Layout kLevel7{.headerSize = 68, .descriptorSize = 48, .nameSize = 32, .lengthAt = 33};
// The header states its size in 16 bits, so a list that runs on to here cannot be a real one.
constexpr std::size_t kLargestHeader = 0xFFFF;
constexpr char kEndOfDescriptors = 0x0D;

// Reads on until `bytes` has that size.
Result<> readUpTo(InputFile& file, std::string& bytes, std::size_t size) {
    // The bytes already there stay in front, and a size equal to theirs reads nothing. `size` must
    // not be smaller.
    const std::size_t known = bytes.size();
    bytes.resize(size);
    const auto count = file.read(std::span(bytes).subspan(known));
    if (!count) return count.failure();
    bytes.resize(known + *count);
    if (bytes.size() < size) return Failure{"the header is cut short"};
    return {};
}

// Everything in front of the first record.
Result<> readHeaderBytes(InputFile& file, const Layout& layout, std::string& bytes, std::size_t& fieldCount) {
    for (fieldCount = 0;; ++fieldCount) {
        // With two standard fields the mark is looked for at 32, 64 and 96. Reading just one byte
        // past the last descriptor takes nothing from the records.
        const std::size_t next = layout.headerSize + fieldCount * layout.descriptorSize;
        if (next >= kLargestHeader) return Failure{"the list of fields has no end"};
        if (auto read = readUpTo(file, bytes, next + 1); !read) return read;
        if (bytes[next] == kEndOfDescriptors) break;
    }
    // A stated size smaller than what has been read is ignored, and the records then begin right
    // after the mark.
    return readUpTo(file, bytes, std::max<std::size_t>(bytes.size(), loadLittle<std::uint16_t>(&bytes[8])));
}

std::vector<DbfField> fieldsOf(std::string_view descriptors, const Layout& layout, bool wideTexts) {
    std::vector<DbfField> fields;
    // Offsets start at 1, behind the deletion mark: lengths of 10 and 5 give offsets 1 and 11, and
    // an end of 16.
    for (std::size_t offset = 1; !descriptors.empty(); descriptors.remove_prefix(layout.descriptorSize)) {
        const std::string_view name = descriptors.substr(0, layout.nameSize);
        const char type = descriptors[layout.nameSize];
        const std::size_t length = wideTexts && type == 'C' ? loadLittle<std::uint16_t>(&descriptors[layout.lengthAt])
                                                            : loadLittle<std::uint8_t>(&descriptors[layout.lengthAt]);
        fields.push_back({std::string(name.substr(0, name.find('\0'))), type, offset, length});
        offset += length;
    }
    return fields;
}

std::size_t endOf(const std::vector<DbfField>& fields) {
    return fields.empty() ? 1 : fields.back().offset + fields.back().length;
}

}  // namespace

Result<std::optional<DbfHeader>> DbfHeader::read(InputFile& file, bool level7) {
    const Layout& layout = level7 ? kLevel7 : kStandard;
    std::string bytes(1, '\0');
    const auto first = file.read(bytes);
    if (!first) return first.failure();
    // One byte is asked for first, to tell an empty file, which is no failure, from a header that
    // is cut short.
    if (*first == 0) return std::nullopt;
    std::size_t fieldCount = 0;
    if (const auto read = readHeaderBytes(file, layout, bytes, fieldCount); !read) return read.failure();

    DbfHeader header;
    header.version = loadLittle<std::uint8_t>(&bytes[0]);
    header.level7 = level7;
    header.recordCount = loadLittle<std::uint32_t>(&bytes[4]);
    header.recordLength = loadLittle<std::uint16_t>(&bytes[10]);
    // Clipper and FoxPro keep the high byte of a long text's length where others have decimals, or rubbish.
    const auto descriptors = std::string_view(bytes).substr(layout.headerSize, fieldCount * layout.descriptorSize);
    header.fields = fieldsOf(descriptors, layout, true);
    // The two-byte lengths hold only if they fill the record exactly. A text field with the length
    // bytes 2C 01 has 300 characters when the record length is 301; otherwise it is read as 44.
    if (endOf(header.fields) != header.recordLength) header.fields = fieldsOf(descriptors, layout, false);
    // As the end is at least 1, this also rules out a record length of 0, by which DbfTable
    // divides.
    if (endOf(header.fields) > header.recordLength) return Failure{"the fields do not fit in the record length"};
    return header;
}

bool DbfHeader::isFoxPro() const {
    constexpr std::array<std::uint8_t, 5> kVersions = {0x02, 0x30, 0x31, 0xF5, 0xFB};
    return !level7 && std::ranges::count(kVersions, version) > 0;
}

bool DbfHeader::hasMemo() const {
    return (version & 0x80) != 0 || std::ranges::count(fields, 'M', &DbfField::type) > 0;
}

}  // namespace brisvane

#include "core/packed_utf16_string.h"

#include <algorithm>
#include <stdexcept>

#include "core/row_buffer.h"

namespace brisvane {

Cell PackedUtf16String::sealLong(char16_t* units, std::size_t count) {
    if (count > kMaxUnits) throw std::length_error("a text is too long for a cell");
    auto* const prefix = reinterpret_cast<std::uint8_t*>(units) - prefixBytes(count);
    auto* byte = prefix;
    std::size_t rest = count + 1;
    for (; rest > kLargestLastGroup; rest >>= 7) *byte++ = rest & 0x7F;
    *byte = static_cast<std::uint8_t>(rest | kLastByte);
    return prefix;
}

Cell bytesFromQString(void* memory, QStringView text) {
    const auto count = static_cast<std::size_t>(text.size());
    char16_t* const units = static_cast<char16_t*>(memory) + (memConsumptionInByte(count) / 2 - count);
    std::copy_n(text.utf16(), count, units);
    return PackedUtf16String::seal(units, count);
}

Cell bytesFromQString(RowBuffer& buffer, QStringView text) {
    return bytesFromQString(buffer.alloc(memConsumptionInByte(text.size())), text);
}

QString qStringFromBytes(Cell cell) {
    const PackedUtf16String text(cell);
    if (text.isMissing()) return {};
    return text.units().empty() ? QStringLiteral("") : QStringView(text.units()).toString();
}

}  // namespace brisvane

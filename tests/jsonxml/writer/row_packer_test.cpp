/*
 * Packs one row of six cells into a block of bytes, then checks where each packed cell starts and
 * what is read back from it. The offsets follow from the order of keys, doubles and texts, and the
 * end that pack returns must agree with packedSize.
 */
#include "jsonxml/writer/row_packer.h"

#include <gmock/gmock.h>

#include <cstdint>

#include "common/cells.h"

namespace brisvane {
namespace {

TEST(RowPacker, CopiesKeysThenDoublesThenTextsWithTheirUnitsAligned) {
    OneRow row;
    row.setNumberOfColumns(6);
    row.setMetaData(
        {{MetaType::Text}, {MetaType::Double}, {MetaType::Key}, {MetaType::Text}, {MetaType::Text}, {MetaType::Key}});
    RowBuffer cells;
    const std::u16string longText(127, u'x');  // its prefix takes two bytes
    const Cell source[] = {bytesFromQString(cells, u"abc"),
                           doubleCell(cells, -0.0),
                           keyCell(cells, 7),
                           kMissingTextCell,
                           bytesFromQString(cells, QString::fromStdU16String(longText)),
                           keyCell(cells, 9)};
    RowPacker packer;
    // Column 5 is not kept, so it takes no bytes and its cell in out stays as it was.
    const int kept[] = {0, 1, 2, 3, 4};
    packer.prepare(row, kept);

    const std::size_t size = packer.packedSize(source);
    // 4 + 8; a byte of padding, 1 + 6; 1; a byte of padding, 2 + 254.
    EXPECT_EQ(size, 12U + 1 + 7 + 1 + 1 + 256);
    std::vector<std::byte> block(size + 8);
    std::vector<Cell> out(6, kEmptyTextCell);
    EXPECT_EQ(packer.pack(source, out, block.data()), block.data() + size);

    EXPECT_EQ(out[2], block.data());
    EXPECT_EQ(out[1], block.data() + 4);
    // At offset 12 a one-byte prefix would put the units at 13, so the text starts at 13 and its
    // units at 14. The missing text takes the byte at 20; the last text starts at 22, and behind
    // its two-byte prefix the units are at 24.
    EXPECT_EQ(out[0], block.data() + 13);
    EXPECT_EQ(out[3], block.data() + 20);
    EXPECT_EQ(out[4], block.data() + 22);
    EXPECT_EQ(out[5], kEmptyTextCell) << "a column that is not kept";
    EXPECT_EQ(keyIn(out[2]), 7U);
    // -0.0 equals 0.0, so the sign bit is what shows that the bits were kept.
    EXPECT_TRUE(std::signbit(doubleIn(out[1])));
    EXPECT_EQ(PackedUtf16String(out[0]).units(), u"abc");
    EXPECT_TRUE(PackedUtf16String(out[3]).isMissing());
    EXPECT_EQ(PackedUtf16String(out[4]).units(), longText);
    for (const Cell text : {out[0], out[4]}) {
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(PackedUtf16String(text).units().data()) % 2, 0U);
    }
}

}  // namespace
}  // namespace brisvane

#include "datasets/stat/row_ring.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string_view>
#include <thread>

namespace brisvane {
namespace {

// A short text and a long one: the long one mostly meets the end of the ring, so that the row moves with a cell.
std::size_t sizeOf(int row, int text) {
    return 1 + static_cast<std::size_t>(row * (text ? 104729 : 7919)) % (text ? 6000 : 7);
}

// The ring grows from 1 MiB as the consumer falls behind, and moves the row being filled.
TEST(RowRing, RowsKeepTheirCellsWhileTheRingGrows) {
    constexpr int kRows = 20000;
    RowRing ring(std::size_t{4} << 20);
    ring.setCellsPerRow(3);
    std::thread producer([&] {
        const Cell defaults[3] = {nullptr, nullptr, nullptr};
        for (int row = 0; row < kRows; ++row) {
            if (!ring.beginRow(defaults)) return;
            for (int i = 0; i < 2; ++i) {
                auto* const text = static_cast<char*>(ring.take(sizeOf(row, i)));
                if (!text) return;
                std::memset(text, 'a' + (row + i) % 26, sizeOf(row, i));
                ring.cells()[i] = text;
            }
            auto* const number = static_cast<std::int64_t*>(ring.take(sizeof(std::int64_t)));
            if (!number) return;
            *number = row;
            ring.cells()[2] = number;
        }
        ring.finish(true);
    });
    ASSERT_TRUE(ring.waitForFirstRow());
    for (int row = 0; row < kRows; ++row) {
        if (row % 2000 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the producer runs ahead
        const Cell* const cells = ring.nextRow();
        ASSERT_NE(cells, nullptr) << row;
        for (int i = 0; i < 2; ++i) {
            const std::string_view text(static_cast<const char*>(cells[i]), sizeOf(row, i));
            ASSERT_EQ(text, std::string(sizeOf(row, i), static_cast<char>('a' + (row + i) % 26))) << row;
        }
        ASSERT_EQ(*static_cast<const std::int64_t*>(cells[2]), row);
    }
    EXPECT_EQ(ring.nextRow(), nullptr);
    producer.join();
}

}  // namespace
}  // namespace brisvane

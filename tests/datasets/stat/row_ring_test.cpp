#include "datasets/stat/row_ring.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string_view>
#include <thread>

namespace brisvane {
namespace {

std::size_t sizeOfRow(int row) { return 1 + static_cast<std::size_t>(row) * 7919 % 3000; }

// The ring grows from 64 KiB as the consumer falls behind, and moves the row being filled, wrapped or not.
TEST(RowRing, RowsKeepTheirCellsWhileTheRingGrows) {
    constexpr int kRows = 20000;
    RowRing ring(std::size_t{4} << 20);
    ring.setCellsPerRow(2);
    std::thread producer([&] {
        const Cell defaults[2] = {nullptr, nullptr};
        for (int row = 0; row < kRows; ++row) {
            if (!ring.beginRow(defaults)) return;
            auto* const text = static_cast<char*>(ring.take(sizeOfRow(row)));
            if (!text) return;
            std::memset(text, 'a' + row % 26, sizeOfRow(row));
            ring.cells()[0] = text;
            auto* const number = static_cast<std::int64_t*>(ring.take(sizeof(std::int64_t)));
            if (!number) return;
            *number = row;
            ring.cells()[1] = number;
        }
        ring.finish(true);
    });
    ASSERT_TRUE(ring.waitForFirstRow());
    for (int row = 0; row < kRows; ++row) {
        if (row % 2000 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the producer runs ahead
        const Cell* const cells = ring.nextRow();
        ASSERT_NE(cells, nullptr) << row;
        const std::string_view text(static_cast<const char*>(cells[0]), sizeOfRow(row));
        ASSERT_EQ(text, std::string(sizeOfRow(row), static_cast<char>('a' + row % 26))) << row;
        ASSERT_EQ(*static_cast<const std::int64_t*>(cells[1]), row);
    }
    EXPECT_EQ(ring.nextRow(), nullptr);
    producer.join();
}

}  // namespace
}  // namespace brisvane

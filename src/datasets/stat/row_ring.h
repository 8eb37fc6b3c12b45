#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <span>

#include "core/cell.h"

namespace brisvane {

// Rows handed from a thread that parses a file to the thread that emits them, in one block of memory used round
// and round. A row is a record (the row's size in bytes, then the cells' addresses) and the pieces that its cells
// point at; a piece never wraps, and the gap that a wrapping piece leaves at the end counts with its row. So the
// rows lie one after another modulo the ring's size, and a record that would not fit before the end is at the start.
//
// The two sides meet under a lock only for batches: the producer publishes complete rows every so many bytes, and
// the consumer gives back the bytes of the rows that it has emitted in batches too. Each gives all it has before it
// waits, so the producer waits only while the consumer still holds published rows.
//
// The ring starts small and takes memory as rows need it, up to its largest size: where the producer would wait,
// it waits instead until the consumer has given back every complete row, and moves the row that it is filling into a
// ring twice as large.
class RowRing {
public:
    explicit RowRing(std::size_t largestBytes);

    // Between files, when no producer runs.
    void restart();
    // From any thread: neither side waits any more, and the consumer gets no further row.
    void wake();
    bool isWoken() const { return woken_.load(std::memory_order_relaxed); }

    // Producer. Before the first row: every row of the file has so many cells.
    void setCellsPerRow(std::size_t cells) { cells_ = cells; }
    // Both answer null once woken, and when the row would not fit in the ring (`rowTooLarge`).
    // A new row starts with these cells, which the producer then replaces, through `cells`: a take may move them.
    [[nodiscard]] bool beginRow(const Cell* cells);
    Cell* cells() { return reinterpret_cast<Cell*>(lastRecord_ + sizeof(std::uint64_t)); }
    void* take(std::size_t bytes) {
        bytes = (bytes + kAlignment - 1) & ~(kAlignment - 1);
        if (cursor_ + bytes <= end_ && used_ + bytes <= reachable_) {
            void* const piece = cursor_;
            cursor_ += bytes;
            used_ += bytes;
            return piece;
        }
        return takeSlowly(bytes);
    }
    // The parse has ended. A row that it left incomplete is dropped.
    void finish(bool lastRowComplete);
    bool rowTooLarge() const { return rowTooLarge_; }

    // Consumer. The cells of the next row, valid until the next call; null at the end of the file or once woken.
    const Cell* nextRow();
    // Waits until a first row is complete or the parse has ended: false when there is no row, or the ring is woken.
    [[nodiscard]] bool waitForFirstRow();

private:
    static constexpr std::size_t kAlignment = 8;
    static constexpr std::size_t kSmallestBytes = 1 << 20;  // smaller rings cost the reader time in waiting

    void* takeSlowly(std::size_t bytes);
    [[nodiscard]] bool grow(std::size_t bytes);
    [[nodiscard]] bool waitForSpace(std::uint64_t needed);
    void publish();  // the caller holds the lock
    void giveBack();
    std::size_t recordSize() const { return (sizeof(std::uint64_t) + cells_ * sizeof(Cell) + 7) & ~std::size_t{7}; }

    // These five change only while the consumer holds no row and waits for one: see grow.
    const std::size_t largest_;
    std::size_t capacity_;
    std::unique_ptr<std::byte[]> memory_;
    std::byte* start_;
    std::byte* end_;
    std::size_t batch_;

    std::mutex mutex_;
    std::condition_variable producerWakes_;
    std::condition_variable consumerWakes_;
    std::int64_t published_ = 0;  // these four under the lock
    std::uint64_t freed_ = 0;
    bool ended_ = false;
    bool waiting_ = false;
    std::atomic<bool> woken_ = false;
    std::size_t cells_ = 0;

    // The producer's own. Byte counts grow for ever.
    std::byte* cursor_;
    std::byte* lastRecord_ = nullptr;
    std::uint64_t used_ = 0;
    std::uint64_t reachable_;  // what may be used without asking: freed bytes seen + capacity
    std::uint64_t rowStart_ = 0;
    std::uint64_t publishedAt_ = 0;
    std::int64_t rowsBegun_ = 0;
    std::int64_t rowsComplete_ = 0;
    std::int64_t rowsPublished_ = 0;
    bool rowTooLarge_ = false;

    // The consumer's own.
    std::uint64_t nextRow_ = 0;     // where the next row begins, its gap included, as an offset
    std::uint64_t emittedRow_ = 0;  // the same for the row handed out last
    std::byte* emitted_ = nullptr;  // that row's record, still in use until the next call
    std::int64_t rowsTaken_ = 0;
    std::int64_t rowsSeen_ = 0;
    std::uint64_t toGiveBack_ = 0;
};

}  // namespace brisvane

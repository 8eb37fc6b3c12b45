#include "datasets/stat/row_ring.h"

#include <algorithm>

namespace brisvane {
namespace {

// A record starts with the size of its row, set when the row is complete.
std::uint64_t sizeOf(const std::byte* record) {
    std::uint64_t size;
    std::memcpy(&size, record, sizeof size);
    return size;
}

void setSize(std::byte* record, std::uint64_t size) { std::memcpy(record, &size, sizeof size); }

}  // namespace

RowRing::RowRing(std::size_t largestBytes)
    : largest_(std::max<std::size_t>(largestBytes & ~(kAlignment - 1), 64)),
      capacity_(std::min(largest_, kSmallestBytes)),
      memory_(std::make_unique_for_overwrite<std::byte[]>(capacity_)),
      start_(memory_.get()),
      end_(start_ + capacity_),
      batch_(std::max<std::size_t>(capacity_ / 4, 1)),
      cursor_(start_),
      reachable_(capacity_) {}

void RowRing::restart() {
    cells_ = 0;
    published_ = 0;
    freed_ = 0;
    ended_ = false;
    waiting_ = false;
    woken_ = false;
    cursor_ = start_;
    lastRecord_ = nullptr;
    used_ = 0;
    reachable_ = capacity_;
    rowStart_ = 0;
    publishedAt_ = 0;
    rowsBegun_ = 0;
    rowsComplete_ = 0;
    rowsPublished_ = 0;
    rowTooLarge_ = false;
    nextRow_ = 0;
    emittedRow_ = 0;
    emitted_ = nullptr;
    rowsTaken_ = 0;
    rowsSeen_ = 0;
    toGiveBack_ = 0;
}

void RowRing::wake() {
    const std::lock_guard lock(mutex_);
    woken_ = true;
    producerWakes_.notify_all();
    consumerWakes_.notify_all();
}

bool RowRing::beginRow(const Cell* cells) {
    if (lastRecord_) {
        // The row before is complete. The first one goes out at once, so that the consumer can start.
        setSize(lastRecord_, used_ - rowStart_);
        ++rowsComplete_;
        if (rowsPublished_ == 0 || used_ - publishedAt_ >= batch_) {
            const std::lock_guard lock(mutex_);
            publish();
        }
    }
    rowStart_ = used_;
    auto* const record = static_cast<std::byte*>(take(recordSize()));
    if (!record) return false;
    lastRecord_ = record;
    ++rowsBegun_;
    std::memcpy(this->cells(), cells, cells_ * sizeof(Cell));
    return true;
}

void* RowRing::takeSlowly(std::size_t bytes) {
    const bool wraps = cursor_ + bytes > end_;
    const std::uint64_t needed = bytes + (wraps ? static_cast<std::uint64_t>(end_ - cursor_) : 0);
    const bool fits = used_ + needed - rowStart_ <= capacity_;
    if (capacity_ < largest_ && (!fits || used_ + needed > reachable_)) {
        if (!grow(bytes)) return nullptr;
        return take(bytes);
    }
    if (!fits) {
        rowTooLarge_ = true;
        return nullptr;
    }
    if (used_ + needed > reachable_ && !waitForSpace(used_ + needed)) return nullptr;
    if (wraps) cursor_ = start_;
    void* const piece = cursor_;
    cursor_ += bytes;
    used_ += needed;
    return piece;
}

bool RowRing::grow(std::size_t bytes) {
    // Every row before the one being filled is given back, and the consumer waits for the next.
    if (!waitForSpace(rowStart_ + capacity_)) return false;
    const std::lock_guard lock(mutex_);
    std::size_t capacity = std::min(largest_, 2 * capacity_);
    while (capacity < largest_ && capacity < 2 * (used_ - rowStart_ + bytes + recordSize())) capacity *= 2;
    capacity = std::min(capacity, largest_);
    auto memory = std::make_unique_for_overwrite<std::byte[]>(capacity);
    std::byte* const start = memory.get();

    // The row being filled moves to the start. It never wraps: a ring that can still grow grows where a piece would
    // pass its end, since the space behind the end is what the producer could use without asking.
    const auto copied = static_cast<std::size_t>(used_ > rowStart_ ? cursor_ - lastRecord_ : 0);
    if (copied > 0) {
        const std::byte* const from = lastRecord_;
        std::memcpy(start, from, copied);
        lastRecord_ = start;
        for (Cell& cell : std::span(cells(), cells_)) {
            const auto* const byte = static_cast<const std::byte*>(cell);
            if (byte >= from && byte < from + copied) cell = start + (byte - from);  // else a constant or a label
        }
    }
    memory_ = std::move(memory);
    capacity_ = capacity;
    start_ = start;
    end_ = start + capacity;
    batch_ = std::max<std::size_t>(capacity / 4, 1);
    cursor_ = start + copied;
    used_ = rowStart_ + copied;
    reachable_ = freed_ + capacity;
    nextRow_ = 0;
    return true;
}

bool RowRing::waitForSpace(std::uint64_t needed) {
    std::unique_lock lock(mutex_);
    // Every complete row goes out first: only the consumer's giving them back makes room.
    if (rowsComplete_ > rowsPublished_) publish();
    producerWakes_.wait(lock, [&] { return freed_ + capacity_ >= needed || woken_; });
    reachable_ = freed_ + capacity_;
    return !woken_;
}

void RowRing::publish() {
    rowsPublished_ = rowsComplete_;
    publishedAt_ = used_;
    published_ = rowsPublished_;
    if (waiting_) consumerWakes_.notify_one();
}

void RowRing::finish(bool lastRowComplete) {
    if (lastRowComplete && rowsBegun_ > rowsComplete_) ++rowsComplete_;
    const std::lock_guard lock(mutex_);
    publish();
    ended_ = true;
    consumerWakes_.notify_one();
}

void RowRing::giveBack() {
    if (toGiveBack_ == 0) return;
    const std::lock_guard lock(mutex_);
    freed_ += toGiveBack_;
    toGiveBack_ = 0;
    producerWakes_.notify_one();
}

const Cell* RowRing::nextRow() {
    if (emitted_) {
        // The host has called again, so the row handed out last is no longer read.
        const std::uint64_t size = sizeOf(emitted_);
        toGiveBack_ += size;
        nextRow_ = (emittedRow_ + size) % capacity_;
        emitted_ = nullptr;
        if (toGiveBack_ >= batch_) giveBack();
    }
    if (rowsTaken_ == rowsSeen_) {
        giveBack();
        std::unique_lock lock(mutex_);
        waiting_ = true;
        consumerWakes_.wait(lock, [&] { return published_ > rowsTaken_ || ended_ || woken_; });
        waiting_ = false;
        rowsSeen_ = published_;
        if (rowsTaken_ == rowsSeen_) return nullptr;
    }
    if (isWoken()) return nullptr;
    emittedRow_ = nextRow_;
    emitted_ = start_ + (nextRow_ + recordSize() > capacity_ ? 0 : nextRow_);
    ++rowsTaken_;
    return reinterpret_cast<const Cell*>(emitted_ + sizeof(std::uint64_t));
}

bool RowRing::waitForFirstRow() {
    std::unique_lock lock(mutex_);
    waiting_ = true;
    consumerWakes_.wait(lock, [&] { return published_ > 0 || ended_ || woken_; });
    waiting_ = false;
    return published_ > 0 && !woken_;
}

}  // namespace brisvane

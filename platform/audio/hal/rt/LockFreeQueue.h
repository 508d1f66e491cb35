/*
 * Passes small records between threads through a ring of cells, each with a sequence number that
 * says whose turn it is. push() and pop() claim a position by compare-exchange on tail_ or head_,
 * copy the value, then store the cell's next sequence with release, which the other side's acquire
 * load pairs with.
 */
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <type_traits>

namespace hal {

// A bounded queue that any number of threads push to and any number pop from without locks or allocation, so that
// a real-time thread can hand small records to an ordinary one. Push fails when the queue is full.
template <typename T, size_t Capacity> class LockFreeQueue {
    static_assert(std::is_trivially_copyable_v<T>);
    // The mask needs a power of two. With one cell, "filled" (position + 1) and "free for the next
    // lap" (position + Capacity) would be the same number.
    static_assert(Capacity >= 2 && (Capacity & (Capacity - 1)) == 0, "capacity must be a power of two");

public:
    LockFreeQueue() {
        for (size_t i = 0; i < Capacity; ++i) {
            cells_[i].sequence.store(i, std::memory_order_relaxed);
        }
    }
    LockFreeQueue(const LockFreeQueue&) = delete;
    LockFreeQueue& operator=(const LockFreeQueue&) = delete;

    // real-time
    bool push(const T& value) noexcept {
        size_t position = tail_.load(std::memory_order_relaxed);
        for (;;) {
            Cell& cell = cells_[position & (Capacity - 1)];
            const size_t sequence = cell.sequence.load(std::memory_order_acquire);
            const auto difference = static_cast<std::ptrdiff_t>(sequence) - static_cast<std::ptrdiff_t>(position);
            // Free for this position. With four cells, cell 0 goes from 0 to 1 when pushed and to
            // 4 when popped, ready for position 4.
            if (difference == 0) {
                if (tail_.compare_exchange_weak(position, position + 1, std::memory_order_relaxed)) {
                    cell.value = value;
                    cell.sequence.store(position + 1, std::memory_order_release);
                    return true;
                }
            } else if (difference < 0) {
                // The cell still holds the last lap's record: position 4 finding sequence 1 gives
                // -3, so the queue is full.
                return false;
            } else {
                position = tail_.load(std::memory_order_relaxed);
            }
        }
    }

    // real-time
    bool pop(T& out) noexcept {
        size_t position = head_.load(std::memory_order_relaxed);
        for (;;) {
            Cell& cell = cells_[position & (Capacity - 1)];
            const size_t sequence = cell.sequence.load(std::memory_order_acquire);
            const auto difference = static_cast<std::ptrdiff_t>(sequence) - static_cast<std::ptrdiff_t>(position + 1);
            if (difference == 0) {
                if (head_.compare_exchange_weak(position, position + 1, std::memory_order_relaxed)) {
                    out = cell.value;
                    cell.sequence.store(position + Capacity, std::memory_order_release);
                    return true;
                }
            } else if (difference < 0) {
                // Nothing published here yet, even if a push has already claimed the position.
                return false;
            } else {
                position = head_.load(std::memory_order_relaxed);
            }
        }
    }

private:
    struct Cell {
        std::atomic<size_t> sequence{0};
        T value{};
    };
    std::array<Cell, Capacity> cells_;
    // Separate cache lines, so that pushing and popping threads do not slow each other down.
    alignas(64) std::atomic<size_t> tail_{0};
    alignas(64) std::atomic<size_t> head_{0};
};

} // namespace hal

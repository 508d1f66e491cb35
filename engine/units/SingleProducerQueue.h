#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <optional>
#include <type_traits>

// A bounded queue from one producer thread to one consumer thread, lock-free and allocation-free: render code pushes
// its results here and the main thread takes them. A push onto a full queue fails; the producer keeps what it
// could not hand over and tries again later.
template <typename T, size_t Capacity> class SingleProducerQueue {
    static_assert(std::is_trivially_copyable_v<T>);
    static_assert(Capacity >= 2);

public:
    // Producer side. // real-time
    bool push(const T& value) noexcept {
        const size_t tail = tail_.load(std::memory_order_relaxed);
        const size_t next = (tail + 1) % Capacity;
        if (next == head_.load(std::memory_order_acquire)) {
            return false;
        }
        slots_[tail] = value;
        tail_.store(next, std::memory_order_release);
        return true;
    }

    // Consumer side.
    std::optional<T> pop() noexcept {
        const size_t head = head_.load(std::memory_order_relaxed);
        if (head == tail_.load(std::memory_order_acquire)) {
            return std::nullopt;
        }
        T value = slots_[head];
        head_.store((head + 1) % Capacity, std::memory_order_release);
        return value;
    }

    // Consumer side: everything waiting, keeping only the newest.
    std::optional<T> popLatest() noexcept {
        std::optional<T> latest;
        while (auto value = pop()) {
            latest = value;
        }
        return latest;
    }

private:
    std::array<T, Capacity> slots_{};
    std::atomic<size_t> head_{0};
    std::atomic<size_t> tail_{0};
};

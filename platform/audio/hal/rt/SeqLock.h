#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace hal {

// A small value that one writer publishes and any thread reads without a lock, for a clock line that the I/O
// thread moves on while render threads read it.
//
// The value lives in two slots: the writer fills the slot readers are not pointed at, then points them at it, so
// a writer stalled halfway (preempted by a reader of equal priority on its core) never holds readers up. A reader
// still retries when the writer lapped it during its copy, but only kMaxRetries times; after that it answers the
// last value it read consistently on its thread, or the initial value. Writers serialise among themselves.
template <typename T> class SeqLock {
    static_assert(std::is_trivially_copyable_v<T>);
    static constexpr size_t kWords = (sizeof(T) + sizeof(uint64_t) - 1) / sizeof(uint64_t);

public:
    static constexpr int kMaxRetries = 16;

    explicit SeqLock(const T& initial = T{}) noexcept : initial_(initial) {
        // Publication 0 is the initial value, in slot 0.
        fill(slots_[0], initial);
    }
    SeqLock(const SeqLock&) = delete;
    SeqLock& operator=(const SeqLock&) = delete;

    // real-time
    void store(const T& value) noexcept {
        const uint64_t next = current_.load(std::memory_order_relaxed) + 1;
        Slot& slot = slots_[next & 1u];
        // No fences (the thread sanitizer cannot follow them): the value's words are stored with release and loaded
        // with acquire, so a reader that sees any word of this store also sees the odd mark before it.
        slot.sequence.store(2 * next - 1, std::memory_order_relaxed);
        fill(slot, value);
        slot.sequence.store(2 * next, std::memory_order_release);
        current_.store(next, std::memory_order_release);
    }

    // A consistent value, or false after kMaxRetries attempts that the writer overtook. // real-time
    bool tryLoad(T& out) const noexcept {
        for (int attempt = 0; attempt < kMaxRetries; ++attempt) {
            const uint64_t published = current_.load(std::memory_order_acquire);
            const Slot& slot = slots_[published & 1u];
            // Only the very store that was published: a slot already holding a later one is skipped too, or a
            // reader could see that one and then, its next read still finding the older publication current, go back.
            if (slot.sequence.load(std::memory_order_acquire) != 2 * published) {
                continue;
            }
            std::array<uint64_t, kWords> words;
            // Acquire loads keep the second look at the sequence after the copy and see the odd mark of any store
            // they overlap.
            for (size_t i = 0; i < kWords; ++i) {
                words[i] = slot.words[i].load(std::memory_order_acquire);
            }
            if (slot.sequence.load(std::memory_order_relaxed) == 2 * published) {
                std::memcpy(static_cast<void*>(&out), words.data(), sizeof(T));
                return true;
            }
        }
        return false;
    }

    // The published value, or the last good one when the writer kept overtaking the reader. // real-time
    T load() const noexcept {
        struct LastGood {
            const SeqLock* owner = nullptr;
            T value{};
        };
        thread_local LastGood last;
        T value{};
        if (tryLoad(value)) {
            last.owner = this;
            last.value = value;
            return value;
        }
        return last.owner == this ? last.value : initial_;
    }

private:
    // A slot's sequence is twice the publication it holds, odd while that one is written.
    struct Slot {
        std::atomic<uint64_t> sequence{0};
        std::array<std::atomic<uint64_t>, kWords> words{};
    };

    static void fill(Slot& slot, const T& value) noexcept {
        std::array<uint64_t, kWords> words{};
        std::memcpy(words.data(), &value, sizeof(T));
        for (size_t i = 0; i < kWords; ++i) {
            slot.words[i].store(words[i], std::memory_order_release);
        }
    }

    const T initial_;
    std::array<Slot, 2> slots_;
    std::atomic<uint64_t> current_{0};
};

} // namespace hal

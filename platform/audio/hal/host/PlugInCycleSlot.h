#pragma once

#include "platform/audio/hal/PlugInInterface.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>

namespace hal {

// What a device's cycle publishes to the clients' own threads: the cycle's stamps and its input, one cycle at a time.
// The device writes the slot again four cycles later, so a client that is late may find it being rewritten while it
// copies: a copy counts only when the slot's sequence was even and unchanged from before the copy to after it (the
// values are stored with release after the odd mark, so a reader that saw any of the rewrite sees the mark). Clients
// then work on their own copy. One writer (the device's cycle, or a writer while cycles are held); any readers.
class PlugInCycleSlot {
public:
    PlugInCycleSlot() = default;
    PlugInCycleSlot(const PlugInCycleSlot&) = delete;
    PlugInCycleSlot& operator=(const PlugInCycleSlot&) = delete;

    // Room for `samples` of input, empty and holding no cycle. While nobody reads or writes.
    void size(size_t samples) {
        input_ = samples > 0 ? std::make_unique<std::atomic<float>[]>(samples) : nullptr;
        samples_ = samples;
        cycle_.store(0, std::memory_order_relaxed);
    }
    size_t samples() const noexcept { return samples_; }
    // The cycle the slot holds; 0 for none, or while it is written. // real-time
    uint64_t cycle() const noexcept { return cycle_.load(std::memory_order_acquire); }

    // The device's cycle: `cycle`'s stamps and its first samples() of `input` (null: silence). // real-time
    void publish(uint64_t cycle, const PlugInIOCycleInfo& info, const float* input) noexcept {
        const uint64_t sequence = sequence_.load(std::memory_order_relaxed);
        sequence_.store(sequence + 1, std::memory_order_relaxed);
        cycle_.store(0, std::memory_order_release);
        std::array<uint64_t, kInfoWords> words{};
        std::memcpy(words.data(), &info, sizeof(info));
        for (size_t i = 0; i < kInfoWords; ++i) {
            info_[i].store(words[i], std::memory_order_release);
        }
        for (size_t i = 0; i < samples_; ++i) {
            input_[i].store(input != nullptr ? input[i] : 0.0f, std::memory_order_release);
        }
        cycle_.store(cycle, std::memory_order_release);
        sequence_.store(sequence + 2, std::memory_order_release);
    }

    // A client: copies `cycle`'s stamps and input (samples() of them); false when the slot holds another cycle or
    // was rewritten during the copy, and then what was copied is not that cycle's. // real-time
    bool read(uint64_t cycle, PlugInIOCycleInfo& info, float* input) const noexcept {
        const uint64_t sequence = sequence_.load(std::memory_order_acquire);
        if ((sequence & 1u) != 0 || cycle_.load(std::memory_order_acquire) != cycle || cycle == 0) {
            return false;
        }
        std::array<uint64_t, kInfoWords> words{};
        for (size_t i = 0; i < kInfoWords; ++i) {
            words[i] = info_[i].load(std::memory_order_acquire);
        }
        for (size_t i = 0; i < samples_; ++i) {
            input[i] = input_[i].load(std::memory_order_acquire);
        }
        if (sequence_.load(std::memory_order_relaxed) != sequence) {
            return false;
        }
        std::memcpy(static_cast<void*>(&info), words.data(), sizeof(info));
        return true;
    }

private:
    static_assert(std::is_trivially_copyable_v<PlugInIOCycleInfo>);
    static constexpr size_t kInfoWords = (sizeof(PlugInIOCycleInfo) + sizeof(uint64_t) - 1) / sizeof(uint64_t);

    std::atomic<uint64_t> sequence_{0};
    std::atomic<uint64_t> cycle_{0};
    std::array<std::atomic<uint64_t>, kInfoWords> info_{};
    std::unique_ptr<std::atomic<float>[]> input_;
    size_t samples_ = 0;
};

} // namespace hal

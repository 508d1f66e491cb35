#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

// The render thread's view of an effect's parameter values: a fixed table of (id, value) slots that the main
// thread writes and render code reads without locks or allocation. A slot, once given to an id, stays with it.
class ParameterSlots {
public:
    static constexpr size_t kCapacity = 64;

    // Main thread. False when the table is full and the id has no slot yet.
    bool publish(uint32_t id, float value) noexcept;
    // Any thread. False when the id has no slot. // real-time
    bool read(uint32_t id, float& out) const noexcept;

private:
    struct Slot {
        std::atomic<uint32_t> id{0};
        std::atomic<float> value{0};
    };
    std::array<Slot, kCapacity> slots_;
    std::atomic<size_t> used_{0};
};

/*
 * Keeps values in a fixed table that publish() fills and read() searches by id. The count ties
 * them together: its release store in publish() pairs with the acquire load in read(), so a
 * counted slot already shows its id.
 */
#include "engine/units/ParameterSlots.h"

bool ParameterSlots::publish(uint32_t id, float value) noexcept {
    // Relaxed is enough here, because the publishing thread is the only one that changes the
    // count.
    const size_t used = used_.load(std::memory_order_relaxed);
    for (size_t i = 0; i < used; ++i) {
        if (slots_[i].id.load(std::memory_order_relaxed) == id) {
            slots_[i].value.store(value, std::memory_order_release);
            return true;
        }
    }
    if (used == kCapacity) {
        return false;
    }
    // The slot is filled before it is counted, so a reader never sees a half-made one.
    slots_[used].id.store(id, std::memory_order_relaxed);
    slots_[used].value.store(value, std::memory_order_relaxed);
    used_.store(used + 1, std::memory_order_release);
    return true;
}

// real-time
bool ParameterSlots::read(uint32_t id, float& out) const noexcept {
    const size_t used = used_.load(std::memory_order_acquire);
    for (size_t i = 0; i < used; ++i) {
        if (slots_[i].id.load(std::memory_order_relaxed) == id) {
            out = slots_[i].value.load(std::memory_order_acquire);
            return true;
        }
    }
    return false;
}

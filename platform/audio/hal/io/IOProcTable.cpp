/*
 * Keeps procedures in fixed slots, where id 0 marks a free one, and answers its calls by a linear
 * scan of them. A procedure is added unstarted and then started or stopped by its flag. Entries
 * are plain data, so add and remove rely on the cycles being held off, while the flags are
 * atomics.
 */
#include "platform/audio/hal/io/IOProcTable.h"

namespace hal {

const IOProcTable::Slot* IOProcTable::find(IOProcID id) const noexcept {
    // Free slots hold id 0 too, so without this check a lookup of 0 would return the first free
    // slot as a procedure.
    if (id == 0) {
        return nullptr;
    }
    for (const Slot& slot : slots_) {
        if (slot.entry.id == id) {
            return &slot;
        }
    }
    return nullptr;
}

IOProcTable::Slot* IOProcTable::find(IOProcID id) noexcept {
    return const_cast<Slot*>(static_cast<const IOProcTable*>(this)->find(id));
}

IOProcID IOProcTable::add(IOProc proc, void* clientData, uint32_t owner) {
    for (Slot& slot : slots_) {
        if (slot.entry.id == 0) {
            slot.started.store(false, std::memory_order_relaxed);
            // The id comes from a counter, not the slot's place, so a stale id does not match a
            // newcomer in the same slot.
            slot.entry = {nextID_++, proc, clientData, owner};
            return slot.entry.id;
        }
    }
    return 0;
}

bool IOProcTable::remove(IOProcID id) {
    Slot* slot = find(id);
    if (slot == nullptr) {
        return false;
    }
    slot->started.store(false, std::memory_order_release);
    slot->entry = {};
    return true;
}

void IOProcTable::removeOwner(uint32_t owner) {
    for (Slot& slot : slots_) {
        if (slot.entry.id != 0 && slot.entry.owner == owner) {
            remove(slot.entry.id);
        }
    }
}

uint32_t IOProcTable::ownerOf(IOProcID id) const noexcept {
    const Slot* slot = find(id);
    return slot ? slot->entry.owner : 0;
}

bool IOProcTable::setStarted(IOProcID id, bool started) noexcept {
    Slot* slot = find(id);
    if (slot == nullptr) {
        return false;
    }
    slot->started.store(started, std::memory_order_release);
    return true;
}

bool IOProcTable::isStarted(IOProcID id) const noexcept {
    const Slot* slot = find(id);
    return slot != nullptr && slot->started.load(std::memory_order_acquire);
}

// A started null procedure counts here too, although forEachStarted passes over it, so a
// placeholder can keep this true.
bool IOProcTable::anyStarted() const noexcept {
    for (const Slot& slot : slots_) {
        if (slot.entry.id != 0 && slot.started.load(std::memory_order_acquire)) {
            return true;
        }
    }
    return false;
}

uint32_t IOProcTable::startedOf(uint32_t owner) const noexcept {
    uint32_t count = 0;
    for (const Slot& slot : slots_) {
        if (slot.entry.id != 0 && slot.entry.owner == owner && slot.started.load(std::memory_order_acquire)) {
            ++count;
        }
    }
    return count;
}

void IOProcTable::stopAll() noexcept {
    for (Slot& slot : slots_) {
        slot.started.store(false, std::memory_order_release);
    }
}

} // namespace hal

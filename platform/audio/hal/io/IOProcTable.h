#pragma once

#include "platform/audio/hal/IOProc.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace hal {

// The I/O procedures of one device with their started flags. Procedures are added and removed only while the
// device's I/O is paused (or from its own cycle); the started flags are atomics that any thread may flip, and the
// cycle reads them without a lock.
//
// Each procedure belongs to an owner (the plug-in host's client; 0 where the back end has none).
class IOProcTable {
public:
    static constexpr uint32_t kCapacity = 32;

    struct Entry {
        IOProcID id = 0;
        IOProc proc = nullptr;
        void* clientData = nullptr;
        uint32_t owner = 0;
    };

    IOProcTable() = default;
    IOProcTable(const IOProcTable&) = delete;
    IOProcTable& operator=(const IOProcTable&) = delete;

    // ---- While paused. 0 when every slot is taken; a null procedure holds a slot but never runs.
    IOProcID add(IOProc proc, void* clientData, uint32_t owner = 0);
    bool remove(IOProcID id);
    // Removes every procedure of `owner`.
    void removeOwner(uint32_t owner);

    // ---- Any thread.
    bool has(IOProcID id) const noexcept { return find(id) != nullptr; }
    // The owner of a procedure, 0 for none (or an unknown id).
    uint32_t ownerOf(IOProcID id) const noexcept;
    bool setStarted(IOProcID id, bool started) noexcept;
    bool isStarted(IOProcID id) const noexcept;
    bool anyStarted() const noexcept;
    uint32_t startedOf(uint32_t owner) const noexcept;
    void stopAll() noexcept;

    // Calls f(entry) for each started procedure, in slot order. // real-time
    template <typename F> void forEachStarted(F&& f) const noexcept {
        for (const Slot& slot : slots_) {
            if (slot.entry.id != 0 && slot.entry.proc != nullptr && slot.started.load(std::memory_order_acquire)) {
                f(slot.entry);
            }
        }
    }

private:
    struct Slot {
        Entry entry;
        std::atomic<bool> started{false};
    };
    const Slot* find(IOProcID id) const noexcept;
    Slot* find(IOProcID id) noexcept;

    std::array<Slot, kCapacity> slots_;
    IOProcID nextID_ = 1;
};

} // namespace hal

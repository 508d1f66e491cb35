#pragma once

#include "platform/audio/hal/Types.h"

#include <array>
#include <atomic>
#include <memory>
#include <vector>

namespace hal {

// Maps object ids to pointers so that real-time code can look an object up without a lock. Writers serialise among
// themselves (the owner's lock); readers on any thread see an entry either before or after a write. Storage grows in
// chunks that live as long as the table, so a reader never touches freed memory of the table itself; what the
// pointers point to is the owner's to keep alive.
template <typename T> class ObjectTable {
public:
    static constexpr uint32_t kChunkBits = 8;
    static constexpr uint32_t kChunkSize = 1u << kChunkBits;
    static constexpr uint32_t kChunkCount = 4096;
    static constexpr uint32_t kCapacity = kChunkSize * kChunkCount;

    ObjectTable() = default;
    ObjectTable(const ObjectTable&) = delete;
    ObjectTable& operator=(const ObjectTable&) = delete;

    // Returns false when the id lies beyond the table.
    bool set(ObjectID id, T* value) {
        if (id >= kCapacity) {
            return false;
        }
        auto& slot = chunks_[id >> kChunkBits];
        Chunk* chunk = slot.load(std::memory_order_acquire);
        if (chunk == nullptr) {
            if (value == nullptr) {
                return true;
            }
            owned_.push_back(std::make_unique<Chunk>());
            chunk = owned_.back().get();
            slot.store(chunk, std::memory_order_release);
        }
        chunk->entries[id & (kChunkSize - 1)].store(value, std::memory_order_release);
        return true;
    }

    // real-time
    T* get(ObjectID id) const noexcept {
        if (id >= kCapacity) {
            return nullptr;
        }
        const Chunk* chunk = chunks_[id >> kChunkBits].load(std::memory_order_acquire);
        return chunk == nullptr ? nullptr : chunk->entries[id & (kChunkSize - 1)].load(std::memory_order_acquire);
    }

private:
    struct Chunk {
        std::array<std::atomic<T*>, kChunkSize> entries{};
    };
    std::array<std::atomic<Chunk*>, kChunkCount> chunks_{};
    std::vector<std::unique_ptr<Chunk>> owned_;
};

} // namespace hal

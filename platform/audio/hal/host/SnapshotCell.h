#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace hal {

// A table that writers replace whole and that one real-time reader at a time reads without a lock or a wait.
//
// The reader marks each visit on an epoch (odd while inside). A writer that replaces the table keeps the old one
// with the epoch it saw: even, the reader was outside and its next visit finds the new table; odd, the old table
// goes once the epoch has moved on. Old tables are freed by writers, on their own threads, never by the reader.
// Writers serialise among themselves (the caller's lock) and may read the current table.
template <typename T> class SnapshotCell {
public:
    explicit SnapshotCell(std::unique_ptr<T> initial) : current_(initial.release()) {}
    ~SnapshotCell() { delete current_.load(std::memory_order_acquire); }
    SnapshotCell(const SnapshotCell&) = delete;
    SnapshotCell& operator=(const SnapshotCell&) = delete;

    // ---- The reader. // real-time
    T* enter() noexcept {
        epoch_.fetch_add(1, std::memory_order_seq_cst);
        return current_.load(std::memory_order_seq_cst);
    }
    void leave() noexcept { epoch_.fetch_add(1, std::memory_order_release); }

    // ---- Writers.
    const T& current() const noexcept { return *current_.load(std::memory_order_acquire); }
    void publish(std::unique_ptr<T> next) {
        T* old = current_.exchange(next.release(), std::memory_order_seq_cst);
        retired_.push_back({std::unique_ptr<T>(old), epoch_.load(std::memory_order_seq_cst)});
        reclaim();
    }
    // Frees the replaced tables the reader is done with.
    void reclaim() {
        const uint64_t now = epoch_.load(std::memory_order_acquire);
        std::erase_if(retired_, [now](const Retired& r) { return (r.epoch & 1u) == 0 || r.epoch != now; });
    }
    size_t retiredCount() const noexcept { return retired_.size(); }

    // ---- Any thread but the reader's.
    // Returns once the visit in progress at the call (if any) has ended, so that what the old tables point at may go.
    void waitForReader() const {
        const uint64_t seen = epoch_.load(std::memory_order_seq_cst);
        if ((seen & 1u) == 0) {
            return;
        }
        while (epoch_.load(std::memory_order_acquire) == seen) {
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    }

private:
    struct Retired {
        std::unique_ptr<T> table;
        uint64_t epoch = 0;
    };
    std::atomic<T*> current_;
    std::atomic<uint64_t> epoch_{0};
    std::vector<Retired> retired_;
};

} // namespace hal

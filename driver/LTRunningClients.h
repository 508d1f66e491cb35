#pragma once

#include "driver/LTAudioDriverMutex.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

// The clients doing I/O on the device, as the I/O thread sees them: an immutable array published by pointer swap.
// Starts and stops come from the server's threads and serialise on a mutex of their own that the I/O thread never
// takes, so a client joining or leaving can never make a cycle lose another client's buffer. An array that was
// replaced is freed by a later change (or the destructor) once no reader can still hold it, never on the I/O
// thread.
class LTRunningClients {
public:
    struct Entry {
        uint32_t clientID = 0;
        // A client started twice runs until it stopped twice.
        uint32_t starts = 0;
    };

    LTRunningClients();
    ~LTRunningClients();
    LTRunningClients(const LTRunningClients&) = delete;
    LTRunningClients& operator=(const LTRunningClients&) = delete;

    void Start(uint32_t clientID);
    // False when the client was not running.
    bool Stop(uint32_t clientID);

    // Calls `visit` with the current clients; the array stays valid until `visit` returns. // real-time
    template <typename Visit> void Read(Visit&& visit) const noexcept {
        readers_.fetch_add(1, std::memory_order_seq_cst);
        const Snapshot* snapshot = current_.load(std::memory_order_seq_cst);
        visit(std::span<const Entry>(snapshot->entries));
        readers_.fetch_sub(1, std::memory_order_release);
    }

private:
    struct Snapshot {
        std::vector<Entry> entries;
    };

    static std::vector<Entry>::iterator Find(Snapshot& snapshot, uint32_t clientID);
    void PublishLocked(std::unique_ptr<Snapshot> next);
    void ReclaimLocked();

    mutable LTAudioDriverMutex writers_;
    std::unique_ptr<Snapshot> owned_;
    std::vector<std::unique_ptr<Snapshot>> retired_;
    std::atomic<const Snapshot*> current_{nullptr};
    mutable std::atomic<uint32_t> readers_{0};
};

#pragma once

#include <atomic>
#include <cstdint>

// Lets the I/O cycle use an object that control threads replace, without a lock and without ever waiting: a reader
// enters (one increment), loads the object's pointer, uses it and leaves. A writer publishes the replacement first
// and then calls Drain(), which returns once no reader can still hold the old object, so that the writer may free it
// on its own thread. Readers are counted in two halves that writers take turns to empty, so a steady stream of new
// readers never keeps a writer waiting: each enters the half a writer is not waiting on. Writers serialise among
// themselves; any number of readers may be inside at once.
class LTReaderGate {
public:
    // What a reader hands back as it leaves. // real-time
    uint32_t Enter() noexcept {
        const uint32_t half = phase_.load(std::memory_order_seq_cst) & 1u;
        readers_[half].fetch_add(1, std::memory_order_seq_cst);
        return half;
    }
    // real-time
    void Leave(uint32_t half) noexcept { readers_[half].fetch_sub(1, std::memory_order_release); }

    // After the writer published a replacement: waits for every reader that may have loaded the old one.
    void Drain();

private:
    std::atomic<uint32_t> phase_{0};
    std::atomic<uint32_t> readers_[2] = {0, 0};
};

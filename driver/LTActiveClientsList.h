#pragma once

#include "platform/audio/hal/PlugInInterface.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

// The clients that did I/O in the last closed window. A window lasts from 2 seconds up to the first I/O after
// that; a change of the set is reported ('acls') at most once a window. Bookkeeping runs on the I/O thread (the host
// runs a device's cycles on one thread at a time), on fixed arrays and without a lock: a closed window is published
// by sequence, and a property read that overlaps a publication reads again, so no operation is ever skipped.
class LTActiveClientsList {
public:
    static constexpr double kWindowSeconds = 2.0;
    static constexpr size_t kCapacity = 64;

    static LTActiveClientsList& GetInstance();

    // Keeps the host, empties both windows and opens one now. Before any I/O.
    void Initialize(hal::PlugInHostRef host);
    // real-time
    void DidStartIOForClient(uint32_t clientID) noexcept;
    // Closes the window. // real-time
    void DidEndIO() noexcept;
    std::vector<uint32_t> GetActiveClientList() const;
    void DidUpdateActiveClientList() const;

private:
    LTActiveClientsList() = default;
    double Now() const noexcept;
    void CloseWindow() noexcept;
    void Report() const noexcept;

    hal::PlugInHostRef host_ = nullptr;
    // The I/O thread's own: the open window, and the last closed one as it was published.
    std::array<uint32_t, kCapacity> current_{};
    size_t currentCount_ = 0;
    std::array<uint32_t, kCapacity> last_{};
    size_t lastCount_ = 0;
    double windowStart_ = 0;
    // The last closed window for readers; the sequence is odd while the I/O thread writes it.
    std::atomic<uint32_t> sequence_{0};
    std::array<std::atomic<uint32_t>, kCapacity> shown_{};
    std::atomic<uint32_t> shownCount_{0};
};

#pragma once

#include "driver/LTAudioDriverMutex.h"
#include "platform/audio/hal/PlugInInterface.h"

#include <array>
#include <cstdint>
#include <vector>

// The clients that did I/O in the last closed window. A window lasts from 2 seconds up to the first I/O after
// that; a change of the set is reported ('acls') at most once a window. Bookkeeping runs on the I/O thread, on
// fixed arrays, and skips an operation rather than wait when a property read holds the lock.
class LTActiveClientsList {
public:
    static constexpr double kWindowSeconds = 2.0;
    static constexpr size_t kCapacity = 64;

    static LTActiveClientsList& GetInstance();

    // Keeps the host, empties both windows and opens one now.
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
    void CloseWindowLocked() noexcept;
    void Report() const noexcept;

    hal::PlugInHostRef host_ = nullptr;
    mutable LTAudioDriverMutex mutex_;
    std::array<uint32_t, kCapacity> current_{};
    size_t currentCount_ = 0;
    std::array<uint32_t, kCapacity> last_{};
    size_t lastCount_ = 0;
    double windowStart_ = 0;
};

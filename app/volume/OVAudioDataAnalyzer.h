#pragma once

#include "platform/audio/hal/rt/LockFreeQueue.h"
#include "platform/audio/units/BufferList.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class OVAudioLevelMeter;

namespace fnd {
class Timer;
}

// Looks at every tenth buffer that the system-wide player plays: feeds the level meters with it at the output
// device's channel volumes (what the listener hears) and, while a phone is connected, sends the phone the buffer's
// peak. The I/O thread only counts, tests two flags and copies into storage made beforehand, which it hands to the
// main thread over a lock-free queue; everything else happens on the main thread.
class OVAudioDataAnalyzer {
public:
    struct Services {
        // Called on the I/O thread, so it must neither lock nor allocate. Empty: the service locator's flag.
        std::function<bool()> isLevelIndicatorRunning;
        // The remote service's answer (main thread). Empty: the effects environment's.
        std::function<bool()> hasActiveRemoteConnection;
        // Sends the "AudioPowerLevel" notice (main thread). Empty: built by the packet generator and sent through
        // a packet-send action.
        std::function<void(float level)> sendAudioPowerLevel;
        // The meters, meter i serving channel i (main thread). Empty: the service locator's.
        std::function<std::vector<std::shared_ptr<OVAudioLevelMeter>>()> audioLevelMeters;
        // The default output's volume of one channel (element 1 is the first); 1 when it cannot be read (main
        // thread). Empty: read from the device layer.
        std::function<float(uint32_t element)> channelVolume;
    };

    // Samples of one copied buffer, all channels together: 4096 frames of 8 channels. A longer buffer is copied
    // up to the last whole frame that fits, which still shows its level.
    static constexpr uint32_t kMaximumSamples = 4096 * 8;
    static constexpr uint32_t kAnalysedBufferInterval = 10;

    // Schedules the main thread's delivery on the current run loop.
    explicit OVAudioDataAnalyzer(Services services = {});
    ~OVAudioDataAnalyzer();
    OVAudioDataAnalyzer(const OVAudioDataAnalyzer&) = delete;
    OVAudioDataAnalyzer& operator=(const OVAudioDataAnalyzer&) = delete;

    // Every buffer the player has played; 32-bit float samples, channels interleaved in the first buffer.
    // Called on the I/O thread.
    void analyze(const au::BufferList& bufferList) noexcept;

    // Handles every buffer the I/O thread has handed over; true when there was one. The delivery timer calls it,
    // every 50 ms while meters or a phone want levels and once a second otherwise. Main thread.
    bool deliverPendingBuffers();

    int64_t callbackCount() const { return callbackCount_.load(std::memory_order_relaxed); }

private:
    static constexpr uint32_t kSlotCount = 4;
    struct Handover {
        uint32_t slot = 0;
        uint32_t samples = 0;
        uint32_t channels = 0;
    };

    void analyzeCopy(const float* samples, uint32_t count, uint32_t channels);
    float volumeOfChannel(uint32_t element) const;
    bool phoneConnected() const;
    bool levelsWanted() const;
    void sendAudioPowerLevel(float level) const;

    Services services_;
    std::atomic<int64_t> callbackCount_{0};
    // Mirrors the remote service for the I/O thread; refreshed at each delivery.
    std::atomic<bool> phoneConnected_{false};
    std::array<std::vector<float>, kSlotCount> slots_;
    hal::LockFreeQueue<uint32_t, kSlotCount> freeSlots_;
    hal::LockFreeQueue<Handover, kSlotCount> filledSlots_;
    std::vector<float> channelSamples_;
    std::shared_ptr<fnd::Timer> deliveryTimer_;
};

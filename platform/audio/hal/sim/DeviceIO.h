#pragma once

#include "platform/audio/hal/IOProc.h"
#include "platform/audio/hal/Types.h"
#include "platform/audio/hal/io/DeviceClock.h"
#include "platform/audio/hal/io/IOCycle.h"
#include "platform/audio/hal/io/IOProcTable.h"
#include "platform/audio/hal/sim/Recording.h"
#include "platform/audio/hal/sim/Signal.h"
#include "platform/audio/units/BufferList.h"
#include "platform/audio/units/TimeStamp.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace hal {

// The I/O side of one simulated device: its clock, its I/O procedures, its buffers and the cycle that fills the
// input, calls the procedures, mixes in the processes that play into the device and records the result.
//
// What a cycle reads (the layout and the procedure table) changes only while the device's I/O is paused or from the
// cycle's own thread; the started flags, the clock's published line and the counters can be read from any thread
// without a lock. The procedure table, the clock and the pacing are the shared I/O core (platform/audio/hal/io).
class DeviceIO final : public IOCycle {
public:
    // A process's output: its signal per channel and its volume.
    struct Player {
        const std::vector<Signal>* signals = nullptr;
        const std::atomic<float>* volume = nullptr;
        // Silenced on this device while a tap takes it.
        bool muted = false;
    };
    // One input stream of an aggregate that a process tap feeds.
    struct TapFeed {
        uint32_t channels = 2;
        bool mono = false;
        std::vector<Player> players;
    };
    struct Layout {
        double sampleRate = 48000;
        double rateScalar = 1.0;
        // How late a cycle may come (DeviceDescription::timingJitter); 0: every cycle on time.
        uint64_t jitterNanos = 0;
        uint32_t frames = 512;
        uint32_t inputSafetyOffset = 0;
        uint32_t outputSafetyOffset = 0;
        // Channels of each stream. The first input streams play inputSignals; one stream per tap follows them.
        std::vector<uint32_t> inputStreams;
        std::vector<uint32_t> outputStreams;
        // One per channel of the signal-fed input streams; channels without one are silent.
        std::vector<Signal> inputSignals;
        std::vector<TapFeed> taps;
        std::vector<Player> players;
        // Per output channel: volume and mute as they shape what is recorded.
        std::vector<float> outputGains;
        std::shared_ptr<Recording> recording;
    };

    explicit DeviceIO(ObjectID device);
    DeviceIO(const DeviceIO&) = delete;
    DeviceIO& operator=(const DeviceIO&) = delete;

    // Replaces the layout and sizes the buffers. Keeps the clock's line through the next cycle when the rate
    // changes, so that sample time stays continuous.
    void setLayout(Layout layout);
    const Layout& layout() const { return layout_; }

    IOProcTable& procs() { return procs_; }
    const IOProcTable& procs() const { return procs_; }
    // A started procedure or a playing process keeps the device running.
    bool wantsToRun() const noexcept override { return procs_.anyStarted() || !layout_.players.empty(); }

    // Sample time 0 at `hostNow`, where the first cycle is due.
    void startClock(uint64_t hostNow);
    void stopClock() {
        clock_.stop();
        arrivals_.stop();
    }
    bool isRunning() const noexcept { return clock_.isRunning(); }
    // With jitter, the cycle due next comes that much late, never before the one before it.
    uint64_t nextCycleHostTime() const noexcept override;
    uint64_t periodNanos() const noexcept override;
    // The device's time at `hostNow`; kAudioHardwareNotRunningError when stopped. With jitter, as read from the
    // cycles' arrivals (see Layout::jitterNanos). // real-time
    OSStatus currentTime(uint64_t hostNow, au::TimeStamp& out) const noexcept {
        return layout_.jitterNanos > 0 ? arrivals_.currentTime(hostNow, out) : clock_.currentTime(hostNow, out);
    }
    // The clock starts when its thread is ready to run it.
    void pacerStarted(uint64_t hostNow) noexcept override { clock_.startLate(hostNow); }

    // Runs the cycle that is due next. // real-time
    void runCycle() noexcept override;
    // Moves past `count` missed cycles, recording them as silence. // real-time
    void skipCycles(uint64_t count) noexcept override;

    uint64_t cycles() const { return cycles_.load(std::memory_order_relaxed); }
    uint64_t overloads() const { return overloads_.load(std::memory_order_relaxed); }
    void countOverload() noexcept { overloads_.fetch_add(1, std::memory_order_relaxed); }

    // The device whose cycle runs on the calling thread, or nullptr.
    static const DeviceIO* current() noexcept;
    // Called on a cycle's own thread as every cycle of every device begins and ends, around all the cycle's work: a
    // test's probe of what the audio threads do (allocations, locks). Null by default; set while no cycle runs.
    using CycleHook = void (*)() noexcept;
    static void setCycleHooks(CycleHook begin, CycleHook end) noexcept;
    ObjectID device() const { return device_; }

private:
    static void allocate(const std::vector<uint32_t>& streams, uint32_t frames, std::vector<std::vector<float>>& memory,
                         au::BufferList& list);
    // With jitter: the line through this cycle's arrival, at the rate its arrivals measure, and how late the next one
    // comes. // real-time
    void noteArrival(double sample, uint64_t arrival) noexcept;
    // Stores a cycle's frames (or silence) at `heardAt`, the device sample time its first frame is heard. // real-time
    void record(const float* const* buffers, const uint32_t* strides, uint32_t frames, double heardAt) noexcept;

    const ObjectID device_;
    Layout layout_;
    IOProcTable procs_;
    DeviceClock clock_;
    // With jitter: the device's time as its late cycles give it, the measurement's anchors (sample time and host time;
    // the anchor moves to the middle one as the window grows), the next cycle's lateness and the last arrival.
    DeviceClock arrivals_;
    double anchorSample_ = -1;
    uint64_t anchorHost_ = 0;
    double middleSample_ = -1;
    uint64_t middleHost_ = 0;
    double measuredScalar_ = 1.0;
    std::atomic<uint64_t> lateness_{0};
    std::atomic<uint64_t> lastArrival_{0};
    uint64_t jitterState_ = 0;

    std::vector<std::vector<float>> inputMemory_;
    std::vector<std::vector<float>> mixMemory_;
    std::vector<std::vector<float>> scratchMemory_;
    au::BufferList input_;
    au::BufferList mix_;
    au::BufferList scratch_;
    std::vector<const float*> recordBuffers_;
    std::vector<uint32_t> recordStrides_;
    std::vector<float> silence_;
    std::vector<const float*> silenceBuffers_;
    std::vector<uint32_t> silenceStrides_;

    // Where the clock's timeline sits in the recording: frame = heard sample time - recordingOrigin_. A new recording
    // or a restarted clock (sample time back at 0) places the timeline anew, right after what was recorded.
    const Recording* recordingOnTimeline_ = nullptr;
    int64_t recordingOrigin_ = 0;

    std::atomic<uint64_t> cycles_{0};
    std::atomic<uint64_t> overloads_{0};
};

} // namespace hal

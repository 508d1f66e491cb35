#pragma once

#include "engine/units/SingleProducerQueue.h"
#include "platform/audio/units/BufferList.h"

#include <atomic>
#include <cstdint>
#include <functional>

// Watches captured audio for silence. The capture thread measures each stored buffer and counts how long digital
// silence has lasted; what it finds goes through a single-producer queue to the main thread, which calls the owner's
// callbacks: an owner's block may take locks or allocate, so it never runs on the capture thread.
class SilenceMonitor {
public:
    using FlagCallback = std::function<void(bool)>;
    using Callback = std::function<void()>;

    // With `reportsSilentAudio` false (the process tap) a long silence is counted but never reported.
    explicit SilenceMonitor(bool reportsSilentAudio) : reportsSilentAudio_(reportsSilentAudio) {}
    SilenceMonitor(const SilenceMonitor&) = delete;
    SilenceMonitor& operator=(const SilenceMonitor&) = delete;

    bool enabled() const { return enabled_.load(); }
    void setEnabled(bool value) { enabled_.store(value); }
    // Seconds of silence after which the silent-audio callback runs.
    float tolerance() const { return tolerance_.load(); }
    void setTolerance(float seconds) { tolerance_.store(seconds); }
    // Seconds of silence counted so far.
    double duration() const { return duration_.load(); }

    // Main thread.
    void setSilentAudioCallback(FlagCallback callback) { silentAudio_ = std::move(callback); }
    void setSilentSampleCallback(FlagCallback callback) { silentSample_ = std::move(callback); }
    void setNonSilentSampleCallback(Callback callback) { nonSilentSample_ = std::move(callback); }
    void clearCallbacks();
    // Calls the callbacks for what the capture thread found since the last call.
    void deliver();

    // A captured buffer lasting `frameDuration` seconds, while enabled. // real-time
    void check(const au::BufferList& buffers, double frameDuration) noexcept;
    // A buffer whose largest magnitude is `peak`. // real-time
    void handle(float peak, double frameDuration) noexcept;

private:
    enum class Finding : uint8_t { SilentSample, NonSilentSample, SilentAudio };
    void push(Finding finding) noexcept; // real-time

    const bool reportsSilentAudio_;
    std::atomic<bool> enabled_{false};
    std::atomic<float> tolerance_{10.0f};
    std::atomic<double> duration_{0};
    SingleProducerQueue<Finding, 512> findings_;
    // Findings the queue had no room for; retried before the next one (capture thread only). A repeated silent
    // sample is only ever dropped.
    bool heldNonSilent_ = false;
    bool heldSilentAudio_ = false;

    FlagCallback silentAudio_;
    FlagCallback silentSample_;
    Callback nonSilentSample_;
};

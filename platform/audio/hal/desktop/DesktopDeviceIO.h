#pragma once

#include "platform/audio/hal/IOProc.h"
#include "platform/audio/hal/Types.h"
#include "platform/audio/hal/desktop/DesktopDeviceInfo.h"
#include "platform/audio/hal/desktop/DesktopFrameRing.h"
#include "platform/audio/hal/desktop/DesktopPlaybackTarget.h"
#include "platform/audio/hal/io/DeviceClock.h"
#include "platform/audio/hal/io/IOProcTable.h"
#include "platform/audio/hal/rt/LockFreeQueue.h"
#include "platform/audio/units/BufferList.h"
#include "platform/foundation/Expected.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <semaphore.h>

struct pa_threaded_mainloop;
struct pa_context;
struct pa_stream;
struct pa_time_event;
struct pa_buffer_attr;

namespace hal {

// The I/O of one desktop device: a low-latency float32 stream on its own connection and client-library main loop,
// whose thread is the device's I/O thread. The stream is bound to its sink or source and the server may not move
// it, so what the program plays never lands anywhere else (in particular not in its own virtual device).
//
// Each time the server asks for (or delivers) data, the device runs whole cycles of its buffer size: the started
// I/O procedures fill an output buffer that is then written, or read an input buffer that was filled. Device time
// counts the stream's frames; host time is CLOCK_MONOTONIC; the rate scalar is the frames the server took (or
// gave) over a window of seconds, so drift control works between two real clocks.
//
// An under-run raises the playback target 10 ms at a time, up to 80 ms, and each quiet spell lowers it a step again
// down to the configured default (DesktopPlaybackTarget). The target is everything held for the stream ahead of the
// sink: the cycle kept ready in the ring, the server's own buffer and the sink's latency. 'saft' reports the first two
// and 'ltnc' the third, so that a latency the program adds up is the latency heard.
//
// The server is asked for the target less the ring's cycle, in requests of a cycle, which the ring answers at once
// (a sink that renders larger blocks for another client's sake asks for more, and the rest follows a moment later).
//
// An output's cycles run on a thread of their own, which takes no lock and makes no call into the client library:
// it waits on a semaphore, runs cycles into a lock-free ring until the ring holds a cycle (or the server's last
// request, where that is larger, up to two cycles) beyond what the server still asked for, and waits again. The
// stream's main loop thread writes the server's requests from the ring and wakes it, and hands it the requests' times
// for the rate and the recorded source's frames (a duplex device) through lock-free queues. What is kept ready in the
// ring is what lets a request be answered at once.
class DesktopDeviceIO {
public:
    struct Format {
        std::string server;
        std::string device;
        bool output = true;
        uint32_t sampleRate = 48000;
        uint32_t channels = 2;
        // The device's own channel map: the engine lays its channels out in the device's order, so the stream says
        // the same positions and the server routes channel n to the device's channel n. Empty (or another width):
        // the server's default map for the width.
        std::vector<DesktopDeviceInfo::Position> channelMap;
        uint32_t bufferFrames = 240;
        uint32_t targetFrames = 480;
        // The lowest the target comes back to after under-runs raised it; 0: `targetFrames`.
        uint32_t defaultTargetFrames = 0;
        std::string streamName;
        // An output device may also record a source (an aggregate of a tap and a sink): its frames are the input of
        // each output cycle, queued on the same thread so a cycle sees what arrived since the last one.
        std::string inputDevice;
        uint32_t inputChannels = 0;
        std::vector<DesktopDeviceInfo::Position> inputChannelMap;
        // An output plays at the volume and mute of this sink (the bridge's, the desktop's default output while the
        // program runs): the applications' streams were captured before that sink applied them, so the volume keys
        // would otherwise do nothing. They are carried to the stream's own volume, which the server applies on its
        // own curve, and the real sink keeps the volume the user gave it. Empty: the stream's volume is left alone.
        std::string volumeSink;
    };
    static constexpr double kTargetStepSeconds = 0.010;
    static constexpr double kTargetLimitSeconds = 0.080;
    // How often the stream's thread looks whether a quiet spell has passed.
    static constexpr uint64_t kRelaxCheckMicros = 1'000'000;

    explicit DesktopDeviceIO(ObjectID device);
    ~DesktopDeviceIO();
    DesktopDeviceIO(const DesktopDeviceIO&) = delete;
    DesktopDeviceIO& operator=(const DesktopDeviceIO&) = delete;

    IOProcTable& procs() { return procs_; }
    // Holds off cycles while procedures are added or removed (and the stream's own thread, so that a test may run its
    // notices). Waits for a cycle that is running; no cycle runs until unlockCycles().
    void lockCycles();
    void unlockCycles();

    // Opens the stream and waits until it runs or fails. Not from the device's own I/O thread.
    fnd::Status start(const Format& format);
    // Closes the stream; after it returns no procedure is called. Not from the device's own I/O thread.
    void stop();
    bool isRunning() const noexcept { return clock_.isRunning() || opened_.load(std::memory_order_acquire); }
    // The stream's thread or an output's cycle thread.
    bool onIOThread() const;
    // real-time
    OSStatus currentTime(au::TimeStamp& out) const noexcept;
    uint32_t targetFrames() const noexcept { return targetFrames_.load(std::memory_order_acquire); }
    // The server's under-runs of the output stream (it played past what was written: heard as a gap), over the object's
    // life.
    uint64_t underruns() const noexcept { return underruns_.load(std::memory_order_acquire); }
    // Requests the ring could not answer whole because the cycle thread was late (counted once per shortfall, from
    // the first frames written on), over the object's life: what of the under-runs is this process's own doing.
    uint64_t shortFeeds() const noexcept { return shortFeeds_.load(std::memory_order_acquire); }
    // Called on the I/O thread after an under-run raised the target or a quiet spell lowered it (not from a cycle).
    void setTargetChanged(std::function<void(uint32_t frames)> changed) { targetChanged_ = std::move(changed); }
    // Called on the I/O thread (not from a cycle) once the server has set an output stream up, at its start and after
    // each change of its target: the frames held for the stream (the server's buffer and the cycle kept ready), and
    // the latency the server configured for the sink. Before start().
    void setBufferingChanged(std::function<void(uint32_t bufferedFrames, uint64_t sinkLatencyMicros)> changed) {
        bufferingChanged_ = std::move(changed);
    }
    // The last of those answers; 0 before the first.
    uint32_t bufferedFrames() const noexcept { return bufferedFrames_.load(std::memory_order_acquire); }
    uint64_t sinkLatencyMicros() const noexcept { return sinkLatencyMicros_.load(std::memory_order_acquire); }
    // The clock (monotonic nanoseconds) the quiet spells are timed on; CLOCK_MONOTONIC unless a test sets its own.
    // Before start().
    void setTargetClock(std::function<uint64_t()> now) { targetClock_ = std::move(now); }

    // What the stream's under-run notice and its periodic check run, on the I/O thread; a test may call them itself
    // between lockCycles() and unlockCycles() on a started output.
    void underrun();
    void relaxTarget();

    struct Callbacks;

    // Called on an output's cycle thread around each turn of its loop (its wait and the cycles it then runs): a
    // test's probe of what the thread does. Null by default; set while no output runs.
    using CycleHook = void (*)() noexcept;
    static void setCycleHooks(CycleHook begin, CycleHook end) noexcept;
    // Turns an output's cycle thread has taken (each one wait); for measurements.
    uint64_t cycleTurns() const noexcept { return turns_.load(std::memory_order_acquire); }

private:
    static uint64_t monotonicNow() noexcept;
    void writeRequested(size_t bytes) noexcept;
    // Writes what the server may take from the ring, and wakes the cycle thread; where the ring was short, looks
    // again a moment later. The stream's thread.
    void feed() noexcept;
    // The output's cycle thread, and one turn of it after its wait. // real-time
    void cycleLoop();
    void fillRing() noexcept;
    void stopCycleThread();
    void restartMeasurement() noexcept;
    void readable() noexcept;
    void inputReadable() noexcept;
    // The queued input of one cycle, padded with silence when the source is late.
    void takeInput() noexcept;
    // Connects the recorded source of a duplex device and waits until it runs; the main loop lock held.
    bool openInput();
    void runCycle(const au::BufferList* input, au::BufferList* output, uint64_t now) noexcept;
    // `frames`: what the server has played (an output) or delivered (an input) by `now`.
    void measureRate(uint64_t now, double frames) noexcept;
    uint64_t targetNow() const;
    // Whether the stream's attributes were asked again, its sink latency being beyond what it holds.
    bool renewAttributesIfImplausible();
    // Asks the server for the new target and tells the listener; the main loop lock held.
    void applyTarget(uint32_t frames);
    // What the server is asked to keep for an output at this target.
    pa_buffer_attr playbackAttributes(uint32_t targetFrames) const;
    // Asks the server how it set the output stream up, for setBufferingChanged; the main loop lock held.
    void queryBuffering();
    void bufferingKnown();
    // Asks the followed sink's volume and mute again (one question at a time); the main loop lock held.
    void queryVolume();
    // Gives the stream what the followed sink said, where that differs from what it has.
    void applyVolume();
    void close();

    const ObjectID device_;
    IOProcTable procs_;
    DeviceClock clock_;
    Format format_;
    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    pa_stream* input_ = nullptr;
    pa_time_event* relaxTimer_ = nullptr;
    // How many more times the stream's attributes may be asked again for a sink latency that cannot be its own (main
    // loop thread): each costs a moment of silence.
    static constexpr int kRenewals = 3;
    int renewalsLeft_ = 0;
    pa_time_event* refillTimer_ = nullptr;
    // Under the main loop lock: the followed sink's index, what it said, and whether the stream has it yet.
    struct FollowedVolume;
    std::unique_ptr<FollowedVolume> followed_;
    std::atomic<bool> opened_{false};
    std::atomic<uint32_t> targetFrames_{0};
    std::atomic<uint64_t> underruns_{0};
    std::atomic<uint64_t> shortFeeds_{0};
    std::atomic<uint32_t> bufferedFrames_{0};
    std::atomic<uint64_t> sinkLatencyMicros_{0};
    std::function<void(uint32_t)> targetChanged_;
    std::function<void(uint32_t, uint64_t)> bufferingChanged_;
    std::function<uint64_t()> targetClock_;
    // Under the main loop lock.
    DesktopPlaybackTarget target_;

    // Between an output's stream thread and its cycle thread.
    struct Request {
        uint64_t now = 0;
        // What the server has played by `now`: the frames written before plus those it asks for.
        double played = 0;
    };
    std::thread cycleThread_;
    std::atomic<bool> cyclesRun_{false};
    sem_t wake_;
    std::unique_ptr<DesktopFrameRing> ring_;
    std::unique_ptr<DesktopFrameRing> inputRing_;
    LockFreeQueue<Request, 64> requests_;
    // Frames the server asked for that the ring did not have.
    std::atomic<uint32_t> wanted_{0};
    // The server's last request, where it is up to two cycles: PipeWire's server asks in its graph's quantum, a power
    // of two, which a cycle of another size kept ready falls short of every few requests.
    std::atomic<uint32_t> requestFrames_{0};
    std::atomic<bool> remeasure_{false};
    std::atomic<bool> pauseCycles_{false};
    std::atomic<bool> inCycles_{false};
    std::atomic<uint64_t> turns_{0};
    // The stream's thread: frames written to the server. Under the main loop lock: nested lockCycles().
    double written_ = 0;
    int pauseDepth_ = 0;
    // The stream's thread: the last request was not answered whole.
    bool short_ = false;

    // The thread that runs the cycles (the cycle thread of an output, the stream's thread of an input).
    std::vector<float> samples_;
    au::BufferList list_;
    au::BufferList empty_;
    // The recorded source of a duplex device (inputRing_): at most this many frames wait, older ones go first; one
    // cycle of them.
    uint32_t inputLimit_ = 0;
    std::vector<float> inSamples_;
    // A cycle of silence for the holes in the source (the stream's thread).
    std::vector<float> inSilence_;
    au::BufferList inList_;
    uint32_t filled_ = 0;
    bool started_ = false;
    uint64_t anchorHost_ = 0;
    double anchorFrames_ = 0;
    // Halfway through the window, where the next one starts.
    uint64_t midHost_ = 0;
    double midFrames_ = 0;
    double frames_ = 0;
    double rateScalar_ = 1.0;
    // The output's frames kept ready beyond the server's requests: one cycle.
    uint32_t lead_ = 0;
    uint32_t ringFrames_ = 0;
};

} // namespace hal

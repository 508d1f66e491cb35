#pragma once

#include "engine/capture/ClockRatioEstimator.h"
#include "engine/capture/VarispeedInterpolator.h"
#include "platform/audio/hal/Types.h"
#include "platform/audio/units/BufferList.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <limits>
#include <vector>

class CARingBuffer;
class OrvoFormatConverter;
class RestartWatch;

// Keeps the capture device's clock and the output device's clock together for system playthrough: decides at which
// capture sample time each render cycle reads the ring buffer, steers the source unit's varispeed, and asks for a
// restart when reading fails for good.
//
// Two modes, chosen before preparation: the plain mode reads at an offset behind the render time that starts at the
// newest captured frames and moves only as far as late deliveries, unused distance and stalls demand (never by a jump
// while sound plays: see kSpliceFrames); the synchronisation-fix mode measures the distance between the two clocks and
// steers the rate from a 100 ms controller (also used to hold the shared ring's read distance).
//
// Pitch. Two devices that answer the same clock domain (or a tap on the output device itself) run on one clock: the
// varispeed stays at exactly 1, and so does the synchronisation fix's controller. Otherwise the plain mode plays at the
// clocks' true ratio as ClockRatioEstimator measures it over minutes (1 until then), never at what the devices' rate
// scalars say from moment to moment: measured from bursty deliveries, those wobble by tenths of a percent, and so did
// the pitch. In either case distance is given back by a splice only, never by reading faster.
//
// Threads: the capture side on the capture I/O thread, the pulls on the render thread, the controller on a utility
// queue, set-up on the main thread. They share only atomic fields; each value is written whole, so a stale one only
// shifts one cycle.
class PlaythroughAligner {
public:
    static constexpr double kLowestVarispeedRate = 0.998;
    static constexpr double kHighestVarispeedRate = 1.002;
    static constexpr size_t kOffsetHistory = 10;
    // Rendered frames (about two seconds) in which the capture side stored nothing before the plain mode asks for a
    // restart: the capture side is gone, not late. A loaded machine delays a cycle by a tenth of a second and more.
    static constexpr int64_t kStalledFramesBeforeRestart = 96000;
    // Rendered frames (about two seconds) over which the plain mode looks for read distance it never needed.
    static constexpr int64_t kTrimWindowFrames = 96000;
    // A late delivery shows how far the capture side can fall behind: the distance it took is kept, not given back,
    // until this many rendered frames (about half a minute) pass without another; then half of it may go, and so on.
    // Given back at once, the next delivery as late costs a pull of silence again.
    static constexpr int64_t kLateMemoryFrames = 1440000;
    // What is kept so is at most this (20 ms at 48 kHz): a stall longer than that is no jitter to stay ready for, and
    // keeping it would hold its latency for good.
    static constexpr int64_t kLongestLateReserve = 960;
    // Unused read distance is given back at once, spliced (see kSpliceFrames), never by reading faster: that would
    // move the pitch. Less than this (2 ms at 48 kHz) is left: too little to matter, and too short a move for the
    // splice to find where the sound goes on in phase.
    static constexpr int64_t kLeastGiveBack = 96;
    // Unused distance above this (20 ms at 48 kHz) is no jitter's leftover but a backlog (the output stalled while the
    // capture side went on, or it started after the sound that woke it): it goes...
    static constexpr int64_t kLongestJitter = 960;
    // ...as soon as a window of this many rendered frames (a quarter of a second) finds it well above that.
    static constexpr int64_t kQuickTrimFrames = 12000;
    // The longest pull read between frames (after a repeat that went back by a fraction of a frame); a longer one
    // reads whole frames.
    static constexpr uint32_t kLongestVarispeedPull = 4096;
    // A late delivery that left the pull too few frames to fade from repeats what was heard instead of playing
    // silence: reading goes back by whole capture buffers, to where the last this many frames heard recur best (to a
    // fraction of a frame), so a steady sound goes on in phase...
    static constexpr uint32_t kMatchFrames = 192;
    // ...by at most this much (20 ms at 48 kHz) until the capture side delivers again; after that the pulls wait.
    static constexpr int64_t kLongestStretch = 960;
    // Where a late delivery left a pull's first frames, or a backlog goes at once, the frames it would have gone on
    // with fade into those at the new position over this many frames (2 ms at 48 kHz)...
    static constexpr uint32_t kSpliceFrames = 96;
    // ...and the new position may lie up to this many frames earlier, where the two match best: a steady sound then
    // goes on in phase instead of jumping.
    static constexpr uint32_t kSpliceSearchFrames = 96;
    // Two clocks measured closer than this (2 ppm: a frame in ten seconds at 48 kHz, given back now and then by a
    // splice) play at exactly 1, straight through the converter.
    static constexpr double kLeastDrift = 2e-6;
    // Channels the splice fades; the ring's further channels (if any) take the new position as it is.
    static constexpr uint32_t kSpliceChannels = 8;

    // `sharedRing`: the controller holds the shared ring's read distance instead of the capture distance.
    PlaythroughAligner(hal::ObjectID inputDevice, hal::ObjectID outputDevice, bool useTapInput, bool sharedRing,
                       RestartWatch& restarts);
    PlaythroughAligner(const PlaythroughAligner&) = delete;
    PlaythroughAligner& operator=(const PlaythroughAligner&) = delete;

    // ---- Settings (main thread, before preparation).
    bool enableBluetoothSyncFix() const { return enableBluetoothSyncFix_; }
    void setEnableBluetoothSyncFix(bool value) { enableBluetoothSyncFix_ = value; }
    // Owners say which device's rate scalar to trust; the plain mode measures the clocks' ratio itself instead, as a
    // rate scalar read from bursty deliveries steered the pitch by its noise.
    bool useOutputDeviceRate() const { return useOutputDeviceRate_; }
    void setUseOutputDeviceRate(bool value) { useOutputDeviceRate_ = value; }
    bool hasT2SecurityChip() const { return hasT2SecurityChip_; }
    void setHasT2SecurityChip(bool value) { hasT2SecurityChip_ = value; }
    // The unit whose playback rate is the varispeed; it outlives the aligner's use of it.
    void setVarispeed(OrvoFormatConverter* unit) { varispeed_.store(unit, std::memory_order_release); }
    // How many frames the capture side stores at a time: the plain mode's read distance grows in these steps.
    void setCaptureFrames(uint32_t frames) { captureFrames_.store(frames); }
    // Whether the two devices run on one clock (read by initialize()).
    bool sharesClock() const { return sharesClock_.load(std::memory_order_relaxed); }
    // The clocks' ratio as measured so far (captured frames per played one), or 0 while unknown.
    double measuredRatio() const { return ratio_.ratio(); }

    // ---- Alignment (main thread).
    // Reads the devices' latencies and starts the alignment afresh; nothing captures or renders meanwhile.
    void initialize();
    static uint32_t safetyOffsetforDevice(hal::ObjectID device, hal::PropertyScope scope);
    static uint32_t bufferSizeFrames(hal::ObjectID device, hal::PropertyScope scope);
    // Play empties the capture times gathered before output started.
    void clearInputTimes() { inputBufferTimeCount_.store(0); }
    // While the output does not render: its next pull reads from capture time `position` on (the first frame of the
    // sound that woke it), or from the oldest frame the ring still holds after it.
    void resumeFrom(int64_t position);

    // ---- Capture side. // real-time
    // Before the buffer captured at `t` is stored.
    void willStore(double t) noexcept;
    // After it was stored.
    void didStore(double t) noexcept;

    // ---- Pull side. Fills `buffers` from `ring` for render time `renderTime`, or with silence. // real-time
    int32_t pull(au::BufferList& buffers, uint32_t frames, double renderTime, CARingBuffer* ring) noexcept;
    // The shared ring's read distance and its target after a pull. // real-time
    void noteSharedRingDistance(int64_t frames, int64_t target) noexcept;

    // ---- Drift control.
    void computeOffsets() noexcept; // real-time
    void resetOffsets() noexcept;   // real-time
    // One tick of the 100 ms controller.
    void computeVarispeedRate();
    float currentRate() const;
    // Any thread: asks the restart watch for one restart on the main thread; true when none was pending. Only raises
    // flags, whatever thread calls. // real-time
    bool requestRestart() noexcept;

    // ---- State, for owners and tests.
    double inToOutSampleOffset() const { return inToOutSampleOffset_.load(); }
    double firstInputTime() const { return firstInputTime_.load(); }
    double firstOutputTime() const { return firstOutputTime_.load(); }
    double lastInputSampleTime() const { return lastInputSampleTime_.load(); }
    void setLastInputSampleTime(double t) { lastInputSampleTime_.store(t); }
    double lastOutputSampleTime() const { return lastOutputSampleTime_.load(); }
    void setLastOutputSampleTime(double t) { lastOutputSampleTime_.store(t); }
    double sampleOffset() const { return sampleOffset_.load(); }
    void setSampleOffset(double v) { sampleOffset_.store(v); }
    double safetyOffset() const { return safetyOffset_.load(); }
    void setSafetyOffset(double v) { safetyOffset_.store(v); }
    double prevError() const { return prevError_; }
    uint32_t errorCount() const { return errorCount_.load(); }
    // The capture sample time just past the last frame a pull read from the ring; -1 before any.
    int64_t lastReadEnd() const { return readEnd_.load(std::memory_order_relaxed); }
    // How often the plain mode moved its read distance while playing (by a splice, a repeat or a jump).
    uint32_t distanceChanges() const { return distanceChanges_.load(std::memory_order_relaxed); }
    // Of those, the moves spliced (a late delivery's, a backlog's), those that repeated what was heard in phase, and
    // the jumps (the read position lost the capture side, or the ring lapped it): only these last are heard as a break.
    uint32_t splices() const { return splices_.load(std::memory_order_relaxed); }
    uint32_t repeats() const { return repeats_.load(std::memory_order_relaxed); }
    uint32_t jumps() const { return jumps_.load(std::memory_order_relaxed); }
    // How often a pull found none of its frames captured yet and played silence, waiting for them.
    uint32_t latePulls() const { return latePulls_.load(std::memory_order_relaxed); }
    // The read distance kept for late deliveries (see kLateMemoryFrames).
    int64_t lateReserve() const { return lateReserve_.load(std::memory_order_relaxed); }
    // Where between two frames the plain mode reads (0 on a whole frame): a repeat may go back by a fraction.
    double readPhase() const { return phase_.load(std::memory_order_relaxed); }

private:
    void refreshLatencies();
    // One clock: a tap on the output device, or both devices in one known clock domain.
    bool readSharedClock() const;
    // Plain mode, at each pull: the frames it plays and the capture device's time now feed the ratio estimate (its
    // time, not the newest frame in the ring: frames come a buffer at a time, and two steady clocks would show as a
    // staircase), and the varispeed follows it. // real-time
    void followRatio(uint32_t frames, double captureNow) noexcept;
    void recordInputTime(double t) noexcept;
    void setRate(float rate) noexcept;
    // How far the plain mode's read position may fall behind the newest captured frame before it jumps ahead.
    static int64_t longestDistance(const CARingBuffer& ring) noexcept;
    void trimDistance(int64_t readEnd, uint32_t frames, const CARingBuffer& ring) noexcept;
    // A late delivery took `frames` more distance. // real-time
    void noteLate(int64_t frames) noexcept;
    void noteFailedPull(uint32_t frames, const CARingBuffer& ring) noexcept;
    void readFrom(int64_t position, double renderTime) noexcept;
    // Fills `buffers` with `frames` frames read from `whole + phase` on at `rate`; `straight` comes out true when it
    // read whole frames from `whole` (a rate of 1 on a whole frame, or no room to read between frames).
    int32_t readAt(au::BufferList& buffers, uint32_t frames, int64_t whole, double phase, double rate,
                   CARingBuffer& ring, bool& straight) noexcept;
    // A late pull goes back to where what was heard recurs (see kMatchFrames): the distance it takes, or 0 if it
    // could not, and where it reads then.
    double stretch(au::BufferList& buffers, uint32_t frames, int64_t readStart, double phase, CARingBuffer& ring,
                   int64_t& whole, double& newPhase) noexcept;
    int32_t splice(au::BufferList& buffers, uint32_t frames, int64_t from, double fromPhase, int64_t to, int64_t lowest,
                   CARingBuffer& ring, int64_t& position, double& phase) noexcept;
    bool readOnFrom(float* out, uint32_t stride, uint32_t frames, int64_t whole, double phase,
                    CARingBuffer& ring) noexcept;
    int32_t pullPlain(au::BufferList& buffers, uint32_t frames, double renderTime, CARingBuffer* ring) noexcept;
    // The plain pull's stages (see pullPlain), and what they hand on: where the pull reads, between which frames,
    // at which distance, and whether it is the first or repeats what was heard.
    struct PlainPull {
        int64_t readStart = 0;
        double phase = 0;
        double offset = 0;
        bool first = false;
        bool stretched = false;
    };
    bool readClocks(uint32_t frames, const CARingBuffer* ring, int32_t& status) noexcept;
    bool alignReadPosition(uint32_t frames, double renderTime, CARingBuffer& ring, bool first) noexcept;
    double followRenderClock(double renderTime, uint32_t frames, bool aligned) noexcept;
    int32_t readGivingBack(au::BufferList& buffers, uint32_t frames, double renderTime, CARingBuffer& ring,
                           PlainPull& pull) noexcept;
    int32_t spliceEarlier(au::BufferList& buffers, uint32_t frames, double renderTime, CARingBuffer& ring,
                          PlainPull& pull, int32_t code, int64_t heldEnd) noexcept;
    bool repeatHeard(au::BufferList& buffers, uint32_t frames, double renderTime, CARingBuffer& ring, PlainPull& pull,
                     int32_t code) noexcept;
    bool waitForCapture(au::BufferList& buffers, uint32_t frames, CARingBuffer& ring, const PlainPull& pull,
                        int32_t code) noexcept;
    int32_t jumpIntoRing(au::BufferList& buffers, uint32_t frames, double renderTime, CARingBuffer& ring,
                         PlainPull& pull, int32_t code) noexcept;
    int32_t finishPull(au::BufferList& buffers, uint32_t frames, CARingBuffer& ring, const PlainPull& pull,
                       int32_t code) noexcept;
    int32_t pullSynchronised(au::BufferList& buffers, uint32_t frames, double renderTime, CARingBuffer* ring) noexcept;

    const hal::ObjectID inputDevice_;
    const hal::ObjectID outputDevice_;
    const bool useTapInput_;
    const bool sharedRing_;
    RestartWatch& restarts_;
    std::atomic<OrvoFormatConverter*> varispeed_{nullptr};
    bool enableBluetoothSyncFix_ = false;
    bool useOutputDeviceRate_ = false;
    bool hasT2SecurityChip_ = false;

    // Plain mode.
    std::atomic<double> firstInputTime_{-1};
    std::atomic<double> firstOutputTime_{-1};
    std::atomic<double> inToOutSampleOffset_{0};
    std::atomic<double> plainLatency_{0};
    std::atomic<double> syncLatency_{0};
    std::array<float, 4> inputBufferTime_{};
    std::atomic<uint32_t> inputBufferTimeCount_{0};
    std::atomic<uint32_t> errorCount_{0};
    std::atomic<int64_t> readEnd_{-1};
    std::atomic<uint32_t> captureFrames_{0};
    // Set when the read position lost the capture side (a stall longer than the ring allows, or capture times that
    // started again lower): the next pull that finds a pull's worth captured reads from the first of it.
    std::atomic<bool> realign_{false};
    std::atomic<uint32_t> distanceChanges_{0};
    std::atomic<uint32_t> splices_{0};
    std::atomic<uint32_t> repeats_{0};
    std::atomic<uint32_t> jumps_{0};
    std::atomic<uint32_t> latePulls_{0};
    // Frames of silence played since the read position last moved on, waiting for the capture side.
    std::atomic<int64_t> heldFrames_{0};
    // The render time just past the last pull; -1 before any.
    std::atomic<double> lastRenderEnd_{-1};
    // Read distance the last window found unused, given back by the next pull.
    std::atomic<int64_t> giveBack_{0};
    // Rendered frames since the capture side last stored anything, and the capture end seen then.
    std::atomic<int64_t> stalledFrames_{0};
    std::atomic<int64_t> lastSeenEnd_{-1};
    // The splice's scratch, made here so that the render thread never allocates: the frames the last pull would have
    // gone on with, and those around the new position; lists of kSpliceChannels buffers repointed at them.
    std::vector<float> spliceFrom_;
    std::vector<float> spliceTo_;
    au::BufferList spliceFromList_{kSpliceChannels};
    au::BufferList spliceToList_{kSpliceChannels};
    // The frames a read between frames takes, per channel, and the windows a stretch matches.
    static constexpr uint32_t kVarispeedStride = kLongestVarispeedPull + 2 * VarispeedInterpolator::kTaps + 4;
    // Two channels of the frames a stretch compares: the last heard and those up to its farthest lag before them.
    static constexpr uint32_t kMatchChannels = 2;
    static constexpr uint32_t kMatchStride = kMatchFrames + uint32_t(kLongestStretch) + 2 * kSpliceSearchFrames + 4;
    std::vector<float> varispeedInput_;
    au::BufferList varispeedList_{kSpliceChannels};
    std::vector<float> matchFrames_;
    au::BufferList matchList_{kMatchChannels};
    std::vector<float> matchWindow_;
    // Where between frames reading goes on, and the repeats played since the capture side last kept up. Render
    // thread, but for initialize().
    std::atomic<double> phase_{0};
    std::atomic<int64_t> stretched_{0};
    // Pitch: one clock or two, and for two the ratio measured from the output's played frames (at the varispeed's
    // rate) against the capture device's time.
    std::atomic<bool> sharesClock_{false};
    ClockRatioEstimator ratio_;
    double played_ = 0;
    // Where the next pull reads after the output rested; -1 for none.
    std::atomic<int64_t> resumeFrom_{-1};
    // The render thread's window for giving back unused read distance.
    std::atomic<int64_t> leastSlack_{std::numeric_limits<int64_t>::max()};
    std::atomic<int64_t> watchedFrames_{0};
    // The same over kQuickTrimFrames, for a backlog.
    std::atomic<int64_t> quickLeastSlack_{std::numeric_limits<int64_t>::max()};
    std::atomic<int64_t> quickWatchedFrames_{0};
    // The distance late deliveries took lately, kept from being given back, and the rendered frames since the last.
    std::atomic<int64_t> lateReserve_{0};
    std::atomic<int64_t> sinceLate_{0};
    // Synchronisation-fix mode.
    std::atomic<double> lastInputSampleTime_{-1};
    std::atomic<double> lastOutputSampleTime_{-1};
    std::atomic<double> sampleOffset_{0};
    std::atomic<double> safetyOffset_{0};
    std::vector<double> safetyOffsetsHistory_;
    std::atomic<double> integral_{0};
    double prevError_ = 0;
    // The shared ring's read distance and its target at the last pull; -1 before any.
    std::atomic<int64_t> sharedRingDistance_{-1};
    std::atomic<int64_t> sharedRingTarget_{0};
};

#pragma once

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
// Two modes, chosen before preparation: the plain mode follows the devices' rate scalars on every render cycle and
// reads at an offset behind the render time that starts at the newest captured frames and moves, in whole capture
// buffers, only as far as late deliveries, unused distance and stalls demand; the synchronisation-fix mode measures the
// distance between the two clocks and steers the rate from a 100 ms controller (also used to hold the shared ring's
// read distance).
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
    // Where the plain mode moves its read position while sound plays, the frames it would have gone on with fade into
    // those at the new position over this many frames (2 ms at 48 kHz)...
    static constexpr uint32_t kSpliceFrames = 96;
    // ...and the new position may lie up to this many frames earlier, where the two match best: a steady sound then
    // goes on in phase instead of jumping.
    static constexpr uint32_t kSpliceSearchFrames = 96;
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
    bool useOutputDeviceRate() const { return useOutputDeviceRate_; }
    void setUseOutputDeviceRate(bool value) { useOutputDeviceRate_ = value; }
    bool hasT2SecurityChip() const { return hasT2SecurityChip_; }
    void setHasT2SecurityChip(bool value) { hasT2SecurityChip_ = value; }
    // The unit whose playback rate is the varispeed; it outlives the aligner's use of it.
    void setVarispeed(OrvoFormatConverter* unit) { varispeed_.store(unit, std::memory_order_release); }
    // How many frames the capture side stores at a time: the plain mode's read distance grows in these steps.
    void setCaptureFrames(uint32_t frames) { captureFrames_.store(frames); }

    // ---- Alignment (main thread).
    // Reads the devices' latencies and starts the alignment afresh; nothing captures or renders meanwhile.
    void initialize();
    static uint32_t safetyOffsetforDevice(hal::ObjectID device, hal::PropertyScope scope);
    static uint32_t bufferSizeFrames(hal::ObjectID device, hal::PropertyScope scope);
    // Play empties the capture times gathered before output started.
    void clearInputTimes() { inputBufferTimeCount_.store(0); }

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
    // How often the plain mode moved its read distance while playing (each move is spliced, see kSpliceFrames).
    uint32_t distanceChanges() const { return distanceChanges_.load(std::memory_order_relaxed); }
    // How often a pull found none of its frames captured yet and played silence, waiting for them.
    uint32_t latePulls() const { return latePulls_.load(std::memory_order_relaxed); }
    // The read distance kept for late deliveries (see kLateMemoryFrames).
    int64_t lateReserve() const { return lateReserve_.load(std::memory_order_relaxed); }

private:
    void refreshLatencies();
    void recordInputTime(double t) noexcept;
    void setRate(float rate) noexcept;
    // How far the plain mode's read position may fall behind the newest captured frame before it jumps ahead.
    static int64_t longestDistance(const CARingBuffer& ring) noexcept;
    void trimDistance(int64_t readEnd, uint32_t frames, const CARingBuffer& ring) noexcept;
    // A late delivery took `frames` more distance. // real-time
    void noteLate(int64_t frames) noexcept;
    void noteFailedPull(uint32_t frames, const CARingBuffer& ring) noexcept;
    void readFrom(int64_t position, double renderTime) noexcept;
    int32_t splice(au::BufferList& buffers, uint32_t frames, int64_t from, int64_t to, int64_t lowest,
                   CARingBuffer& ring, int64_t& position) noexcept;
    int32_t pullPlain(au::BufferList& buffers, uint32_t frames, double renderTime, CARingBuffer* ring) noexcept;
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
    // The render thread's window for giving back unused read distance.
    std::atomic<int64_t> leastSlack_{std::numeric_limits<int64_t>::max()};
    std::atomic<int64_t> watchedFrames_{0};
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

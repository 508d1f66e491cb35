#include "engine/capture/PlaythroughAligner.h"

#include "engine/capture/CARingBuffer.h"
#include "engine/capture/OrvoFormatConverter.h"
#include "engine/capture/RestartWatch.h"
#include "platform/audio/hal/Properties.h"
#include "platform/audio/hal/System.h"

#include <algorithm>
#include <limits>

namespace {

hal::PropertyAddress address(hal::PropertySelector selector, hal::PropertyScope scope) {
    return {selector, scope, hal::kAudioObjectPropertyElementMain};
}

// Zeroes every buffer: nothing stale reaches the output. // real-time
void silence(au::BufferList& buffers) noexcept {
    buffers.zero();
}

} // namespace

PlaythroughAligner::PlaythroughAligner(hal::ObjectID inputDevice, hal::ObjectID outputDevice, bool useTapInput,
                                       bool sharedRing, RestartWatch& restarts)
    : inputDevice_(inputDevice), outputDevice_(outputDevice), useTapInput_(useTapInput), sharedRing_(sharedRing),
      restarts_(restarts) {}

uint32_t PlaythroughAligner::safetyOffsetforDevice(hal::ObjectID device, hal::PropertyScope scope) {
    uint32_t frames = 0;
    hal::System::shared().getProperty(device, address(hal::kAudioDevicePropertySafetyOffset, scope), frames);
    return frames;
}

uint32_t PlaythroughAligner::bufferSizeFrames(hal::ObjectID device, hal::PropertyScope scope) {
    uint32_t frames = 0;
    hal::System::shared().getProperty(device, address(hal::kAudioDevicePropertyBufferFrameSize, scope), frames);
    return frames;
}

void PlaythroughAligner::refreshLatencies() {
    const hal::ObjectID capture = useTapInput_ ? outputDevice_ : inputDevice_;
    const auto in = hal::kAudioObjectPropertyScopeInput;
    const auto out = hal::kAudioObjectPropertyScopeOutput;
    plainLatency_.store(double(safetyOffsetforDevice(capture, out)) + bufferSizeFrames(capture, out) +
                        safetyOffsetforDevice(outputDevice_, out) + bufferSizeFrames(outputDevice_, out));
    syncLatency_.store(double(safetyOffsetforDevice(capture, in)) + safetyOffsetforDevice(outputDevice_, out) +
                       bufferSizeFrames(capture, in) + bufferSizeFrames(outputDevice_, out));
}

void PlaythroughAligner::initialize() {
    refreshLatencies();
    realign_.store(false);
    leastSlack_.store(std::numeric_limits<int64_t>::max());
    watchedFrames_.store(0);
    sharedRingDistance_.store(-1);
    if (!enableBluetoothSyncFix_) {
        firstInputTime_.store(-1);
        firstOutputTime_.store(-1);
        computeOffsets();
        return;
    }
    lastInputSampleTime_.store(-1);
    lastOutputSampleTime_.store(-1);
    integral_.store(0);
    setRate(1.0f);
}

// ---------------------------------------------------------------------------------------------------------------
// Capture side

// real-time
void PlaythroughAligner::recordInputTime(double t) noexcept {
    if (firstInputTime_.load(std::memory_order_relaxed) < 0) {
        firstInputTime_.store(t, std::memory_order_relaxed);
        return;
    }
    if (firstOutputTime_.load(std::memory_order_relaxed) >= 0) {
        return;
    }
    uint32_t count = inputBufferTimeCount_.load(std::memory_order_relaxed);
    inputBufferTime_[count++] = static_cast<float>(t);
    if (count == inputBufferTime_.size()) {
        std::copy(inputBufferTime_.begin() + 1, inputBufferTime_.end(), inputBufferTime_.begin());
        --count;
        firstInputTime_.store(inputBufferTime_[0], std::memory_order_relaxed);
    }
    inputBufferTimeCount_.store(count, std::memory_order_relaxed);
}

// real-time
void PlaythroughAligner::willStore(double t) noexcept {
    if (!enableBluetoothSyncFix_) {
        recordInputTime(t);
    }
}

// real-time
void PlaythroughAligner::didStore(double t) noexcept {
    if (enableBluetoothSyncFix_) {
        lastInputSampleTime_.store(t, std::memory_order_relaxed);
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Pull side

// real-time
void PlaythroughAligner::setRate(float rate) noexcept {
    if (OrvoFormatConverter* unit = varispeed_.load(std::memory_order_acquire)) {
        unit->setPlaybackRate(rate);
    }
}

float PlaythroughAligner::currentRate() const {
    const OrvoFormatConverter* unit = varispeed_.load(std::memory_order_acquire);
    return unit ? unit->playbackRate() : 1.0f;
}

// real-time
bool PlaythroughAligner::requestRestart() noexcept {
    if (!restarts_.request()) {
        return false;
    }
    errorCount_.store(0, std::memory_order_relaxed);
    return true;
}

// real-time
int32_t PlaythroughAligner::pull(au::BufferList& buffers, uint32_t frames, double renderTime,
                                 CARingBuffer* ring) noexcept {
    return enableBluetoothSyncFix_ ? pullSynchronised(buffers, frames, renderTime, ring)
                                   : pullPlain(buffers, frames, renderTime, ring);
}

// real-time
void PlaythroughAligner::noteSharedRingDistance(int64_t frames, int64_t target) noexcept {
    sharedRingTarget_.store(target, std::memory_order_relaxed);
    sharedRingDistance_.store(frames, std::memory_order_relaxed);
}

// real-time
int32_t PlaythroughAligner::pullPlain(au::BufferList& buffers, uint32_t frames, double renderTime,
                                      CARingBuffer* ring) noexcept {
    const double firstInput = firstInputTime_.load(std::memory_order_relaxed);
    if (firstInput < 0) {
        silence(buffers);
        return 0;
    }
    hal::System& system = hal::System::shared();
    au::TimeStamp inputNow;
    if (!useTapInput_ && system.getCurrentTime(inputDevice_, inputNow) != 0) {
        silence(buffers);
        return 0;
    }
    au::TimeStamp outputNow;
    if (const int32_t status = system.getCurrentTime(outputDevice_, outputNow); status != 0) {
        if (status == hal::kAudioHardwareNotRunningError) {
            requestRestart();
        }
        restarts_.noteRenderError(status);
        // Nothing stale reaches the output.
        silence(buffers);
        return status;
    }
    double rate = outputNow.rateScalar;
    if (!useOutputDeviceRate_ && !hasT2SecurityChip_ && !useTapInput_ && outputNow.rateScalar != 0) {
        rate = inputNow.rateScalar / outputNow.rateScalar;
    }
    if (rate > 0) {
        setRate(static_cast<float>(rate));
    }
    if (!ring) {
        silence(buffers);
        return 0;
    }
    const bool first = firstOutputTime_.load(std::memory_order_relaxed) < 0;
    if (first || realign_.load(std::memory_order_relaxed)) {
        int64_t start = 0;
        int64_t end = 0;
        if (!first && (ring->getTimeBounds(start, end) != CARingBuffer::kOK ||
                       end - stalledAt_.load(std::memory_order_relaxed) < int64_t(frames))) {
            silence(buffers);
            noteFailedPull();
            return 0;
        }
        // The first pull reads what has just been captured: its frames end at the newest frame the ring holds. No
        // device latency is added up front; should the capture side's delivery jitter more than that, a pull that
        // finds its frames not yet captured reads later (below), so the margin is what this pair of devices proves
        // to need.
        if (!readNewest(renderTime, frames, *ring)) {
            silence(buffers);
            return 0;
        }
        if (first) {
            firstOutputTime_.store(renderTime, std::memory_order_relaxed);
        } else {
            distanceChanges_.fetch_add(1, std::memory_order_relaxed);
        }
        realign_.store(false, std::memory_order_relaxed);
    }
    double offset = inToOutSampleOffset_.load(std::memory_order_relaxed);
    if (offset > renderTime) {
        silence(buffers);
        errorCount_.store(0, std::memory_order_relaxed);
        return 0;
    }
    auto readStart = static_cast<int64_t>(renderTime - offset);
    int32_t code = ring->fetch(buffers, frames, readStart);
    if (code == CARingBuffer::kNewerPartly) {
        // The capture side delivered later than this pull expected. Reading later by the whole capture buffers that
        // were missing keeps the pull's sound (a few frames are heard twice instead of a pull of silence) and leaves
        // the smallest margin that covers this lateness.
        int64_t start = 0;
        int64_t end = 0;
        restarts_.noteBufferError(code);
        if (ring->getTimeBounds(start, end) == CARingBuffer::kOK && end > readStart) {
            const int64_t missing = readStart + int64_t(frames) - end;
            const auto unit = int64_t(std::max<uint32_t>(captureFrames_.load(std::memory_order_relaxed), 1));
            const int64_t later = (missing + unit - 1) / unit * unit;
            offset += double(later);
            distanceChanges_.fetch_add(1, std::memory_order_relaxed);
            inToOutSampleOffset_.store(offset, std::memory_order_relaxed);
            readStart -= later;
            code = ring->fetch(buffers, frames, readStart);
        }
    } else if (code == CARingBuffer::kOlderWhole || code == CARingBuffer::kOlderPartly) {
        // The render side fell more than a ring behind (a stall): what it wanted is gone, so it drops to the newest
        // frames and plays on, at no more than the usual distance.
        restarts_.noteBufferError(code);
        if (readNewest(renderTime, frames, *ring)) {
            distanceChanges_.fetch_add(1, std::memory_order_relaxed);
            readStart = static_cast<int64_t>(renderTime - inToOutSampleOffset_.load(std::memory_order_relaxed));
            code = ring->fetch(buffers, frames, readStart);
        }
    }
    if (code == CARingBuffer::kOK) {
        errorCount_.store(0, std::memory_order_relaxed);
        readEnd_.store(readStart + int64_t(frames), std::memory_order_relaxed);
        trimDistance(readStart + int64_t(frames), frames, *ring);
        return 0;
    }
    silence(buffers);
    restarts_.noteBufferError(code);
    if (code == CARingBuffer::kNewerWhole || code == CARingBuffer::kNewerPartly || code == CARingBuffer::kOlderWhole ||
        code == CARingBuffer::kOlderPartly) {
        // The capture side stalled (or went back in time): when it delivers again, reading starts afresh at its
        // newest frames rather than behind a backlog. Only a capture side silent for a whole ring's worth of pulls
        // asks for a restart.
        int64_t start = 0;
        int64_t end = 0;
        if (!realign_.load(std::memory_order_relaxed) && ring->getTimeBounds(start, end) == CARingBuffer::kOK) {
            stalledAt_.store(end, std::memory_order_relaxed);
        }
        realign_.store(true, std::memory_order_relaxed);
        noteFailedPull();
    } else if (code != CARingBuffer::kBoundsUnreadable) {
        errorCount_.fetch_add(1, std::memory_order_relaxed);
        requestRestart();
    }
    return 0;
}

// A late delivery or a stall of the capture side leaves the read distance wider than this pair of devices needs from
// then on. Over a window of pulls, the fewest frames found captured beyond a pull's end is distance never used: all
// but half a capture buffer of it is given back at once (the frames in between are skipped), when that is a quarter
// of a buffer or more. The half kept covers the capture side's usual jitter (its cycles run on the arrival of the
// server's fragments); a whole buffer kept would be heard as that much more delay on every frame. // real-time
void PlaythroughAligner::trimDistance(int64_t readEnd, uint32_t frames, const CARingBuffer& ring) noexcept {
    int64_t start = 0;
    int64_t end = 0;
    if (ring.getTimeBounds(start, end) != CARingBuffer::kOK) {
        return;
    }
    const int64_t least = std::min(leastSlack_.load(std::memory_order_relaxed), end - readEnd);
    const int64_t watched = watchedFrames_.load(std::memory_order_relaxed) + int64_t(frames);
    if (watched < kTrimWindowFrames) {
        leastSlack_.store(least, std::memory_order_relaxed);
        watchedFrames_.store(watched, std::memory_order_relaxed);
        return;
    }
    const auto unit = int64_t(std::max<uint32_t>(captureFrames_.load(std::memory_order_relaxed), 1));
    if (const int64_t unused = least - unit / 2; unused > 0 && unused >= unit / 4) {
        distanceChanges_.fetch_add(1, std::memory_order_relaxed);
        inToOutSampleOffset_.store(inToOutSampleOffset_.load(std::memory_order_relaxed) - double(unused),
                                   std::memory_order_relaxed);
    }
    leastSlack_.store(std::numeric_limits<int64_t>::max(), std::memory_order_relaxed);
    watchedFrames_.store(0, std::memory_order_relaxed);
}

// One more pull in a row found nothing to read; a ring's worth of them asks for a restart. // real-time
void PlaythroughAligner::noteFailedPull() noexcept {
    if (errorCount_.fetch_add(1, std::memory_order_relaxed) + 1 >= kFailedPullsBeforeRestart) {
        requestRestart();
    }
}

// Reads the ring's newest `frames` at `renderTime` from now on; false when it holds fewer. // real-time
bool PlaythroughAligner::readNewest(double renderTime, uint32_t frames, CARingBuffer& ring) noexcept {
    int64_t start = 0;
    int64_t end = 0;
    if (ring.getTimeBounds(start, end) != CARingBuffer::kOK || end - start < int64_t(frames)) {
        return false;
    }
    inToOutSampleOffset_.store(renderTime - double(end - int64_t(frames)), std::memory_order_relaxed);
    return true;
}

// real-time
int32_t PlaythroughAligner::pullSynchronised(au::BufferList& buffers, uint32_t frames, double renderTime,
                                             CARingBuffer* ring) noexcept {
    hal::System& system = hal::System::shared();
    au::TimeStamp now;
    if (!useTapInput_ && system.getCurrentTime(inputDevice_, now) != 0) {
        silence(buffers);
        return 0;
    }
    if (system.getCurrentTime(outputDevice_, now) == hal::kAudioHardwareNotRunningError) {
        silence(buffers);
        return 0;
    }
    if (lastInputSampleTime_.load(std::memory_order_relaxed) < 0) {
        silence(buffers);
        return 0;
    }
    const double previous = lastOutputSampleTime_.exchange(renderTime, std::memory_order_relaxed);
    if (previous < 0) {
        computeOffsets();
        silence(buffers);
        return 0;
    }
    if (!ring) {
        silence(buffers);
        return 0;
    }
    const double position =
        renderTime + sampleOffset_.load(std::memory_order_relaxed) - safetyOffset_.load(std::memory_order_relaxed);
    if (ring->fetch(buffers, frames, static_cast<int64_t>(position)) != CARingBuffer::kOK) {
        silence(buffers);
        resetOffsets();
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------------------------
// Drift control

// real-time
void PlaythroughAligner::computeOffsets() noexcept {
    if (!enableBluetoothSyncFix_) {
        inToOutSampleOffset_.store(plainLatency_.load(std::memory_order_relaxed), std::memory_order_relaxed);
        return;
    }
    sampleOffset_.store(lastInputSampleTime_.load(std::memory_order_relaxed) -
                            lastOutputSampleTime_.load(std::memory_order_relaxed),
                        std::memory_order_relaxed);
    safetyOffset_.store(syncLatency_.load(std::memory_order_relaxed), std::memory_order_relaxed);
}

// real-time
void PlaythroughAligner::resetOffsets() noexcept {
    integral_.store(0, std::memory_order_relaxed);
    setRate(1.0f);
    computeOffsets();
}

void PlaythroughAligner::computeVarispeedRate() {
    double target = 0;
    double distance = 0;
    if (sharedRing_) {
        // The reader's own read position against the write position the device publishes, as the last pull left it
        // here (the reader itself may be gone by the time this runs).
        const int64_t frames = sharedRingDistance_.load();
        if (frames < 0) {
            return;
        }
        target = double(sharedRingTarget_.load());
        distance = double(frames);
    } else {
        const double lastInput = lastInputSampleTime_.load();
        const double lastOutput = lastOutputSampleTime_.load();
        if (lastInput < 0 || lastOutput < 0) {
            return;
        }
        target = safetyOffset_.load();
        distance = lastInput - (lastOutput + sampleOffset_.load() - target);
    }
    safetyOffsetsHistory_.insert(safetyOffsetsHistory_.begin(), distance);
    if (safetyOffsetsHistory_.size() > kOffsetHistory) {
        safetyOffsetsHistory_.resize(kOffsetHistory);
    }
    double sum = 0;
    for (const double entry : safetyOffsetsHistory_) {
        sum += static_cast<float>(entry);
    }
    const double average = sum / double(safetyOffsetsHistory_.size());
    const double error = average != 0 ? 1.0 - target / average : 0.0;
    integral_.store(integral_.load() + 0.1 * error);
    const double previousError = prevError_;
    prevError_ = error;
    double rate = currentRate() + 0.0001 * error + 0.0001 * (error - previousError) / 0.1;
    rate = std::clamp(rate, kLowestVarispeedRate, kHighestVarispeedRate);
    setRate(static_cast<float>(rate));
}

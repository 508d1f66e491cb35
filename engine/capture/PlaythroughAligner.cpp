#include "engine/capture/PlaythroughAligner.h"

#include "engine/capture/CARingBuffer.h"
#include "engine/capture/OrvoFormatConverter.h"
#include "engine/capture/RestartWatch.h"
#include "platform/audio/hal/Properties.h"
#include "platform/audio/hal/System.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>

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
      restarts_(restarts), spliceFrom_(size_t(kSpliceChannels) * kSpliceFrames),
      spliceTo_(size_t(kSpliceChannels) * (kSpliceFrames + kSpliceSearchFrames)),
      varispeedInput_(size_t(kSpliceChannels) * kVarispeedStride), matchFrames_(size_t(kMatchChannels) * kMatchStride),
      matchWindow_(kMatchFrames) {
    VarispeedInterpolator::makeKernel();
    // A Hann window: the match of a steady tone is then a clean cosine of the lag, so its peak can be read between
    // two frames.
    for (uint32_t i = 0; i < kMatchFrames; ++i) {
        const double s = std::sin(std::numbers::pi * (double(i) + 0.5) / double(kMatchFrames));
        matchWindow_[i] = float(s * s);
    }
}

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

bool PlaythroughAligner::readSharedClock() const {
    if (useTapInput_ || inputDevice_ == outputDevice_) {
        return true;
    }
    const hal::PropertyAddress clock =
        address(hal::kAudioDevicePropertyClockDomain, hal::kAudioObjectPropertyScopeGlobal);
    uint32_t in = 0;
    uint32_t out = 0;
    hal::System& system = hal::System::shared();
    return system.getProperty(inputDevice_, clock, in) == 0 && system.getProperty(outputDevice_, clock, out) == 0 &&
           in != 0 && in == out;
}

void PlaythroughAligner::initialize() {
    refreshLatencies();
    sharesClock_.store(readSharedClock());
    double captureRate = 0;
    hal::System::shared().getProperty(
        useTapInput_ ? outputDevice_ : inputDevice_,
        address(hal::kAudioDevicePropertyNominalSampleRate, hal::kAudioObjectPropertyScopeGlobal), captureRate);
    // A point a second.
    ratio_.reset(captureRate > 0 ? captureRate : 48000);
    played_ = 0;
    resumeFrom_.store(-1);
    setRate(1.0f);
    realign_.store(false);
    leastSlack_.store(std::numeric_limits<int64_t>::max());
    watchedFrames_.store(0);
    quickLeastSlack_.store(std::numeric_limits<int64_t>::max());
    quickWatchedFrames_.store(0);
    heldFrames_.store(0);
    giveBack_.store(0);
    lateReserve_.store(0);
    sinceLate_.store(0);
    phase_.store(0);
    stretched_.store(0);
    lastRenderEnd_.store(-1);
    stalledFrames_.store(0);
    lastSeenEnd_.store(-1);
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
}

void PlaythroughAligner::resumeFrom(int64_t position) {
    resumeFrom_.store(position);
    realign_.store(true);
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
void PlaythroughAligner::followRatio(uint32_t frames, double captureNow) noexcept {
    if (sharesClock_.load(std::memory_order_relaxed)) {
        return;
    }
    // This pull plays `frames` captured frames at the varispeed's rate: that many over the rate of the output's own.
    const float rate = currentRate();
    played_ += double(frames) / double(rate > 0 ? rate : 1.0f);
    ratio_.note(played_, captureNow);
    double ratio = ratio_.ratio();
    if (ratio <= 0) {
        return;
    }
    if (std::fabs(ratio - 1) < kLeastDrift) {
        ratio = 1;
    }
    if (float(ratio) != rate) {
        // The converter takes its interpolator into the line (or out again, a while later), which asks for its delay
        // once more (or once less): a step in what was played that no clock made.
        if ((float(ratio) == 1.0f) != (rate == 1.0f)) {
            ratio_.breakSegment();
        }
        setRate(float(ratio));
    }
}

// real-time
void PlaythroughAligner::noteSharedRingDistance(int64_t frames, int64_t target) noexcept {
    sharedRingTarget_.store(target, std::memory_order_relaxed);
    sharedRingDistance_.store(frames, std::memory_order_relaxed);
}

// The plain mode's pull, in stages: the clocks are read, the read position is found (or found again), the render
// clock's jumps are followed, the frames are read (giving unused distance back on the way), a capture side that is
// late or lapped is met, and the pull's outcome is kept for the next. // real-time
int32_t PlaythroughAligner::pullPlain(au::BufferList& buffers, uint32_t frames, double renderTime,
                                      CARingBuffer* ring) noexcept {
    int32_t status = 0;
    if (!readClocks(frames, ring, status)) {
        // Nothing stale reaches the output.
        silence(buffers);
        return status;
    }
    PlainPull pull;
    pull.first = firstOutputTime_.load(std::memory_order_relaxed) < 0;
    const bool aligned = pull.first || realign_.load(std::memory_order_relaxed);
    if (aligned && !alignReadPosition(frames, renderTime, *ring, pull.first)) {
        silence(buffers);
        return 0;
    }
    pull.offset = followRenderClock(renderTime, frames, aligned);
    if (pull.offset > renderTime) {
        silence(buffers);
        errorCount_.store(0, std::memory_order_relaxed);
        return 0;
    }
    // Rounded, not truncated: the render times of a converter's pulls carry a fraction, and the difference of two
    // such doubles lands a hair either side of the whole frame, which truncation turned into a frame heard twice or
    // skipped.
    pull.readStart = std::llround(renderTime - pull.offset);
    pull.phase = phase_.load(std::memory_order_relaxed);
    int32_t code = readGivingBack(buffers, frames, renderTime, *ring, pull);
    if (code == CARingBuffer::kNewerPartly || code == CARingBuffer::kNewerWhole) {
        int64_t heldStart = 0;
        int64_t heldEnd = 0;
        const bool late = heldFrames_.load(std::memory_order_relaxed) == 0 &&
                          ring->getTimeBounds(heldStart, heldEnd) == CARingBuffer::kOK;
        // Reading between frames looks half the interpolator's kernel ahead.
        const int64_t lookahead = pull.phase != 0 ? VarispeedInterpolator::kHalfTaps + 1 : 0;
        if (late && heldEnd >= pull.readStart + int64_t(kSpliceFrames) + lookahead) {
            code = spliceEarlier(buffers, frames, renderTime, *ring, pull, code, heldEnd - lookahead);
        } else if (late && repeatHeard(buffers, frames, renderTime, *ring, pull, code)) {
            code = CARingBuffer::kOK;
        } else {
            if (waitForCapture(buffers, frames, *ring, pull, code)) {
                // The new position reads within the ring at once, so this pull goes there now (only once: from there
                // the wait is short again).
                return pullPlain(buffers, frames, renderTime, ring);
            }
            noteFailedPull(frames, *ring);
            return 0;
        }
    } else if (code == CARingBuffer::kOlderWhole || code == CARingBuffer::kOlderPartly) {
        code = jumpIntoRing(buffers, frames, renderTime, *ring, pull, code);
    }
    return finishPull(buffers, frames, *ring, pull, code);
}

// The device clocks this pull reads by; false ends the pull with silence and `status`. // real-time
bool PlaythroughAligner::readClocks(uint32_t frames, const CARingBuffer* ring, int32_t& status) noexcept {
    if (firstInputTime_.load(std::memory_order_relaxed) < 0) {
        return false;
    }
    hal::System& system = hal::System::shared();
    au::TimeStamp inputNow;
    if (!useTapInput_ && system.getCurrentTime(inputDevice_, inputNow) != 0) {
        return false;
    }
    au::TimeStamp outputNow;
    if (status = system.getCurrentTime(outputDevice_, outputNow); status != 0) {
        if (status == hal::kAudioHardwareNotRunningError) {
            requestRestart();
        }
        restarts_.noteRenderError(status);
        return false;
    }
    if (!ring) {
        return false;
    }
    if (!useTapInput_) {
        followRatio(frames, inputNow.sampleTime);
    }
    return true;
}

// The first pull, or one after the read position lost the capture side, finds where to read; false when the ring
// holds too little yet. // real-time
bool PlaythroughAligner::alignReadPosition(uint32_t frames, double renderTime, CARingBuffer& ring,
                                           bool first) noexcept {
    int64_t start = 0;
    int64_t end = 0;
    if (ring.getTimeBounds(start, end) != CARingBuffer::kOK || end - start < int64_t(frames)) {
        if (!first) {
            noteFailedPull(frames, ring);
        }
        return false;
    }
    // The first pull reads what has just been captured: its frames end at the newest frame the ring holds. No device
    // latency is added up front; should the capture side's delivery jitter more than that, a pull that finds its
    // frames not yet captured reads earlier (spliceEarlier), so the margin is what this pair of devices proves to
    // need. Having lost the capture side, reading starts again at the first frame it still holds within the longest
    // distance and not yet heard: after capture started over (a device that parked and woke up), that is the first
    // frame of the new sound.
    int64_t position = std::max(start, end - longestDistance(ring));
    if (const int64_t heard = readEnd_.load(std::memory_order_relaxed); heard <= end) {
        position = std::max(position, heard);
    }
    // After the output rested: the sound that woke it, from its first frame the ring still holds.
    const int64_t resume = resumeFrom_.load(std::memory_order_relaxed);
    if (resume >= 0) {
        position = std::clamp(resume, start, end);
    }
    if (first) {
        position = end - int64_t(frames);
    } else if (end - position < int64_t(frames)) {
        noteFailedPull(frames, ring);
        return false;
    }
    readFrom(position, renderTime);
    phase_.store(0, std::memory_order_relaxed);
    if (first) {
        firstOutputTime_.store(renderTime, std::memory_order_relaxed);
    } else if (resume < 0) {
        distanceChanges_.fetch_add(1, std::memory_order_relaxed);
        jumps_.fetch_add(1, std::memory_order_relaxed);
    }
    ratio_.breakSegment();
    resumeFrom_.store(-1, std::memory_order_relaxed);
    realign_.store(false, std::memory_order_relaxed);
    return true;
}

// The distance between render and capture times this pull reads at. A pull whose render time does not follow on from
// the last one (the converter handing its pulls from its own interpolator back to the device's clock, an output that
// skipped cycles) still reads on from the last frame heard: a jump of the render clock is no reason to skip or repeat
// sound. The distance this changes is given back, or widened, like any other. // real-time
double PlaythroughAligner::followRenderClock(double renderTime, uint32_t frames, bool aligned) noexcept {
    double offset = inToOutSampleOffset_.load(std::memory_order_relaxed);
    if (const double expected = lastRenderEnd_.exchange(renderTime + double(frames), std::memory_order_relaxed);
        expected >= 0 && !aligned && std::fabs(renderTime - expected) >= 0.5) {
        offset += renderTime - expected;
        inToOutSampleOffset_.store(offset, std::memory_order_relaxed);
        // Skipped output cycles would show in the ratio's measure as a step.
        ratio_.breakSegment();
    }
    return offset;
}

// Reads the pull's frames. Unused distance goes at once, spliced where the sound goes on in phase: reading faster to
// give it back would move the pitch. // real-time
int32_t PlaythroughAligner::readGivingBack(au::BufferList& buffers, uint32_t frames, double renderTime,
                                           CARingBuffer& ring, PlainPull& pull) noexcept {
    const int64_t back = giveBack_.exchange(0, std::memory_order_relaxed);
    bool straight = true;
    int32_t code = CARingBuffer::kOK;
    if (back > 0) {
        int64_t position = pull.readStart + back;
        double newPhase = 0;
        code =
            splice(buffers, frames, pull.readStart, pull.phase, position, pull.readStart + 1, ring, position, newPhase);
        if (code == CARingBuffer::kOK) {
            distanceChanges_.fetch_add(1, std::memory_order_relaxed);
            splices_.fetch_add(1, std::memory_order_relaxed);
            readFrom(position, renderTime);
            pull.readStart = position;
            phase_.store(newPhase, std::memory_order_relaxed);
            straight = false;
        } else {
            code = readAt(buffers, frames, pull.readStart, pull.phase, 1.0, ring, straight);
        }
    } else {
        code = readAt(buffers, frames, pull.readStart, pull.phase, 1.0, ring, straight);
    }
    if (code == CARingBuffer::kOK && straight) {
        // Read on whole frames: the fraction is let go (less than a frame, once).
        phase_.store(0, std::memory_order_relaxed);
    }
    return code;
}

// The capture side delivered later than this pull expected, but the ring holds enough to fade from: reading earlier
// by the whole capture buffers that were missing keeps the pull's sound (a few frames are heard twice, spliced in,
// instead of a pull of silence) and leaves the smallest margin that covers this lateness. `heldEnd`: the newest frame
// held, less what reading between frames looks ahead. // real-time
int32_t PlaythroughAligner::spliceEarlier(au::BufferList& buffers, uint32_t frames, double renderTime,
                                          CARingBuffer& ring, PlainPull& pull, int32_t code, int64_t heldEnd) noexcept {
    restarts_.noteBufferError(code);
    const int64_t missing = pull.readStart + int64_t(frames) - heldEnd;
    const auto unit = int64_t(std::max<uint32_t>(captureFrames_.load(std::memory_order_relaxed), 1));
    const int64_t later = (missing + unit - 1) / unit * unit;
    int64_t position = pull.readStart - later;
    double newPhase = 0;
    code = splice(buffers, frames, pull.readStart, pull.phase, position, position - int64_t(kSpliceSearchFrames), ring,
                  position, newPhase);
    if (code == CARingBuffer::kOK) {
        distanceChanges_.fetch_add(1, std::memory_order_relaxed);
        splices_.fetch_add(1, std::memory_order_relaxed);
        noteLate(pull.readStart - position);
        readFrom(position, renderTime);
        phase_.store(newPhase, std::memory_order_relaxed);
        pull.readStart = position;
    }
    return code;
}

// Too late to fade from what would have followed: what was heard goes on, repeated in phase; false when no repeat
// fits. // real-time
bool PlaythroughAligner::repeatHeard(au::BufferList& buffers, uint32_t frames, double renderTime, CARingBuffer& ring,
                                     PlainPull& pull, int32_t code) noexcept {
    int64_t whole = 0;
    double newPhase = 0;
    const double took = stretch(buffers, frames, pull.readStart, pull.phase, ring, whole, newPhase);
    if (took <= 0) {
        return false;
    }
    restarts_.noteBufferError(code);
    distanceChanges_.fetch_add(1, std::memory_order_relaxed);
    repeats_.fetch_add(1, std::memory_order_relaxed);
    latePulls_.fetch_add(1, std::memory_order_relaxed);
    noteLate(std::llround(took));
    readFrom(whole, renderTime);
    phase_.store(newPhase, std::memory_order_relaxed);
    stretched_.fetch_add(std::llround(took), std::memory_order_relaxed);
    pull.readStart = whole;
    pull.stretched = true;
    return true;
}

// A late cycle: none of this pull's frames (or, right after such a wait, not all) are captured yet. Silence now, and
// the next pull goes on from the same frame, so nothing is lost and the distance is that much wider for the next late
// cycle; unused distance is given back later. Only when the wait has grown longer than the ring allows (or the capture
// times started over, far behind) is the read position given up: true when the pull should then read again at once.
// // real-time
bool PlaythroughAligner::waitForCapture(au::BufferList& buffers, uint32_t frames, CARingBuffer& ring,
                                        const PlainPull& pull, int32_t code) noexcept {
    int64_t start = 0;
    int64_t end = 0;
    restarts_.noteBufferError(code);
    const int64_t longest = ring.getTimeBounds(start, end) == CARingBuffer::kOK ? longestDistance(ring) : 0;
    const int64_t wait = heldFrames_.load(std::memory_order_relaxed) + int64_t(frames);
    silence(buffers);
    if (pull.readStart - end <= longest && wait <= longest) {
        heldFrames_.store(wait, std::memory_order_relaxed);
        inToOutSampleOffset_.store(pull.offset + double(frames), std::memory_order_relaxed);
        noteLate(wait);
        latePulls_.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    heldFrames_.store(0, std::memory_order_relaxed);
    realign_.store(true, std::memory_order_relaxed);
    return start < end && !pull.first;
}

// What this pull wanted is gone: the render side stalled, or (more often) the capture side, late, delivered a burst
// larger than the ring holds beyond the read position. Reading goes on from the middle of the ring: the newest frames
// would leave no margin for the pause before the next burst, the oldest no room for it. // real-time
int32_t PlaythroughAligner::jumpIntoRing(au::BufferList& buffers, uint32_t frames, double renderTime,
                                         CARingBuffer& ring, PlainPull& pull, int32_t code) noexcept {
    restarts_.noteBufferError(code);
    int64_t start = 0;
    int64_t end = 0;
    if (ring.getTimeBounds(start, end) != CARingBuffer::kOK || end - start < int64_t(frames)) {
        return code;
    }
    pull.readStart = std::min(std::max(start, end - longestDistance(ring)), end - int64_t(frames));
    readFrom(pull.readStart, renderTime);
    phase_.store(0, std::memory_order_relaxed);
    distanceChanges_.fetch_add(1, std::memory_order_relaxed);
    jumps_.fetch_add(1, std::memory_order_relaxed);
    return ring.fetch(buffers, frames, pull.readStart);
}

// Keeps what the pull read for the next one, or, when it read nothing, plays silence and says why. // real-time
int32_t PlaythroughAligner::finishPull(au::BufferList& buffers, uint32_t frames, CARingBuffer& ring,
                                       const PlainPull& pull, int32_t code) noexcept {
    if (code == CARingBuffer::kOK) {
        if (!pull.stretched) {
            stretched_.store(0, std::memory_order_relaxed);
        }
        errorCount_.store(0, std::memory_order_relaxed);
        heldFrames_.store(0, std::memory_order_relaxed);
        stalledFrames_.store(0, std::memory_order_relaxed);
        readEnd_.store(pull.readStart + int64_t(frames), std::memory_order_relaxed);
        trimDistance(pull.readStart + int64_t(frames), frames, ring);
        return 0;
    }
    silence(buffers);
    restarts_.noteBufferError(code);
    if (code != CARingBuffer::kBoundsUnreadable) {
        // The read position no longer lines up with what is held (capture went back in time, or the held range is
        // narrower than a pull): it starts again from what the capture side delivers next.
        realign_.store(true, std::memory_order_relaxed);
    }
    noteFailedPull(frames, ring);
    return 0;
}

// A late delivery or a stall of the capture side leaves the read distance wider than this pair of devices needs from
// then on. Over a window of pulls, the fewest frames found captured beyond a pull's end is distance never used: all
// but half a capture buffer of it is given back by the next pull, spliced (a backlog above kLongestJitter after a
// shorter window), when that is a quarter of a buffer and kLeastGiveBack or more. The half kept covers the capture
// side's usual jitter (its cycles run on the arrival of the server's fragments); a whole buffer kept would be heard as
// that much more delay on every frame. // real-time
void PlaythroughAligner::trimDistance(int64_t readEnd, uint32_t frames, const CARingBuffer& ring) noexcept {
    int64_t start = 0;
    int64_t end = 0;
    if (ring.getTimeBounds(start, end) != CARingBuffer::kOK) {
        return;
    }
    const int64_t least = std::min(leastSlack_.load(std::memory_order_relaxed), end - readEnd);
    const int64_t watched = watchedFrames_.load(std::memory_order_relaxed) + int64_t(frames);
    // A short window of its own catches a backlog early, whatever the long one saw before it.
    const int64_t quickLeast = std::min(quickLeastSlack_.load(std::memory_order_relaxed), end - readEnd);
    const int64_t quickWatched = quickWatchedFrames_.load(std::memory_order_relaxed) + int64_t(frames);
    bool backlog = false;
    if (quickWatched >= kQuickTrimFrames) {
        backlog = quickLeast > kLongestJitter + 2 * kLongestLateReserve;
        quickLeastSlack_.store(std::numeric_limits<int64_t>::max(), std::memory_order_relaxed);
        quickWatchedFrames_.store(0, std::memory_order_relaxed);
    } else {
        quickLeastSlack_.store(quickLeast, std::memory_order_relaxed);
        quickWatchedFrames_.store(quickWatched, std::memory_order_relaxed);
    }
    if (watched < kTrimWindowFrames && !backlog) {
        leastSlack_.store(least, std::memory_order_relaxed);
        watchedFrames_.store(watched, std::memory_order_relaxed);
        return;
    }
    const auto unit = int64_t(std::max<uint32_t>(captureFrames_.load(std::memory_order_relaxed), 1));
    int64_t reserve = lateReserve_.load(std::memory_order_relaxed);
    const int64_t quiet = sinceLate_.load(std::memory_order_relaxed) + watched;
    if (quiet >= kLateMemoryFrames) {
        // Long enough without a late delivery: half of what the last ones took may go.
        reserve /= 2;
        lateReserve_.store(reserve, std::memory_order_relaxed);
        sinceLate_.store(0, std::memory_order_relaxed);
    } else {
        sinceLate_.store(quiet, std::memory_order_relaxed);
    }
    // Reading between frames looks half the interpolator's kernel ahead.
    const int64_t lookahead = phase_.load(std::memory_order_relaxed) != 0 ? VarispeedInterpolator::kHalfTaps + 1 : 0;
    if (const int64_t unused = (backlog ? quickLeast : least) - std::max(unit / 2, reserve) - lookahead;
        unused >= std::max(unit / 4, kLeastGiveBack)) {
        giveBack_.store(unused, std::memory_order_relaxed);
    }
    leastSlack_.store(std::numeric_limits<int64_t>::max(), std::memory_order_relaxed);
    watchedFrames_.store(0, std::memory_order_relaxed);
}

// real-time
void PlaythroughAligner::noteLate(int64_t frames) noexcept {
    frames = std::min(frames, kLongestLateReserve);
    if (frames > lateReserve_.load(std::memory_order_relaxed)) {
        lateReserve_.store(frames, std::memory_order_relaxed);
    }
    sinceLate_.store(0, std::memory_order_relaxed);
}

int64_t PlaythroughAligner::longestDistance(const CARingBuffer& ring) noexcept {
    return int64_t(ring.capacityFrames() / 2);
}

// One more pull found nothing to read. Only a capture side that stored nothing for kStalledFramesBeforeRestart
// rendered frames asks for a restart: one that is merely late is waited for. // real-time
void PlaythroughAligner::noteFailedPull(uint32_t frames, const CARingBuffer& ring) noexcept {
    errorCount_.fetch_add(1, std::memory_order_relaxed);
    int64_t start = 0;
    int64_t end = -1;
    ring.getTimeBounds(start, end);
    if (lastSeenEnd_.exchange(end, std::memory_order_relaxed) != end) {
        stalledFrames_.store(0, std::memory_order_relaxed);
        return;
    }
    if (stalledFrames_.fetch_add(frames, std::memory_order_relaxed) + int64_t(frames) >= kStalledFramesBeforeRestart) {
        requestRestart();
    }
}

// real-time
int32_t PlaythroughAligner::readAt(au::BufferList& buffers, uint32_t frames, int64_t whole, double phase, double rate,
                                   CARingBuffer& ring, bool& straight) noexcept {
    straight = phase == 0 && rate == 1;
    const uint32_t channels = buffers.count();
    bool fits = !straight && frames <= kLongestVarispeedPull && channels > 0 && channels <= kSpliceChannels &&
                int64_t(channels) <= ring.channelCount();
    for (uint32_t c = 0; fits && c < channels; ++c) {
        fits = buffers[c].numberChannels == 1 && buffers[c].data != nullptr && buffers[c].floatCount() >= frames;
    }
    const int64_t first = VarispeedInterpolator::firstInputFrame(phase);
    const int64_t span = VarispeedInterpolator::inputEnd(phase, rate, frames) - first;
    if (fits && span <= int64_t(kVarispeedStride) && whole + first >= 0) {
        for (uint32_t c = 0; c < kSpliceChannels; ++c) {
            varispeedList_[c] = {1, uint32_t(span) * uint32_t(sizeof(float)),
                                 varispeedInput_.data() + size_t(c) * kVarispeedStride};
        }
        const int32_t code = ring.fetch(varispeedList_, uint32_t(span), whole + first);
        if (code == CARingBuffer::kNewerPartly || code == CARingBuffer::kNewerWhole) {
            // The kernel's look-ahead is not captured yet: this pull is late, though its own frames may be there.
            // Letting the fraction go instead would jump by it, a click on a high tone.
            straight = false;
            return code;
        }
        if (code == CARingBuffer::kOK) {
            std::array<const float*, kSpliceChannels> input{};
            std::array<float*, kSpliceChannels> output{};
            for (uint32_t c = 0; c < channels; ++c) {
                input[c] = varispeedInput_.data() + size_t(c) * kVarispeedStride;
                output[c] = buffers.floats(c);
            }
            VarispeedInterpolator::renderAt(input.data(), channels, uint32_t(span), phase - double(first), rate,
                                            output.data(), frames);
            return CARingBuffer::kOK;
        }
    }
    // Whole frames from `whole`: the pull does not fit the scratch, or the kernel's frames are gone already.
    straight = true;
    return ring.fetch(buffers, frames, whole);
}

// Reads the pull from where the frames heard last recur, `later` whole capture buffers or more back: the lag whose
// frames best match the last kMatchFrames heard (Hann-weighted), taken between frames where the match peaks. A steady
// sound goes on in phase, without the gap a pull of silence would be. Answers the distance taken, 0 when the ring no
// longer holds the frames to compare or the pulls already repeated kLongestStretch frames. // real-time
double PlaythroughAligner::stretch(au::BufferList& buffers, uint32_t frames, int64_t readStart, double phase,
                                   CARingBuffer& ring, int64_t& whole, double& newPhase) noexcept {
    int64_t start = 0;
    int64_t end = 0;
    if (ring.getTimeBounds(start, end) != CARingBuffer::kOK || end <= start) {
        return 0;
    }
    const auto unit = int64_t(std::max<uint32_t>(captureFrames_.load(std::memory_order_relaxed), 1));
    // The new position's pull and the kernel's look-ahead end within what is captured, a frame to spare.
    const int64_t missing = readStart + int64_t(frames) + VarispeedInterpolator::kHalfTaps + 2 - end;
    const int64_t later = std::max<int64_t>((missing + unit - 1) / unit * unit, unit);
    const int64_t farthest = later + int64_t(kSpliceSearchFrames) + 1;
    const int64_t from = readStart - int64_t(kMatchFrames) - farthest;
    if (later + stretched_.load(std::memory_order_relaxed) > kLongestStretch || from < start || readStart > end ||
        kMatchFrames + farthest > kMatchStride) {
        return 0;
    }
    const auto span = uint32_t(readStart - from);
    const auto channels = uint32_t(std::clamp<int32_t>(ring.channelCount(), 0, int32_t(kMatchChannels)));
    for (uint32_t c = 0; c < kMatchChannels; ++c) {
        matchList_[c] = {1, span * uint32_t(sizeof(float)), matchFrames_.data() + size_t(c) * kMatchStride};
    }
    if (channels == 0 || ring.fetch(matchList_, span, from) != CARingBuffer::kOK) {
        return 0;
    }
    // dot(lag): the heard window against the one `lag` frames before it.
    const auto dot = [&](int64_t lag) {
        double sum = 0;
        for (uint32_t c = 0; c < channels; ++c) {
            const float* heard = matchFrames_.data() + size_t(c) * kMatchStride + (span - kMatchFrames);
            const float* earlier = heard - lag;
            for (uint32_t i = 0; i < kMatchFrames; ++i) {
                sum += double(matchWindow_[i]) * heard[i] * earlier[i];
            }
        }
        return sum;
    };
    int64_t best = later;
    double bestDot = -std::numeric_limits<double>::infinity();
    for (int64_t lag = later; lag < farthest; ++lag) {
        if (const double d = dot(lag); d > bestDot + 1e-12) {
            bestDot = d;
            best = lag;
        }
    }
    // The peak between frames: a steady tone's match is a cosine of the lag, fitted through the three around it;
    // anything else takes the parabola's vertex. Never closer than `later`.
    double lag = double(best);
    if (best > later) {
        const double before = dot(best - 1);
        const double after = dot(best + 1);
        const double c = bestDot > 0 ? (before + after) / (2 * bestDot) : 2;
        double shift = 0;
        if (c > -1 && c < 1) {
            const double w = std::acos(c);
            shift = std::atan2(after - before, 2 * bestDot * std::sin(w)) / w;
        } else if (const double curve = before - 2 * bestDot + after; curve < 0) {
            shift = 0.5 * (before - after) / curve;
        }
        lag += std::clamp(shift, -0.5, 0.5);
    }
    const double position = double(readStart) + phase - lag;
    whole = int64_t(std::floor(position));
    newPhase = position - double(whole);
    bool straight = true;
    if (readAt(buffers, frames, whole, newPhase, 1.0, ring, straight) != CARingBuffer::kOK) {
        return 0;
    }
    if (straight) {
        newPhase = 0;
    }
    return double(readStart) + phase - (double(whole) + newPhase);
}

// The pull at `renderTime` reads from capture time `position` on, and later pulls follow on. // real-time
void PlaythroughAligner::readFrom(int64_t position, double renderTime) noexcept {
    inToOutSampleOffset_.store(renderTime - double(position), std::memory_order_relaxed);
}

// Fills `frames` frames of each channel, channel c at `out + c * stride`, as read from `whole + phase` on at rate 1:
// where reading went on between frames (after a repeat), what it would have gone on with. // real-time
bool PlaythroughAligner::readOnFrom(float* out, uint32_t stride, uint32_t frames, int64_t whole, double phase,
                                    CARingBuffer& ring) noexcept {
    const int64_t first = VarispeedInterpolator::firstInputFrame(phase);
    const int64_t span = VarispeedInterpolator::inputEnd(phase, 1.0, frames) - first;
    const auto channels = uint32_t(std::clamp<int32_t>(ring.channelCount(), 0, int32_t(kSpliceChannels)));
    if (phase == 0 || span > int64_t(kVarispeedStride)) {
        for (uint32_t c = 0; c < kSpliceChannels; ++c) {
            spliceFromList_[c] = {1, frames * uint32_t(sizeof(float)), out + size_t(c) * stride};
        }
        return ring.fetch(spliceFromList_, frames, whole) == CARingBuffer::kOK;
    }
    for (uint32_t c = 0; c < kSpliceChannels; ++c) {
        varispeedList_[c] = {1, uint32_t(span) * uint32_t(sizeof(float)),
                             varispeedInput_.data() + size_t(c) * kVarispeedStride};
    }
    if (channels == 0 || ring.fetch(varispeedList_, uint32_t(span), whole + first) != CARingBuffer::kOK) {
        return false;
    }
    std::array<const float*, kSpliceChannels> input{};
    std::array<float*, kSpliceChannels> output{};
    for (uint32_t c = 0; c < channels; ++c) {
        input[c] = varispeedInput_.data() + size_t(c) * kVarispeedStride;
        output[c] = out + size_t(c) * stride;
    }
    VarispeedInterpolator::renderAt(input.data(), channels, uint32_t(span), phase - double(first), 1.0, output.data(),
                                    frames);
    return true;
}

// Fills `buffers` with `frames` frames read at about `to`, their start faded in over the frames from `from` (and
// `fromPhase` of a frame) on, what the last pull would have gone on with, so that moving the read position is heard
// as neither a jump nor a gap. `position` and `phase` may come out up to kSpliceSearchFrames earlier than `to` (not
// below `lowest`), where the two sides match best, between frames: a steady sound goes on in phase. The fade keeps
// the power of two unrelated sides and the amplitude of two alike ones: equal-power gains, the fade-in one lowered by
// how much the sides correlate. Without the frames from `from` on (the capture side was late), the new frames start
// as they are. // real-time
int32_t PlaythroughAligner::splice(au::BufferList& buffers, uint32_t frames, int64_t from, double fromPhase, int64_t to,
                                   int64_t lowest, CARingBuffer& ring, int64_t& position, double& phase) noexcept {
    position = to;
    phase = 0;
    const uint32_t fade = std::min(frames, kSpliceFrames);
    const auto ringChannels = uint32_t(std::max(ring.channelCount(), 0));
    const uint32_t channels = std::min({buffers.count(), ringChannels, kSpliceChannels});
    const uint32_t stride = kSpliceFrames + kSpliceSearchFrames;
    const auto fromAt = [this](uint32_t c, uint32_t i) { return spliceFrom_[size_t(c) * kSpliceFrames + i]; };
    bool faded = fade > 0 && channels > 0 && readOnFrom(spliceFrom_.data(), kSpliceFrames, fade, from, fromPhase, ring);
    double fromEnergy = 0;
    for (uint32_t c = 0; faded && c < channels; ++c) {
        faded = buffers[c].numberChannels == 1 && buffers[c].data != nullptr && buffers[c].floatCount() >= frames;
        for (uint32_t i = 0; i < fade; ++i) {
            fromEnergy += double(fromAt(c, i)) * fromAt(c, i);
        }
    }
    constexpr double kAudible = 1e-12;
    if (faded && fromEnergy > kAudible) {
        const int64_t first = std::max(std::min(lowest, to), to - int64_t(kSpliceSearchFrames));
        const auto span = uint32_t(to - first);
        for (uint32_t c = 0; c < kSpliceChannels; ++c) {
            spliceToList_[c] = {1, (fade + span) * uint32_t(sizeof(float)), spliceTo_.data() + size_t(c) * stride};
        }
        if (span > 0 && ring.fetch(spliceToList_, fade + span, first) == CARingBuffer::kOK) {
            double best = -2;
            uint32_t bestLag = span;
            std::array<double, kSpliceSearchFrames + 1> dots{};
            for (uint32_t lag = span + 1; lag-- > 0;) {
                double dot = 0;
                double energy = 0;
                for (uint32_t c = 0; c < channels; ++c) {
                    const float* candidate = spliceTo_.data() + size_t(c) * stride + lag;
                    for (uint32_t i = 0; i < fade; ++i) {
                        dot += double(fromAt(c, i)) * candidate[i];
                        energy += double(candidate[i]) * candidate[i];
                    }
                }
                dots[lag] = dot;
                const double r = energy > kAudible ? dot / std::sqrt(fromEnergy * energy) : 0;
                if (r > best + 1e-9) {
                    best = r;
                    bestLag = lag;
                }
            }
            position = first + bestLag;
            // Between frames where the match peaks (see stretch()): a steady tone whose period is no whole number of
            // frames goes on in phase too, read on between frames.
            if (bestLag > 0 && bestLag < span && dots[bestLag] > 0) {
                const double before = dots[bestLag - 1];
                const double peak = dots[bestLag];
                const double after = dots[bestLag + 1];
                const double c = (before + after) / (2 * peak);
                double shift = 0;
                if (c > -1 && c < 1) {
                    const double w = std::acos(c);
                    shift = std::atan2(after - before, 2 * peak * std::sin(w)) / w;
                } else if (const double curve = before - 2 * peak + after; curve < 0) {
                    shift = 0.5 * (before - after) / curve;
                }
                double at = double(bestLag) + std::clamp(shift, -0.5, 0.5);
                // A tone of whole frames per period peaks on a whole frame: read straight on from it.
                if (std::fabs(at - std::round(at)) < 1e-6) {
                    at = std::round(at);
                }
                position = first + int64_t(std::floor(at));
                phase = at - std::floor(at);
            }
        }
    }
    bool straight = true;
    const int32_t code = readAt(buffers, frames, position, phase, 1.0, ring, straight);
    if (straight) {
        phase = 0;
    }
    if (code != CARingBuffer::kOK || !faded) {
        return code;
    }
    double dot = 0;
    double energy = 0;
    for (uint32_t c = 0; c < channels; ++c) {
        for (uint32_t i = 0; i < fade; ++i) {
            const float sample = buffers.floats(c)[i];
            dot += double(fromAt(c, i)) * sample;
            energy += double(sample) * sample;
        }
    }
    const double alike =
        fromEnergy > kAudible && energy > kAudible ? std::clamp(dot / std::sqrt(fromEnergy * energy), 0.0, 1.0) : 0;
    for (uint32_t i = 0; i < fade; ++i) {
        const double x = (double(i) + 0.5) / double(fade);
        const double out = std::cos(0.5 * std::numbers::pi * x);
        const double in = std::sqrt(out * out * alike * alike - out * out + 1) - out * alike;
        for (uint32_t c = 0; c < channels; ++c) {
            float& sample = buffers.floats(c)[i];
            sample = float(out * fromAt(c, i) + in * sample);
        }
    }
    return CARingBuffer::kOK;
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
    if (sharesClock_.load()) {
        // One clock: the distance holds by itself, and steering it would only follow the jitter.
        return;
    }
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

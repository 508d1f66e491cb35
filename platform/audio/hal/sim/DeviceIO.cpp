/*
 * Runs the I/O cycles of one simulated device: a cycle builds the input, calls the started
 * procedures, adds what processes play, applies the output gains, records the result and moves the
 * clock on. setLayout keeps the layout and sizes the buffers that cycles work in, and startClock
 * puts the timeline at sample 0 with the layout's rates. nextCycleHostTime tells when the next
 * cycle is due; runCycle performs it, while skipCycles passes over cycles and records silence for
 * them. With jitter set, cycles arrive late and a second clock line is measured from their
 * arrivals.
 */
#include "platform/audio/hal/sim/DeviceIO.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace hal {

namespace {

// Set for the length of runCycle on the thread that runs it, so current() answers null on other
// threads and between cycles.
thread_local const DeviceIO* tCurrent = nullptr;
std::atomic<DeviceIO::CycleHook> gCycleBegins{nullptr};
std::atomic<DeviceIO::CycleHook> gCycleEnds{nullptr};

int64_t position(double sampleTime) noexcept {
    // Rounds instead of truncating, so a sample time that floating point left at 1023.9999 still
    // means frame 1024 and consecutive cycles join without a gap or overlap.
    return static_cast<int64_t>(std::llround(sampleTime));
}

// splitmix64: the same lateness on every run of a test.
uint64_t nextRandom(uint64_t& state) noexcept {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// A desktop device measures its rate over a second or two of arrivals and keeps it within this of nominal.
constexpr double kLargestMeasuredOffset = 0.005;
constexpr uint64_t kNanosPerSecond = 1'000'000'000;

} // namespace

DeviceIO::DeviceIO(ObjectID device) : device_(device) {}

const DeviceIO* DeviceIO::current() noexcept {
    return tCurrent;
}

void DeviceIO::setCycleHooks(CycleHook begin, CycleHook end) noexcept {
    gCycleBegins.store(begin, std::memory_order_release);
    gCycleEnds.store(end, std::memory_order_release);
}

void DeviceIO::allocate(const std::vector<uint32_t>& streams, uint32_t frames, std::vector<std::vector<float>>& memory,
                        au::BufferList& list) {
    // Samples are interleaved within a stream: 512 frames of 2 channels make 1024 floats, or 4096
    // bytes. The list holds raw pointers into memory, so resizing memory later means building the
    // list again.
    memory.assign(streams.size(), {});
    list.resize(static_cast<uint32_t>(streams.size()));
    for (size_t i = 0; i < streams.size(); ++i) {
        memory[i].assign(size_t(frames) * streams[i], 0.0f);
        list[static_cast<uint32_t>(i)] = {streams[i], static_cast<uint32_t>(memory[i].size() * sizeof(float)),
                                          memory[i].data()};
    }
}

void DeviceIO::setLayout(Layout layout) {
    layout_ = std::move(layout);
    const uint32_t frames = layout_.frames;
    allocate(layout_.inputStreams, frames, inputMemory_, input_);
    allocate(layout_.outputStreams, frames, mixMemory_, mix_);
    allocate(layout_.outputStreams, frames, scratchMemory_, scratch_);
    recordBuffers_.clear();
    recordStrides_.clear();
    for (size_t s = 0; s < layout_.outputStreams.size(); ++s) {
        for (uint32_t c = 0; c < layout_.outputStreams[s]; ++c) {
            // One pointer per channel into the interleaved mix: a stereo stream gives data + 0 and
            // data + 1, both with stride 2. They point into mixMemory_, so this must follow its
            // allocation.
            recordBuffers_.push_back(mixMemory_[s].data() + c);
            recordStrides_.push_back(layout_.outputStreams[s]);
        }
    }
    silence_.assign(frames, 0.0f);
    // All channels share one block of zeros with stride 1, as silence needs no memory per channel.
    silenceBuffers_.assign(recordBuffers_.size(), silence_.data());
    silenceStrides_.assign(recordBuffers_.size(), 1);
    // While running, the clock goes on from the next cycle at the new rate.
    clock_.setRate(1e9 / (layout_.sampleRate * layout_.rateScalar), layout_.rateScalar);
}

void DeviceIO::startClock(uint64_t hostNow) {
    // Forgetting the recording makes the next record() tie it to the new timeline, whose sample
    // times begin at 0 again.
    recordingOnTimeline_ = nullptr;
    clock_.start({0.0, hostNow, 1e9 / (layout_.sampleRate * layout_.rateScalar), layout_.rateScalar}, 0.0);
    arrivals_.start({0.0, hostNow, 1e9 / layout_.sampleRate, 1.0}, 0.0);
    anchorSample_ = -1;
    middleSample_ = -1;
    measuredScalar_ = 1.0;
    // Seeded from the device's ID, so each start repeats the same lateness, and devices with
    // different IDs get different sequences.
    jitterState_ = device_;
    lateness_.store(0, std::memory_order_relaxed);
    lastArrival_.store(0, std::memory_order_relaxed);
}

uint64_t DeviceIO::nextCycleHostTime() const noexcept {
    const uint64_t due = clock_.nextCycleHostTime();
    if (layout_.jitterNanos == 0) {
        return due;
    }
    // The maximum keeps arrivals in order. With cycles due at 10 and 20 ms, 15 ms of lateness puts
    // the first at 25; the second, 2 ms late, would come at 22 but is held to 25, so both arrive
    // as a burst.
    return std::max(due + lateness_.load(std::memory_order_relaxed), lastArrival_.load(std::memory_order_relaxed));
}

// real-time
void DeviceIO::noteArrival(double sample, uint64_t arrival) noexcept {
    // A negative anchor means that no arrival has been seen since startClock; the first one
    // becomes the start of the measuring window.
    if (anchorSample_ < 0) {
        anchorSample_ = sample;
        anchorHost_ = arrival;
    }
    const uint64_t elapsed = arrival - anchorHost_;
    // The first arrival a second or more after the anchor is kept as the next anchor. Once the
    // window reaches two seconds it moves up to that point, so the rate is measured over one to
    // two seconds and old arrivals drop out.
    if (elapsed >= kNanosPerSecond && middleSample_ < 0) {
        middleSample_ = sample;
        middleHost_ = arrival;
    }
    if (elapsed >= kNanosPerSecond / 2) {
        // Samples passed against samples expected at the nominal rate: 48000 samples in 1.002 s at
        // 48000 Hz give about 0.998. Less than half a second of arrivals is not used, as lateness
        // would weigh too much, and the result is held within 0.995 to 1.005.
        const double measured = (sample - anchorSample_) / (double(elapsed) * 1e-9 * layout_.sampleRate);
        measuredScalar_ = std::clamp(measured, 1.0 - kLargestMeasuredOffset, 1.0 + kLargestMeasuredOffset);
    }
    if (elapsed >= 2 * kNanosPerSecond && middleSample_ >= 0) {
        anchorSample_ = middleSample_;
        anchorHost_ = middleHost_;
        middleSample_ = -1;
    }
    arrivals_.setLine({sample, arrival, 1e9 / (layout_.sampleRate * measuredScalar_), measuredScalar_});
    lastArrival_.store(arrival, std::memory_order_relaxed);
    // Draws the lateness of the next cycle, from 0 to jitterNanos inclusive. Drawing it once here
    // keeps nextCycleHostTime's answer steady however often it is asked before that cycle.
    lateness_.store(nextRandom(jitterState_) % (layout_.jitterNanos + 1), std::memory_order_relaxed);
}

uint64_t DeviceIO::periodNanos() const noexcept {
    return clock_.periodNanos(layout_.frames);
}

// real-time
void DeviceIO::record(const float* const* buffers, const uint32_t* strides, uint32_t frames, double heardAt) noexcept {
    Recording* recording = layout_.recording.get();
    if (!recording || recordBuffers_.empty()) {
        return;
    }
    const int64_t heard = position(heardAt);
    if (recording != recordingOnTimeline_ || !recording->started()) {
        recording->begin(heard);
        // Chosen so that the first write lands at frames(): with 1000 frames held and heard at
        // 1536, the origin is 536 and 1536 - 536 = 1000. Later writes keep their distance on the
        // timeline.
        recordingOrigin_ = heard - static_cast<int64_t>(recording->frames());
        recordingOnTimeline_ = recording;
    }
    const int64_t at = heard - recordingOrigin_;
    recording->write(static_cast<size_t>(std::max<int64_t>(at, 0)), buffers, strides, frames);
}

// real-time
void DeviceIO::skipCycles(uint64_t count) noexcept {
    const uint32_t frames = layout_.frames;
    // The same position runCycle gives its output time, so silence and sound share one timeline.
    // With 512 frames, no offset and the next sample at 1024, three skipped cycles are recorded at
    // 1536, 2048 and 2560, and the clock moves to 2560.
    const double heard = clock_.nextSample() + frames + layout_.outputSafetyOffset;
    for (uint64_t i = 0; layout_.recording && i < count; ++i) {
        record(silenceBuffers_.data(), silenceStrides_.data(), frames, heard + double(i * frames));
    }
    clock_.advance(static_cast<double>(count * frames));
}

// real-time
void DeviceIO::runCycle() noexcept {
    // The begin hook runs before tCurrent is set and the end hook after it is cleared, so neither
    // counts as inside the cycle.
    if (const CycleHook begin = gCycleBegins.load(std::memory_order_acquire)) {
        begin();
    }
    tCurrent = this;
    const Layout& L = layout_;
    const uint32_t frames = L.frames;
    // One copy of the line serves all three time stamps, so they agree on the rate.
    const DeviceClock::Line clock = clock_.line();
    const double s = clock_.nextSample();
    if (L.jitterNanos > 0) {
        // The argument is worked out before noteArrival draws the next lateness, so it is this
        // cycle's own arrival time.
        noteArrival(s, nextCycleHostTime());
    }
    const au::TimeStamp now = DeviceClock::stamp(clock, s);
    // Input lies a buffer behind and output a buffer ahead, each plus its safety offset: at s =
    // 1024 with 512 frames and no offsets, input starts at 512 and output at 1536.
    const au::TimeStamp inputTime = DeviceClock::stamp(clock, s - frames - L.inputSafetyOffset);
    const au::TimeStamp outputTime = DeviceClock::stamp(clock, s + frames + L.outputSafetyOffset);

    // Input: scripted signals, then the taps' mixes.
    const size_t signalStreams = L.inputStreams.size() - std::min(L.inputStreams.size(), L.taps.size());
    const int64_t inputStart = position(inputTime.sampleTime);
    size_t channel = 0;
    for (size_t i = 0; i < L.inputStreams.size(); ++i) {
        float* data = inputMemory_[i].data();
        const uint32_t channels = L.inputStreams[i];
        std::fill(inputMemory_[i].begin(), inputMemory_[i].end(), 0.0f);
        if (i < signalStreams) {
            for (uint32_t c = 0; c < channels; ++c, ++channel) {
                if (channel < L.inputSignals.size()) {
                    L.inputSignals[channel].addTo(data + c, channels, inputStart, frames, L.sampleRate);
                }
            }
            continue;
        }
        const TapFeed& tap = L.taps[i - signalStreams];
        for (const Player& p : tap.players) {
            const auto& signals = *p.signals;
            const float volume = p.volume->load(std::memory_order_relaxed);
            if (signals.empty()) {
                continue;
            }
            for (uint32_t c = 0; c < channels; ++c) {
                if (tap.mono) {
                    // A mono tap averages the player's signals: two at volume 1 go in at 0.5 each,
                    // into every channel of the stream.
                    const float share = volume / static_cast<float>(signals.size());
                    for (const Signal& sig : signals) {
                        sig.addTo(data + c, channels, inputStart, frames, L.sampleRate, share);
                    }
                } else {
                    // Channels beyond the player's last signal repeat it, so a one-signal player
                    // is heard on both sides of a stereo tap.
                    const Signal& sig = signals[std::min<size_t>(c, signals.size() - 1)];
                    sig.addTo(data + c, channels, inputStart, frames, L.sampleRate, volume);
                }
            }
        }
    }

    // Output: every started procedure into its own zeroed buffers, summed.
    for (auto& m : mixMemory_) {
        std::fill(m.begin(), m.end(), 0.0f);
    }
    procs_.forEachStarted([&](const IOProcTable::Entry& proc) {
        // The buffer descriptions are reset along with the samples, because a procedure gets them
        // by pointer and may have changed sizes or data pointers. The sum below reads
        // scratchMemory_ itself, so what counts is what was written there.
        for (uint32_t b = 0; b < scratch_.count(); ++b) {
            std::fill(scratchMemory_[b].begin(), scratchMemory_[b].end(), 0.0f);
            scratch_[b].dataByteSize = static_cast<uint32_t>(scratchMemory_[b].size() * sizeof(float));
            scratch_[b].numberChannels = L.outputStreams[b];
            scratch_[b].data = scratchMemory_[b].data();
        }
        proc.proc(device_, &now, &input_, &inputTime, &scratch_, &outputTime, proc.clientData);
        for (size_t b = 0; b < mixMemory_.size(); ++b) {
            float* mix = mixMemory_[b].data();
            const float* out = scratchMemory_[b].data();
            for (size_t i = 0; i < mixMemory_[b].size(); ++i) {
                mix[i] += out[i];
            }
        }
    });
    // Processes playing into the device, channel for channel.
    const int64_t outputStart = position(outputTime.sampleTime);
    for (const Player& p : L.players) {
        if (p.muted) {
            continue;
        }
        const float volume = p.volume->load(std::memory_order_relaxed);
        size_t deviceChannel = 0;
        for (size_t b = 0; b < mixMemory_.size(); ++b) {
            for (uint32_t c = 0; c < L.outputStreams[b]; ++c, ++deviceChannel) {
                // Signals beyond the device's channels are dropped, and channels beyond the
                // player's signals get nothing from it.
                if (deviceChannel < p.signals->size()) {
                    (*p.signals)[deviceChannel].addTo(mixMemory_[b].data() + c, L.outputStreams[b], outputStart, frames,
                                                      L.sampleRate, volume);
                }
            }
        }
    }
    // What the listener hears: the mix through the device's volume and mute.
    size_t deviceChannel = 0;
    for (size_t b = 0; b < mixMemory_.size(); ++b) {
        const uint32_t channels = L.outputStreams[b];
        for (uint32_t c = 0; c < channels; ++c, ++deviceChannel) {
            // A channel without a gain entry plays at full level. Gains are applied after mixing
            // and before record, so the recording holds what is heard, while tap streams are not
            // affected.
            const float gain = deviceChannel < L.outputGains.size() ? L.outputGains[deviceChannel] : 1.0f;
            if (gain != 1.0f) {
                float* data = mixMemory_[b].data() + c;
                for (uint32_t i = 0; i < frames; ++i) {
                    data[size_t(i) * channels] *= gain;
                }
            }
        }
    }
    record(recordBuffers_.data(), recordStrides_.data(), frames, outputTime.sampleTime);
    clock_.advance(frames);
    cycles_.fetch_add(1, std::memory_order_relaxed);
    tCurrent = nullptr;
    if (const CycleHook end = gCycleEnds.load(std::memory_order_acquire)) {
        end();
    }
}

} // namespace hal

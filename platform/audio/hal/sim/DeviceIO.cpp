#include "platform/audio/hal/sim/DeviceIO.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace hal {

namespace {

thread_local const DeviceIO* tCurrent = nullptr;

int64_t position(double sampleTime) noexcept {
    return static_cast<int64_t>(std::llround(sampleTime));
}

} // namespace

DeviceIO::DeviceIO(ObjectID device) : device_(device) {}

const DeviceIO* DeviceIO::current() noexcept {
    return tCurrent;
}

void DeviceIO::allocate(const std::vector<uint32_t>& streams, uint32_t frames, std::vector<std::vector<float>>& memory,
                        au::BufferList& list) {
    memory.assign(streams.size(), {});
    list.resize(static_cast<uint32_t>(streams.size()));
    for (size_t i = 0; i < streams.size(); ++i) {
        memory[i].assign(size_t(frames) * streams[i], 0.0f);
        list[static_cast<uint32_t>(i)] = {streams[i], static_cast<uint32_t>(memory[i].size() * sizeof(float)),
                                          memory[i].data()};
    }
}

void DeviceIO::setLayout(Layout layout) {
    const bool rateChanged = layout.sampleRate != layout_.sampleRate || layout.rateScalar != layout_.rateScalar;
    layout_ = std::move(layout);
    const uint32_t frames = layout_.frames;
    allocate(layout_.inputStreams, frames, inputMemory_, input_);
    allocate(layout_.outputStreams, frames, mixMemory_, mix_);
    allocate(layout_.outputStreams, frames, scratchMemory_, scratch_);
    recordBuffers_.clear();
    recordStrides_.clear();
    for (size_t s = 0; s < layout_.outputStreams.size(); ++s) {
        for (uint32_t c = 0; c < layout_.outputStreams[s]; ++c) {
            recordBuffers_.push_back(mixMemory_[s].data() + c);
            recordStrides_.push_back(layout_.outputStreams[s]);
        }
    }
    silence_.assign(frames, 0.0f);
    silenceBuffers_.assign(recordBuffers_.size(), silence_.data());
    silenceStrides_.assign(recordBuffers_.size(), 1);
    if (rateChanged && isRunning()) {
        // The clock goes on from the next cycle at the new rate.
        Clock c = readClock();
        const double nextHost = static_cast<double>(c.anchorHost) + (nextSample_ - c.anchorSample) * 1e9 / c.rateHz;
        writeClock({nextSample_, static_cast<uint64_t>(std::llround(nextHost)), layout_.sampleRate * layout_.rateScalar,
                    layout_.rateScalar});
    } else if (!isRunning()) {
        Clock c = readClock();
        c.rateHz = layout_.sampleRate * layout_.rateScalar;
        c.rateScalar = layout_.rateScalar;
        writeClock(c);
    }
}

IOProcID DeviceIO::addProc(IOProc proc, void* clientData) {
    for (auto& slot : slots_) {
        if (slot.id == 0) {
            slot.proc = proc;
            slot.clientData = clientData;
            slot.started.store(false, std::memory_order_relaxed);
            slot.id = nextProcID_++;
            return slot.id;
        }
    }
    return 0;
}

bool DeviceIO::removeProc(IOProcID id) {
    for (auto& slot : slots_) {
        if (id != 0 && slot.id == id) {
            slot.started.store(false, std::memory_order_release);
            slot.id = 0;
            slot.proc = nullptr;
            slot.clientData = nullptr;
            return true;
        }
    }
    return false;
}

bool DeviceIO::hasProc(IOProcID id) const {
    return id != 0 && std::any_of(slots_.begin(), slots_.end(), [&](const Slot& s) { return s.id == id; });
}

bool DeviceIO::setProcStarted(IOProcID id, bool started) noexcept {
    for (auto& slot : slots_) {
        if (id != 0 && slot.id == id) {
            slot.started.store(started, std::memory_order_release);
            return true;
        }
    }
    return false;
}

bool DeviceIO::anyProcStarted() const noexcept {
    for (const auto& slot : slots_) {
        if (slot.started.load(std::memory_order_acquire)) {
            return true;
        }
    }
    return false;
}

void DeviceIO::stopAllProcs() noexcept {
    for (auto& slot : slots_) {
        slot.started.store(false, std::memory_order_release);
    }
}

DeviceIO::Clock DeviceIO::readClock() const noexcept {
    Clock c{};
    uint32_t before = 0;
    uint32_t after = 0;
    do {
        before = sequence_.load(std::memory_order_acquire);
        c.anchorSample = anchorSample_.load(std::memory_order_relaxed);
        c.anchorHost = anchorHost_.load(std::memory_order_relaxed);
        c.rateHz = rateHz_.load(std::memory_order_relaxed);
        c.rateScalar = rateScalar_.load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        after = sequence_.load(std::memory_order_relaxed);
    } while ((before & 1u) != 0 || before != after);
    return c;
}

void DeviceIO::writeClock(const Clock& c) noexcept {
    sequence_.fetch_add(1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    anchorSample_.store(c.anchorSample, std::memory_order_relaxed);
    anchorHost_.store(c.anchorHost, std::memory_order_relaxed);
    rateHz_.store(c.rateHz, std::memory_order_relaxed);
    rateScalar_.store(c.rateScalar, std::memory_order_relaxed);
    sequence_.fetch_add(1, std::memory_order_release);
}

void DeviceIO::startClock(uint64_t hostNow) {
    nextSample_ = 0;
    writeClock({0.0, hostNow, layout_.sampleRate * layout_.rateScalar, layout_.rateScalar});
    running_.store(true, std::memory_order_release);
}

void DeviceIO::startClockLate(uint64_t hostNow) noexcept {
    if (nextSample_ == 0 && hostNow > nextCycleHostTime()) {
        writeClock({0.0, hostNow, layout_.sampleRate * layout_.rateScalar, layout_.rateScalar});
    }
}

void DeviceIO::stopClock() {
    running_.store(false, std::memory_order_release);
}

uint64_t DeviceIO::nextCycleHostTime() const noexcept {
    const Clock c = readClock();
    return c.anchorHost + static_cast<uint64_t>(std::llround((nextSample_ - c.anchorSample) * 1e9 / c.rateHz));
}

uint64_t DeviceIO::periodNanos() const noexcept {
    return static_cast<uint64_t>(std::llround(layout_.frames * 1e9 / (layout_.sampleRate * layout_.rateScalar)));
}

au::TimeStamp DeviceIO::stamp(const Clock& c, double sampleTime) const noexcept {
    au::TimeStamp t;
    t.sampleTime = sampleTime;
    const double offset = (sampleTime - c.anchorSample) * 1e9 / c.rateHz;
    t.hostTime = static_cast<uint64_t>(static_cast<double>(c.anchorHost) + offset);
    t.rateScalar = c.rateScalar;
    t.flags = au::kTimeStampSampleTimeValid | au::kTimeStampHostTimeValid | au::kTimeStampRateScalarValid;
    return t;
}

// real-time
OSStatus DeviceIO::currentTime(uint64_t hostNow, au::TimeStamp& out) const noexcept {
    if (!isRunning()) {
        return kAudioHardwareNotRunningError;
    }
    const Clock c = readClock();
    const double elapsed = static_cast<double>(static_cast<int64_t>(hostNow - c.anchorHost));
    out = stamp(c, c.anchorSample + elapsed * c.rateHz / 1e9);
    out.hostTime = hostNow;
    return kAudioHardwareNoError;
}

// real-time
void DeviceIO::record(uint32_t frames) noexcept {
    if (layout_.recording && !recordBuffers_.empty()) {
        layout_.recording->append(recordBuffers_.data(), recordStrides_.data(), frames);
    }
}

// real-time
void DeviceIO::skipCycles(uint64_t count) noexcept {
    if (layout_.recording && !recordBuffers_.empty()) {
        for (uint64_t i = 0; i < count; ++i) {
            layout_.recording->append(silenceBuffers_.data(), silenceStrides_.data(), layout_.frames);
        }
    }
    nextSample_ += static_cast<double>(count * layout_.frames);
}

// real-time
void DeviceIO::runCycle() noexcept {
    tCurrent = this;
    const Layout& L = layout_;
    const uint32_t frames = L.frames;
    const Clock clock = readClock();
    const double s = nextSample_;
    const au::TimeStamp now = stamp(clock, s);
    const au::TimeStamp inputTime = stamp(clock, s - frames - L.inputSafetyOffset);
    const au::TimeStamp outputTime = stamp(clock, s + frames + L.outputSafetyOffset);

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
                    const float share = volume / static_cast<float>(signals.size());
                    for (const Signal& sig : signals) {
                        sig.addTo(data + c, channels, inputStart, frames, L.sampleRate, share);
                    }
                } else {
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
    for (auto& slot : slots_) {
        if (!slot.started.load(std::memory_order_acquire) || slot.proc == nullptr) {
            continue;
        }
        for (uint32_t b = 0; b < scratch_.count(); ++b) {
            std::fill(scratchMemory_[b].begin(), scratchMemory_[b].end(), 0.0f);
            scratch_[b].dataByteSize = static_cast<uint32_t>(scratchMemory_[b].size() * sizeof(float));
            scratch_[b].numberChannels = L.outputStreams[b];
            scratch_[b].data = scratchMemory_[b].data();
        }
        slot.proc(device_, &now, &input_, &inputTime, &scratch_, &outputTime, slot.clientData);
        for (size_t b = 0; b < mixMemory_.size(); ++b) {
            float* mix = mixMemory_[b].data();
            const float* out = scratchMemory_[b].data();
            for (size_t i = 0; i < mixMemory_[b].size(); ++i) {
                mix[i] += out[i];
            }
        }
    }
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
            const float gain = deviceChannel < L.outputGains.size() ? L.outputGains[deviceChannel] : 1.0f;
            if (gain != 1.0f) {
                float* data = mixMemory_[b].data() + c;
                for (uint32_t i = 0; i < frames; ++i) {
                    data[size_t(i) * channels] *= gain;
                }
            }
        }
    }
    record(frames);
    nextSample_ = s + frames;
    cycles_.fetch_add(1, std::memory_order_relaxed);
    tCurrent = nullptr;
}

} // namespace hal

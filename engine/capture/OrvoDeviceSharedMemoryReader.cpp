#include "engine/capture/OrvoDeviceSharedMemoryReader.h"

#include "platform/audio/hal/Properties.h"
#include "platform/audio/hal/System.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr hal::PropertySelector kSharedMemoryProperty = au::fourcc("shms");
constexpr const char* kLogComponent = "capture";

hal::PropertyAddress outputAddress(hal::PropertySelector selector) {
    return {selector, hal::kAudioObjectPropertyScopeOutput, hal::kAudioObjectPropertyElementMain};
}

} // namespace

OrvoDeviceSharedMemoryReader::OrvoDeviceSharedMemoryReader(hal::ObjectID deviceId) : inputDeviceId_(deviceId) {}

OrvoDeviceSharedMemoryReader::~OrvoDeviceSharedMemoryReader() {
    if (mapping_) {
        stopAudio();
    }
}

int32_t OrvoDeviceSharedMemoryReader::prepareWithOutputSampleRate(double sampleRate) {
    // The chain runs at this rate; the ring is read only while the device runs at it too (deviceRateDiffers).
    sampleRate_ = sampleRate;
    frameReadIndex_ = -1;
    distance_ = -1;
    return 0;
}

au::StreamDescription OrvoDeviceSharedMemoryReader::deviceStreamDescription() const {
    return au::StreamDescription::float32(sampleRate_, uint32_t(std::max(channelMode_, 0)));
}

void OrvoDeviceSharedMemoryReader::startAudio(std::weak_ptr<OrvoAudioInputObserver> observer) {
    audioObserver_ = std::move(observer);
    if (mapping_) {
        return;
    }
    if (setSharedMemoryMode(true) != 0) {
        return;
    }
    started_ = true;
    if (const uint32_t period = readDevicePeriod(); period > 0) {
        devicePeriod_.store(period, std::memory_order_relaxed);
    }
    watchDevice();
    install(deviceRateDiffers() ? nullptr : mapRing());
}

void OrvoDeviceSharedMemoryReader::stopAudio() {
    started_ = false;
    deviceWatch_.clear();
    install(nullptr);
    setSharedMemoryMode(false);
}

void OrvoDeviceSharedMemoryReader::destroy() {
    stopAudio();
}

std::optional<OrvoDeviceSharedMemoryReader::ObjectIdentity> OrvoDeviceSharedMemoryReader::objectIdentity() {
    const int fd = ::shm_open(hal::SharedRingReader::ringName().c_str(), O_RDONLY, 0);
    if (fd < 0) {
        return std::nullopt;
    }
    struct stat info {};
    const bool known = ::fstat(fd, &info) == 0;
    ::close(fd);
    if (!known) {
        return std::nullopt;
    }
    return ObjectIdentity{uint64_t(info.st_dev), uint64_t(info.st_ino)};
}

std::unique_ptr<OrvoDeviceSharedMemoryReader::Mapping> OrvoDeviceSharedMemoryReader::mapRing() const {
    // The identity is taken on both sides of the opening: equal, the mapping is of that object, even if the device
    // re-created it meanwhile (the next refresh then sees the difference).
    for (int attempt = 0; attempt < 3; ++attempt) {
        const auto before = objectIdentity();
        auto ring = hal::SharedRingReader::open(hal::SharedRingReader::ringName(), uint32_t(std::max(channelMode_, 0)));
        if (!ring) {
            fnd::Log::writef(fnd::LogLevel::Error, kLogComponent, "shmdebug shm_open failed %d",
                             int(ring.error().code()));
            return nullptr;
        }
        const auto after = objectIdentity();
        if (before && after && *before == *after) {
            std::vector<float> scratch(size_t(std::min(kMaximumFillFrames, ring->frames())) * ring->channels(), 0.0f);
            return std::unique_ptr<Mapping>(new Mapping{std::move(ring.value()), std::move(scratch), *after});
        }
    }
    return nullptr;
}

void OrvoDeviceSharedMemoryReader::install(std::unique_ptr<Mapping> next) {
    Mapping* previous = renderMapping_.replace(next.get());
    (void)previous; // the one mapping_ holds: no fill uses it any more
    mapping_ = std::move(next);
}

bool OrvoDeviceSharedMemoryReader::refreshMapping() {
    if (!started_) {
        return false;
    }
    if (deviceRateDiffers()) {
        // The device runs at another rate than the one described to the chain: its frames would play at the wrong
        // pitch, so nothing is read until the two agree again (the player rebuilds playthrough).
        if (!mapping_) {
            return false;
        }
        install(nullptr);
        return true;
    }
    const auto identity = objectIdentity();
    if (mapping_ && identity && mapping_->identity == *identity) {
        return false;
    }
    if (!mapping_ && !identity) {
        return false;
    }
    // A gone object leaves nothing worth reading: its mapping is dropped too.
    install(identity ? mapRing() : nullptr);
    return true;
}

void OrvoDeviceSharedMemoryReader::watchDevice() {
    deviceWatch_.clear();
    const hal::PropertyListenerBlock block([this](const std::vector<hal::PropertyAddress>&) { refreshMapping(); });
    for (const hal::PropertySelector selector : {hal::kAudioDevicePropertyNominalSampleRate, kSharedMemoryProperty}) {
        deviceWatch_.emplace_back(inputDeviceId_,
                                  hal::PropertyAddress{selector, hal::kAudioObjectPropertyScopeWildcard,
                                                       hal::kAudioObjectPropertyElementWildcard},
                                  fnd::DispatchQueue::main(), block);
    }
}

int32_t OrvoDeviceSharedMemoryReader::setSharedMemoryMode(bool on) {
    return hal::System::shared().setPropertyValue(inputDeviceId_, outputAddress(kSharedMemoryProperty),
                                                  fnd::Value(on ? "1" : "0"));
}

bool OrvoDeviceSharedMemoryReader::deviceRateDiffers() const {
    const double rate = readDeviceSampleRate();
    return rate > 0 && rate != sampleRate_;
}

double OrvoDeviceSharedMemoryReader::readDeviceSampleRate() const {
    double rate = 0;
    hal::System::shared().getProperty(inputDeviceId_, outputAddress(hal::kAudioDevicePropertyNominalSampleRate), rate);
    return rate;
}

uint32_t OrvoDeviceSharedMemoryReader::readDevicePeriod() const {
    uint32_t frames = 0;
    hal::System::shared().getProperty(inputDeviceId_, outputAddress(hal::kAudioDevicePropertyBufferFrameSize), frames);
    return frames;
}

std::optional<OrvoDeviceSharedMemoryReader::ReadDistance> OrvoDeviceSharedMemoryReader::readDistance() const noexcept {
    const int64_t frames = distance_.load(std::memory_order_relaxed);
    if (frames < 0) {
        return std::nullopt;
    }
    return ReadDistance{frames, targetDistance_.load(std::memory_order_relaxed)};
}

// real-time
void OrvoDeviceSharedMemoryReader::fillAudioBuffer(au::BufferList& buffers, int64_t /*sampleTime*/,
                                                   uint32_t frames) noexcept {
    RealTimeHandle<Mapping>::Scope mapping(renderMapping_);
    if (!mapping) {
        // Whatever the buffers held last would otherwise play again on every cycle.
        buffers.zero();
        return;
    }
    Mapping& m = *mapping.get();
    const hal::SharedRingReader& ring = m.ring;
    const uint64_t written = ring.writePosition();
    const uint64_t target = uint64_t(devicePeriod_.load(std::memory_order_relaxed)) + frames;
    // Placed again when this cycle's frames are not all written yet (the writer stalled, stopped or restarted) or when
    // the distance has grown past half the ring (the writer ran ahead: the frames are being overwritten). Placing
    // only ever moves forward: a writer that stopped must leave silence, not its last frames played over and over,
    // so the reader waits until the writer has gone a whole distance past what was played.
    if (!m.placed || m.readPosition + frames > written || written - m.readPosition > ring.frames() / 2) {
        const bool enough = written >= target && target <= ring.frames() / 2;
        m.placed = enough && written - target >= m.playedEnd;
        m.readPosition = m.placed ? written - target : m.playedEnd;
    }
    const uint32_t readable = m.placed ? std::min({frames, kMaximumFillFrames, ring.frames()}) : 0;
    const uint32_t from = uint32_t(m.readPosition % ring.frames());
    if (m.placed) {
        frameReadIndex_.store(int32_t(from), std::memory_order_relaxed);
        distance_.store(int64_t(written - m.readPosition), std::memory_order_relaxed);
        targetDistance_.store(int64_t(target), std::memory_order_relaxed);
        m.readPosition += frames;
        m.playedEnd = m.readPosition;
    }
    float* scratch = m.scratch.data();
    if (readable > 0 && !ring.copy(from, readable, scratch)) {
        buffers.zero();
        return;
    }
    const uint32_t channels = ring.channels();
    const uint32_t outputs = std::min(buffers.count(), channels);
    for (uint32_t c = 0; c < outputs; ++c) {
        au::AudioBuffer& b = buffers[c];
        if (b.data == nullptr) {
            continue;
        }
        float* out = b.floats();
        const uint32_t room = std::min(frames, b.floatCount());
        const uint32_t n = std::min(readable, room);
        for (uint32_t f = 0; f < n; ++f) {
            out[f] = scratch[size_t(f) * channels + c];
        }
        if (room > n) {
            std::memset(out + n, 0, (room - n) * sizeof(float));
        }
    }
}

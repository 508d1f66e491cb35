#include "engine/capture/OrvoDeviceSharedMemoryReader.h"

#include "platform/audio/hal/System.h"
#include "platform/foundation/Log.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>

namespace {

constexpr hal::PropertySelector kSharedMemoryProperty = au::fourcc("shms");
constexpr hal::PropertySelector kWriteIndexProperty = au::fourcc("smwi");
constexpr const char* kDefaultRingName = "/shm_posix1";
// Lets tests and side-by-side installs name another ring; the device reads the same variable.
constexpr const char* kRingNameEnvironmentKey = "ORVO3D_SHM_NAME";
constexpr const char* kLogComponent = "capture";

hal::PropertyAddress outputAddress(hal::PropertySelector selector) {
    return {selector, hal::kAudioObjectPropertyScopeOutput, hal::kAudioObjectPropertyElementMain};
}

} // namespace

OrvoDeviceSharedMemoryReader::OrvoDeviceSharedMemoryReader(hal::ObjectID deviceId) : inputDeviceId_(deviceId) {}

OrvoDeviceSharedMemoryReader::~OrvoDeviceSharedMemoryReader() {
    if (ring_) {
        ring_.reset();
        setSharedMemoryMode(false);
    }
}

std::string OrvoDeviceSharedMemoryReader::ringName() {
    const char* name = std::getenv(kRingNameEnvironmentKey);
    return name != nullptr && hal::SharedMemory::isValidName(name) ? std::string(name) : std::string(kDefaultRingName);
}

int32_t OrvoDeviceSharedMemoryReader::prepareWithOutputSampleRate(double sampleRate) {
    sampleRate_ = sampleRate;
    frameReadIndex_ = -1;
    return 0;
}

au::StreamDescription OrvoDeviceSharedMemoryReader::deviceStreamDescription() const {
    return au::StreamDescription::float32(sampleRate_, uint32_t(std::max(channelMode_, 0)));
}

void OrvoDeviceSharedMemoryReader::startAudio(std::weak_ptr<OrvoAudioInputObserver> observer) {
    audioObserver_ = std::move(observer);
    if (ring_) {
        return;
    }
    if (setSharedMemoryMode(true) != 0) {
        return;
    }
    auto ring = hal::SharedRingReader::open(ringName(), uint32_t(std::max(channelMode_, 0)));
    if (!ring) {
        fnd::Log::writef(fnd::LogLevel::Error, kLogComponent, "shmdebug shm_open failed %d", int(ring.error().code()));
        return;
    }
    scratch_.assign(size_t(kReadLag) * ring->channels(), 0.0f);
    ring_.emplace(std::move(ring.value()));
}

void OrvoDeviceSharedMemoryReader::stopAudio() {
    ring_.reset();
    setSharedMemoryMode(false);
}

void OrvoDeviceSharedMemoryReader::destroy() {
    stopAudio();
}

int32_t OrvoDeviceSharedMemoryReader::setSharedMemoryMode(bool on) {
    return hal::System::shared().setPropertyValue(inputDeviceId_, outputAddress(kSharedMemoryProperty),
                                                  fnd::Value(on ? "1" : "0"));
}

int32_t OrvoDeviceSharedMemoryReader::getDriverWriteIndex() const noexcept {
    std::string text;
    if (hal::System::shared().getPropertyString(inputDeviceId_, outputAddress(kWriteIndexProperty), text) != 0) {
        return -1;
    }
    int32_t index = -1;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), index);
    return error == std::errc() && end == text.data() + text.size() && index >= 0 ? index : -1;
}

// real-time
void OrvoDeviceSharedMemoryReader::fillAudioBuffer(au::BufferList& buffers, int64_t /*sampleTime*/,
                                                   uint32_t frames) noexcept {
    if (!ring_) {
        return;
    }
    const int32_t w = getDriverWriteIndex();
    const int64_t ringLength = ring_->frames();
    if (w < 0 || w > ringLength) {
        return;
    }
    int64_t r = w == 0 ? 0 : int64_t(w) - kReadLag;
    frameReadIndex_ = int32_t(r);
    if (r < 0) {
        r += ringLength;
        if (r < 0) {
            return; // a ring shorter than the lag has nothing safe to read
        }
    }
    // Only frames the lag covers are complete; the rest of a longer request is silence.
    const uint32_t readable = std::min<uint32_t>({frames, uint32_t(kReadLag), uint32_t(ringLength)});
    if (!ring_->copy(uint32_t(r), readable, scratch_.data())) {
        return;
    }
    const uint32_t channels = ring_->channels();
    const uint32_t outputs = std::min(buffers.count(), channels);
    for (uint32_t c = 0; c < outputs; ++c) {
        au::AudioBuffer& b = buffers[c];
        if (b.data == nullptr) {
            continue;
        }
        float* out = b.floats();
        const uint32_t room = b.floatCount();
        const uint32_t n = std::min(readable, room);
        for (uint32_t f = 0; f < n; ++f) {
            out[f] = scratch_[size_t(f) * channels + c];
        }
        if (room > n) {
            std::memset(out + n, 0, std::min(frames, room) > n ? (std::min(frames, room) - n) * sizeof(float) : 0);
        }
    }
}

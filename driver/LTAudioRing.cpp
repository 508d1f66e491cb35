#include "driver/LTAudioRing.h"

#include "platform/audio/hal/host/SharedRingReader.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace {

int64_t frameOf(double sampleTime) noexcept {
    return std::isfinite(sampleTime) ? static_cast<int64_t>(std::floor(sampleTime)) : 0;
}

// Mixing one sample into what the ring holds keeps two loud signals of the same sign inside the range:
// a + b - ab when both are above 0, a + b + ab when both are below, a + b otherwise. Written without branches so
// that the loop over a buffer stays a straight pass.
float mixSample(float a, float b) noexcept {
    const float sum = a + b;
    const float product = a * b;
    return product > 0 ? sum - std::copysign(product, a) : sum;
}

} // namespace

size_t LTAudioRing::SizeInBytes() const {
    return size_t{frames_} * channels_ * sizeof(float);
}

void LTAudioRing::Cleanup() {
    private_ = {};
    if (shared_.isMapped()) {
        shared_ = hal::SharedMemory();
        ReleaseName();
    }
    data_ = nullptr;
    frames_ = 0;
    sharedPosition_ = nullptr;
    haveCycle_ = false;
    cycleStart_ = 0;
    writtenEnd_ = 0;
    passStart_ = 0;
    position_.store(0, std::memory_order_release);
    writeIndex_.store(0, std::memory_order_release);
}

void LTAudioRing::ReleaseName() {
    if (!sharedName_.empty()) {
        hal::SharedMemory::unlink(sharedName_);
        sharedName_.clear();
    }
}

bool LTAudioRing::ConfigurePrivate(uint32_t frames, uint32_t channels) {
    Cleanup();
    if (frames == 0 || channels == 0) {
        return false;
    }
    // Without memory the device writes and reads nothing.
    try {
        private_.assign(size_t{frames} * channels, 0.0f);
    } catch (const std::bad_alloc&) {
        private_ = {};
        return false;
    }
    data_ = private_.data();
    frames_ = frames;
    channels_ = channels;
    return true;
}

LTAudioRing::SharedOutcome LTAudioRing::ConfigureShared(const std::string& name, uint32_t frames, uint32_t channels) {
    Cleanup();
    if (frames == 0 || channels == 0) {
        return SharedOutcome::Failed;
    }
    auto memory = hal::SharedRingReader::create(name, frames, channels);
    if (!memory) {
        // The name survived the unlink that precedes the exclusive create, or what was created is not private to us.
        const int64_t code = memory.error().code();
        return code == EEXIST || code == EPERM || code == EACCES ? SharedOutcome::NameTaken : SharedOutcome::Failed;
    }
    shared_ = std::move(memory.value());
    sharedName_ = name;
    sharedPosition_ = hal::SharedRingReader::writePositionOf(shared_);
    data_ = static_cast<float*>(shared_.data());
    frames_ = frames;
    channels_ = channels;
    return SharedOutcome::Made;
}

void LTAudioRing::Zero(size_t bytes) {
    if (data_ != nullptr) {
        std::memset(data_, 0, std::min(bytes, SizeInBytes()));
    }
}

void LTAudioRing::ResetTimeline() {
    // Whatever the last pass wrote is complete now; the next pass goes on from there.
    Publish();
    passStart_ += writtenEnd_;
    haveCycle_ = false;
    cycleStart_ = 0;
    writtenEnd_ = 0;
}

size_t LTAudioRing::Position(int64_t frame) const noexcept {
    const int64_t r = frames_;
    return static_cast<size_t>((((frame + passStart_) % r) + r) % r);
}

// real-time
void LTAudioRing::Publish() noexcept {
    if (frames_ == 0) {
        return;
    }
    const auto position = static_cast<uint64_t>(passStart_ + std::max<int64_t>(writtenEnd_, 0));
    if (sharedPosition_ != nullptr) {
        sharedPosition_->store(position, std::memory_order_release);
    }
    writeIndex_.store(position == 0 ? 0 : static_cast<uint32_t>((position - 1) % frames_ + 1),
                      std::memory_order_release);
    position_.store(position, std::memory_order_release);
}

// real-time
void LTAudioRing::ClearFrames(int64_t from, int64_t to) noexcept {
    from = std::max(from, to - static_cast<int64_t>(frames_));
    while (from < to) {
        const size_t position = Position(from);
        const auto run = static_cast<size_t>(std::min<int64_t>(to - from, frames_ - position));
        std::memset(data_ + position * channels_, 0, run * channels_ * sizeof(float));
        from += static_cast<int64_t>(run);
    }
}

// real-time
float LTAudioRing::Mix(double outputSampleTime, const float* samples, uint32_t frames) noexcept {
    if (data_ == nullptr || samples == nullptr || frames == 0) {
        return 0;
    }
    frames = std::min(frames, frames_);
    const int64_t start = frameOf(outputSampleTime);
    const int64_t end = start + frames;
    if (!haveCycle_ || start != cycleStart_) {
        // The last cycle is over even when the device never heard from one of its clients.
        Publish();
        // The first write of a cycle: its region, and whatever no cycle wrote since the last one, start silent.
        ClearFrames(std::min(writtenEnd_, start), end);
        haveCycle_ = true;
        cycleStart_ = start;
        writtenEnd_ = std::max(writtenEnd_, end);
    }
    float peak = 0;
    int64_t frame = start;
    const float* in = samples;
    while (frame < end) {
        const size_t position = Position(frame);
        const auto run = static_cast<size_t>(std::min<int64_t>(end - frame, frames_ - position));
        float* out = data_ + position * channels_;
        for (size_t i = 0; i < run * channels_; ++i) {
            const float value = mixSample(out[i], in[i]);
            out[i] = value;
            // A NaN never raises the peak.
            peak = value > peak ? value : peak;
        }
        in += run * channels_;
        frame += static_cast<int64_t>(run);
    }
    return peak;
}

// real-time
void LTAudioRing::Read(double inputSampleTime, float* out, uint32_t frames) const noexcept {
    if (out == nullptr) {
        return;
    }
    const size_t bytes = size_t{frames} * channels_ * sizeof(float);
    if (data_ == nullptr) {
        return;
    }
    std::memset(out, 0, bytes);
    const int64_t start = frameOf(inputSampleTime);
    // Only frames this pass has written hold audio; older positions hold what the ring had a turn ago.
    const int64_t from = std::max({start, writtenEnd_ - static_cast<int64_t>(frames_), int64_t{0}});
    const int64_t to = std::min(start + static_cast<int64_t>(frames), writtenEnd_);
    for (int64_t frame = from; frame < to;) {
        const size_t position = Position(frame);
        const auto run = static_cast<size_t>(std::min<int64_t>(to - frame, frames_ - position));
        std::memcpy(out + static_cast<size_t>(frame - start) * channels_, data_ + position * channels_,
                    run * channels_ * sizeof(float));
        frame += static_cast<int64_t>(run);
    }
}

/*
 * Collects the frames a device plays in a preallocated interleaved buffer and turns them into a
 * WAV file. One thread writes, and the frame count is its handover to the readers: samples are
 * stored first, then the count is raised with release order, and readers load it with acquire
 * order before touching samples.
 */
#include "platform/audio/hal/sim/Recording.h"

#include "platform/foundation/FileSystem.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace hal {

namespace {

void put32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    }
}

void put16(std::string& out, uint16_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
}

} // namespace

Recording::Recording(uint32_t channels, double sampleRate, size_t capacityFrames, std::string wavPath)
    : channels_(channels), sampleRate_(sampleRate), capacity_(capacityFrames), wavPath_(std::move(wavPath)),
      samples_(capacityFrames * channels, 0.0f) {}

std::vector<float> Recording::channel(uint32_t channel) const {
    // Read once, so the size of the result and the loop agree even while recording goes on.
    const size_t n = frames();
    std::vector<float> out(n);
    for (size_t i = 0; i < n; ++i) {
        out[i] = samples_[i * channels_ + channel];
    }
    return out;
}

// real-time
void Recording::begin(int64_t sampleTime) noexcept {
    if (!started_.load(std::memory_order_relaxed)) {
        start_.store(sampleTime, std::memory_order_relaxed);
        // Stored after the start time with release order, so whoever sees the flag set also sees
        // that time.
        started_.store(true, std::memory_order_release);
    }
}

// real-time
void Recording::write(size_t at, const float* const* buffers, const uint32_t* strides, uint32_t frames) noexcept {
    const size_t end = frames_.load(std::memory_order_relaxed);
    // Frames already heard keep what they had; the rest of the buffer follows them.
    const size_t skip = at < end ? std::min<size_t>(end - at, frames) : 0;
    // With 100 frames recorded, 20 frames offered at 90 skip 10 and go in from 100 on. If the
    // capacity is 105, 5 of the remaining 10 are stored and 5 count as dropped.
    const size_t first = at + skip;
    const size_t wanted = frames - skip;
    const size_t room = first < capacity_ ? capacity_ - first : 0;
    const size_t n = std::min(wanted, room);
    for (uint32_t c = 0; c < channels_; ++c) {
        const float* in = buffers[c] + skip * strides[c];
        float* out = samples_.data() + first * channels_ + c;
        for (size_t i = 0; i < n; ++i) {
            out[i * channels_] = in[i * strides[c]];
        }
    }
    if (n < wanted) {
        dropped_.fetch_add(wanted - n, std::memory_order_relaxed);
    }
    // A gap before `first` stays silent: the samples were zero from the start and nothing wrote past the end.
    if (n > 0) {
        // Skipped when nothing was stored, because `first + n` can then lie before the recorded
        // end (5 frames at 90 with 100 recorded give 95) and the count would shrink.
        frames_.store(first + n, std::memory_order_release);
    }
}

fnd::Status Recording::writeWav(const std::string& path) const {
    const size_t n = frames();
    const uint32_t dataBytes = static_cast<uint32_t>(n * channels_ * sizeof(float));
    std::string bytes;
    bytes.reserve(44 + dataBytes);
    bytes += "RIFF";
    // The RIFF size leaves out its own 8-byte chunk header: 44 header bytes less 8 make 36.
    put32(bytes, 36 + dataBytes);
    bytes += "WAVEfmt ";
    put32(bytes, 16);
    put16(bytes, 3); // IEEE float
    put16(bytes, static_cast<uint16_t>(channels_));
    put32(bytes, static_cast<uint32_t>(std::lround(sampleRate_)));
    // Bytes per second: 48000 Hz with 2 channels gives 48000 * 2 * 4 = 384000.
    put32(bytes, static_cast<uint32_t>(std::lround(sampleRate_)) * channels_ * 4);
    put16(bytes, static_cast<uint16_t>(channels_ * 4));
    put16(bytes, 32);
    bytes += "data";
    put32(bytes, dataBytes);
    const size_t offset = bytes.size();
    bytes.resize(offset + dataBytes);
    std::memcpy(bytes.data() + offset, samples_.data(), dataBytes);
    return fnd::FileSystem::writeAtomically(path, bytes);
}

fnd::Status Recording::finish() const {
    return wavPath_.empty() ? fnd::Status::success() : writeWav(wavPath_);
}

} // namespace hal

#include "engine/capture/CARingBuffer.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t kWritingMark = 0xFFFFFFFFu;

uint32_t nextPowerOfTwo(uint32_t n) {
    uint32_t p = 1;
    while (p < n) {
        p <<= 1;
    }
    return p;
}

} // namespace

void CARingBuffer::allocate(int32_t channelCount, uint32_t bytesPerFrame, uint32_t capacityFrames) {
    deallocate();
    channelCount_ = std::max(channelCount, 0);
    bytesPerFrame_ = bytesPerFrame;
    capacityFrames_ = nextPowerOfTwo(capacityFrames);
    frameMask_ = capacityFrames_ - 1;
    capacityBytes_ = bytesPerFrame_ * capacityFrames_;
    storage_.assign(size_t(capacityBytes_) * size_t(channelCount_), std::byte{0});
    channelData_.resize(size_t(channelCount_));
    for (int32_t c = 0; c < channelCount_; ++c) {
        channelData_[size_t(c)] = storage_.data() + size_t(c) * capacityBytes_;
    }
    for (TimeBounds& b : bounds_) {
        b.startTime.store(0, std::memory_order_relaxed);
        b.endTime.store(0, std::memory_order_relaxed);
        b.updateCounter.store(0, std::memory_order_relaxed);
    }
    boundsIndex_.store(0, std::memory_order_seq_cst);
}

void CARingBuffer::deallocate() {
    storage_.clear();
    storage_.shrink_to_fit();
    channelData_.clear();
    channelCount_ = 0;
    capacityFrames_ = 0;
    capacityBytes_ = 0;
}

// Only the writer publishes, so the index it reads is its own last publish. The entry is written under a mark that
// no index carries, so a reader that sees it mid-write rejects it. // real-time
void CARingBuffer::setTimeBounds(int64_t startTime, int64_t endTime) noexcept {
    const uint32_t k = boundsIndex_.load(std::memory_order_relaxed);
    const uint32_t next = k + 1;
    TimeBounds& entry = bounds_[next % kBoundsQueueSize];
    entry.updateCounter.store(kWritingMark, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    entry.startTime.store(startTime, std::memory_order_relaxed);
    entry.endTime.store(endTime, std::memory_order_relaxed);
    entry.updateCounter.store(next, std::memory_order_release);
    uint32_t expected = k;
    boundsIndex_.compare_exchange_strong(expected, next, std::memory_order_seq_cst);
}

// real-time
int32_t CARingBuffer::getTimeBounds(int64_t& startTime, int64_t& endTime) const noexcept {
    for (int attempt = 0; attempt < kBoundsReadAttempts; ++attempt) {
        const uint32_t k = boundsIndex_.load(std::memory_order_acquire);
        const TimeBounds& entry = bounds_[k % kBoundsQueueSize];
        const uint32_t before = entry.updateCounter.load(std::memory_order_acquire);
        const int64_t s = entry.startTime.load(std::memory_order_relaxed);
        const int64_t e = entry.endTime.load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        const uint32_t after = entry.updateCounter.load(std::memory_order_relaxed);
        if (before == k && after == k) {
            startTime = s;
            endTime = e;
            return kOK;
        }
    }
    return kBoundsUnreadable;
}

void CARingBuffer::currentBounds(int64_t& start, int64_t& end) const noexcept {
    const TimeBounds& entry = bounds_[boundsIndex_.load(std::memory_order_relaxed) % kBoundsQueueSize];
    start = entry.startTime.load(std::memory_order_relaxed);
    end = entry.endTime.load(std::memory_order_relaxed);
}

void CARingBuffer::zeroRange(uint32_t from, uint32_t to) noexcept {
    for (int32_t c = 0; c < channelCount_; ++c) {
        if (from < to) {
            std::memset(channel(c) + from, 0, to - from);
        } else {
            std::memset(channel(c) + from, 0, capacityBytes_ - from);
            std::memset(channel(c), 0, to);
        }
    }
}

void CARingBuffer::storePiece(const au::BufferList& list, uint32_t destOffset, uint32_t srcOffset,
                              uint32_t bytes) noexcept {
    if (list.count() == 0) {
        return;
    }
    if (interleavedSource) {
        const au::AudioBuffer& src = list[0];
        const uint32_t n = src.numberChannels;
        if (n == 0 || src.data == nullptr) {
            return;
        }
        const uint32_t perChannel = src.dataByteSize / n;
        const uint32_t available = perChannel > srcOffset ? perChannel - srcOffset : 0;
        const uint32_t samples = std::min(bytes, available) / sizeof(float);
        const uint32_t firstFrame = srcOffset / sizeof(float);
        const float* in = src.floats();
        const uint32_t channels = std::min<uint32_t>(n, uint32_t(channelCount_));
        for (uint32_t c = 0; c < channels; ++c) {
            auto* out = reinterpret_cast<float*>(channel(int32_t(c)) + destOffset);
            for (uint32_t i = 0; i < samples; ++i) {
                out[i] = in[size_t(firstFrame + i) * n + c];
            }
        }
        return;
    }
    const uint32_t channels = std::min<uint32_t>(list.count(), uint32_t(channelCount_));
    for (uint32_t c = 0; c < channels; ++c) {
        const au::AudioBuffer& src = list[c];
        if (src.data == nullptr || src.dataByteSize <= srcOffset) {
            continue;
        }
        const uint32_t n = std::min(bytes, src.dataByteSize - srcOffset);
        std::memcpy(channel(int32_t(c)) + destOffset, static_cast<const std::byte*>(src.data) + srcOffset, n);
    }
}

// real-time
int32_t CARingBuffer::store(const au::BufferList& list, uint32_t frameCount, int64_t startTime) noexcept {
    if (frameCount == 0) {
        return kOK;
    }
    if (frameCount > capacityFrames_) {
        return kTooMuch;
    }
    const int64_t endWrite = startTime + frameCount;
    int64_t start = 0;
    int64_t end = 0;
    currentBounds(start, end);
    if (startTime < end) {
        // Time went backwards: what is held no longer lines up with the new times.
        setTimeBounds(startTime, startTime);
    } else if (endWrite - start > int64_t(capacityFrames_)) {
        const int64_t newStart = endWrite - int64_t(capacityFrames_);
        setTimeBounds(newStart, std::max(newStart, end));
    }

    currentBounds(start, end);
    if (startTime > end) {
        zeroRange(offsetOf(end), offsetOf(startTime));
    }

    const uint32_t from = offsetOf(startTime);
    const uint32_t to = offsetOf(endWrite);
    if (from < to) {
        storePiece(list, from, 0, to - from);
    } else {
        const uint32_t first = capacityBytes_ - from;
        storePiece(list, from, 0, first);
        storePiece(list, 0, first, to);
    }
    setTimeBounds(start, endWrite);
    return kOK;
}

void CARingBuffer::fetchPiece(au::BufferList& list, uint32_t destOffset, uint32_t srcOffset,
                              uint32_t bytes) const noexcept {
    const uint32_t channels = std::min<uint32_t>(list.count(), uint32_t(channelCount_));
    for (uint32_t c = 0; c < channels; ++c) {
        au::AudioBuffer& dest = list[c];
        if (dest.data == nullptr || dest.dataByteSize <= destOffset) {
            continue;
        }
        const uint32_t n = std::min(bytes, dest.dataByteSize - destOffset);
        std::memcpy(static_cast<std::byte*>(dest.data) + destOffset, channel(int32_t(c)) + srcOffset, n);
    }
}

// real-time
int32_t CARingBuffer::fetch(au::BufferList& list, uint32_t frameCount, int64_t startTime) noexcept {
    if (frameCount == 0) {
        return kOK;
    }
    const int64_t r0 = std::max<int64_t>(startTime, 0);
    const int64_t r1 = r0 + frameCount;
    int64_t s = 0;
    int64_t e = 0;
    if (getTimeBounds(s, e) != kOK) {
        return kBoundsUnreadable;
    }
    if (r0 < s) {
        if (r1 < s) {
            return kOlderWhole;
        }
        return r1 > e ? kWiderBothSides : kOlderPartly;
    }
    if (r0 > e) {
        return kNewerWhole;
    }
    if (r1 > e) {
        return kNewerPartly;
    }

    const uint32_t from = offsetOf(r0);
    const uint32_t to = offsetOf(r1);
    if (from < to) {
        fetchPiece(list, 0, from, to - from);
    } else {
        const uint32_t first = capacityBytes_ - from;
        fetchPiece(list, 0, from, first);
        fetchPiece(list, first, 0, to);
    }

    // The writer may have lapped the frames while they were copied; the copy is then torn and must not be used.
    std::atomic_thread_fence(std::memory_order_acquire);
    if (getTimeBounds(s, e) != kOK) {
        return kBoundsUnreadable;
    }
    if (r0 < s) {
        return kOlderPartly;
    }
    const uint32_t fetched = frameCount * bytesPerFrame_;
    for (au::AudioBuffer& b : list) {
        b.dataByteSize = fetched;
    }
    return kOK;
}

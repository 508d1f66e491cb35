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

// Ring memory is shared by the two threads, so it is only ever touched through atomic words (or bytes). The writer's
// stores release and the reader's loads acquire: a reader that sees any word the writer put there after discarding
// the old frames also sees that discard when it reads the bounds again. On common hardware these are plain moves.
void ringStore(std::byte* ring, const std::byte* src, uint32_t bytes, bool words) noexcept {
    if (words) {
        auto* out = reinterpret_cast<uint32_t*>(ring);
        for (uint32_t i = 0; i < bytes / 4; ++i) {
            uint32_t w;
            std::memcpy(&w, src + size_t(i) * 4, 4);
            std::atomic_ref<uint32_t>(out[i]).store(w, std::memory_order_release);
        }
        return;
    }
    for (uint32_t i = 0; i < bytes; ++i) {
        std::atomic_ref<std::byte>(ring[i]).store(src[i], std::memory_order_release);
    }
}

void ringLoad(std::byte* dest, std::byte* ring, uint32_t bytes, bool words) noexcept {
    if (words) {
        auto* in = reinterpret_cast<uint32_t*>(ring);
        for (uint32_t i = 0; i < bytes / 4; ++i) {
            const uint32_t w = std::atomic_ref<uint32_t>(in[i]).load(std::memory_order_acquire);
            std::memcpy(dest + size_t(i) * 4, &w, 4);
        }
        return;
    }
    for (uint32_t i = 0; i < bytes; ++i) {
        dest[i] = std::atomic_ref<std::byte>(ring[i]).load(std::memory_order_acquire);
    }
}

void ringZero(std::byte* ring, uint32_t bytes, bool words) noexcept {
    if (words) {
        auto* out = reinterpret_cast<uint32_t*>(ring);
        for (uint32_t i = 0; i < bytes / 4; ++i) {
            std::atomic_ref<uint32_t>(out[i]).store(0, std::memory_order_release);
        }
        return;
    }
    for (uint32_t i = 0; i < bytes; ++i) {
        std::atomic_ref<std::byte>(ring[i]).store(std::byte{0}, std::memory_order_release);
    }
}

} // namespace

void CARingBuffer::allocate(int32_t channelCount, uint32_t bytesPerFrame, uint32_t capacityFrames) {
    deallocate();
    channelCount_ = std::max(channelCount, 0);
    bytesPerFrame_ = bytesPerFrame;
    capacityFrames_ = nextPowerOfTwo(capacityFrames);
    frameMask_ = capacityFrames_ - 1;
    capacityBytes_ = bytesPerFrame_ * capacityFrames_;
    wordCopies_ = bytesPerFrame_ % 4 == 0;
    const size_t wordsPerChannel = (size_t(capacityBytes_) + 3) / 4;
    storage_.assign(wordsPerChannel * size_t(channelCount_), 0u);
    channelData_.resize(size_t(channelCount_));
    for (int32_t c = 0; c < channelCount_; ++c) {
        channelData_[size_t(c)] = reinterpret_cast<std::byte*>(storage_.data() + size_t(c) * wordsPerChannel);
    }
    for (TimeBounds& b : bounds_) {
        b.startTime.store(0);
        b.endTime.store(0);
        b.generation.store(0);
        b.updateCounter.store(0);
    }
    boundsIndex_.store(0);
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
// no index carries, so a reader that sees it mid-write rejects it. The bounds are few and touched once or twice per
// buffer, so they use the strongest ordering rather than fences. // real-time
void CARingBuffer::publish(int64_t startTime, int64_t endTime, uint32_t generation) noexcept {
    const uint32_t k = boundsIndex_.load(std::memory_order_relaxed);
    const uint32_t next = k + 1;
    TimeBounds& entry = bounds_[next % kBoundsQueueSize];
    entry.updateCounter.store(kWritingMark);
    entry.startTime.store(startTime);
    entry.endTime.store(endTime);
    entry.generation.store(generation);
    entry.updateCounter.store(next);
    uint32_t expected = k;
    boundsIndex_.compare_exchange_strong(expected, next);
}

// real-time
void CARingBuffer::setTimeBounds(int64_t startTime, int64_t endTime) noexcept {
    const TimeBounds& entry = bounds_[boundsIndex_.load(std::memory_order_relaxed) % kBoundsQueueSize];
    publish(startTime, endTime, entry.generation.load(std::memory_order_relaxed) + 1);
}

// real-time
int32_t CARingBuffer::readBounds(int64_t& startTime, int64_t& endTime, uint32_t& generation) const noexcept {
    for (int attempt = 0; attempt < kBoundsReadAttempts; ++attempt) {
        const uint32_t k = boundsIndex_.load();
        const TimeBounds& entry = bounds_[k % kBoundsQueueSize];
        const uint32_t before = entry.updateCounter.load();
        const int64_t s = entry.startTime.load();
        const int64_t e = entry.endTime.load();
        const uint32_t g = entry.generation.load();
        const uint32_t after = entry.updateCounter.load();
        if (before == k && after == k) {
            startTime = s;
            endTime = e;
            generation = g;
            return kOK;
        }
    }
    return kBoundsUnreadable;
}

// real-time
int32_t CARingBuffer::getTimeBounds(int64_t& startTime, int64_t& endTime) const noexcept {
    uint32_t generation = 0;
    return readBounds(startTime, endTime, generation);
}

void CARingBuffer::currentBounds(int64_t& start, int64_t& end) const noexcept {
    const TimeBounds& entry = bounds_[boundsIndex_.load(std::memory_order_relaxed) % kBoundsQueueSize];
    start = entry.startTime.load(std::memory_order_relaxed);
    end = entry.endTime.load(std::memory_order_relaxed);
}

void CARingBuffer::zeroRange(uint32_t from, uint32_t to) noexcept {
    for (int32_t c = 0; c < channelCount_; ++c) {
        if (from < to) {
            ringZero(channel(c) + from, to - from, wordCopies_);
        } else {
            ringZero(channel(c) + from, capacityBytes_ - from, wordCopies_);
            ringZero(channel(c), to, wordCopies_);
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
        const auto* in = static_cast<const std::byte*>(src.data);
        const uint32_t channels = std::min<uint32_t>(n, uint32_t(channelCount_));
        for (uint32_t c = 0; c < channels; ++c) {
            std::byte* out = channel(int32_t(c)) + destOffset;
            for (uint32_t i = 0; i < samples; ++i) {
                ringStore(out + size_t(i) * sizeof(float), in + (size_t(firstFrame + i) * n + c) * sizeof(float),
                          sizeof(float), wordCopies_);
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
        ringStore(channel(int32_t(c)) + destOffset, static_cast<const std::byte*>(src.data) + srcOffset, n,
                  wordCopies_);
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
    const TimeBounds& current = bounds_[boundsIndex_.load(std::memory_order_relaxed) % kBoundsQueueSize];
    uint32_t generation = current.generation.load(std::memory_order_relaxed);
    int64_t start = 0;
    int64_t end = 0;
    currentBounds(start, end);
    // Frames are discarded from the held range before their slots are written again, so a reader copying them at
    // that moment finds the range changed when it looks again.
    if (startTime < end) {
        // Time went backwards: what is held no longer lines up with the new times, and the same times will carry
        // other frames.
        ++generation;
        publish(startTime, startTime, generation);
    } else if (endWrite - start > int64_t(capacityFrames_)) {
        const int64_t newStart = endWrite - int64_t(capacityFrames_);
        publish(newStart, std::max(newStart, end), generation);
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
    publish(start, endWrite, generation);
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
        ringLoad(static_cast<std::byte*>(dest.data) + destOffset, channel(int32_t(c)) + srcOffset, n, wordCopies_);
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
    uint32_t generation = 0;
    if (readBounds(s, e, generation) != kOK) {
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

    // The writer may have discarded the frames while they were copied (lapped them, or gone back in time and begun
    // rewriting the same times); the copy is then torn and must not be used. The destination already holds it, but
    // the caller treats any code but kOK as "nothing usable".
    uint32_t generationAfter = 0;
    if (readBounds(s, e, generationAfter) != kOK) {
        return kBoundsUnreadable;
    }
    if (generationAfter != generation || r0 < s || r1 > e) {
        return kOlderPartly;
    }
    const uint32_t fetched = frameCount * bytesPerFrame_;
    for (au::AudioBuffer& b : list) {
        b.dataByteSize = fetched;
    }
    return kOK;
}

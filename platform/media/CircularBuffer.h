#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace media {

// A byte ring for one producer and one consumer (a network thread and a render thread) without locks: the fill
// count is atomic, and the ring is mapped twice, back to back, so that the free space at the head and the bytes at
// the tail are always one contiguous block however they wrap. Lengths are rounded up to whole pages.
class CircularBuffer {
public:
    CircularBuffer() = default;
    ~CircularBuffer();
    CircularBuffer(const CircularBuffer&) = delete;
    CircularBuffer& operator=(const CircularBuffer&) = delete;

    // Maps a ring of at least `length` bytes; false when the system refuses (or length is 0 or over 1 GiB).
    bool init(size_t length);
    // Unmaps the ring; init may be called again.
    void cleanup();
    // Forgets every byte (the consumer's side: it drops what is filled).
    void clear() noexcept;

    // Where the producer writes next and how many bytes it may write there. // real-time
    void* head(uint32_t* availableBytes) noexcept;
    // Makes `amount` written bytes visible to the consumer (at most the bytes head() offered). // real-time
    void produce(uint32_t amount) noexcept;
    // Copies bytes in at the head; false (and nothing written) when they do not fit. // real-time
    bool produceBytes(const void* source, uint32_t length) noexcept;
    // Where the consumer reads next and how many bytes are there. // real-time
    void* tail(uint32_t* availableBytes) noexcept;
    // Releases `amount` read bytes to the producer. // real-time
    void consume(uint32_t amount) noexcept;

    size_t length() const { return length_; }
    uint32_t fillCount() const noexcept { return fill_.load(std::memory_order_acquire); }

private:
    uint8_t* buffer_ = nullptr;
    size_t length_ = 0;
    size_t head_ = 0; // producer's
    size_t tail_ = 0; // consumer's
    std::atomic<uint32_t> fill_{0};
};

} // namespace media

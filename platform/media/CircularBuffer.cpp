/*
 * Keeps a byte ring in shared memory that is mapped twice in a row, so a block crossing the end
 * needs no splitting. The producer calls head(), writes, then calls produce(); the consumer calls
 * tail(), reads, then calls consume(). Each side moves its own index, and fill_ is the one value
 * both change, handing bytes over in one direction and free space in the other. init() and
 * cleanup() reset everything without such a handover, so neither thread may be using the ring
 * while they run.
 */
#include "platform/media/CircularBuffer.h"

#include "platform/foundation/Precondition.h"

#include <algorithm>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

namespace media {

CircularBuffer::~CircularBuffer() {
    cleanup();
}

bool CircularBuffer::init(size_t length) {
    cleanup();
    const auto page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    // The 1 GiB limit also keeps every byte count within uint32_t.
    if (length == 0 || length > (size_t(1) << 30)) {
        return false;
    }
    // With 4096-byte pages, 1000 becomes 4096 and 4097 becomes 8192; mappings can only be placed
    // on page boundaries.
    const size_t size = (length + page - 1) / page * page;
    const int fd = ::memfd_create("orvo-ring", MFD_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    bool ok = ::ftruncate(fd, static_cast<off_t>(size)) == 0;
    // Reserves one range for both copies first, so that MAP_FIXED below replaces only addresses
    // this ring owns.
    void* region = ok ? ::mmap(nullptr, 2 * size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0) : MAP_FAILED;
    ok = region != MAP_FAILED;
    auto* base = static_cast<uint8_t*>(region);
    // The same pages twice, back to back: a block that runs past the end continues at the start.
    ok = ok && ::mmap(base, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED, fd, 0) != MAP_FAILED &&
         ::mmap(base + size, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED, fd, 0) != MAP_FAILED;
    ::close(fd);
    // The descriptor is no longer needed, as the mappings themselves keep the memory alive.
    if (!ok) {
        if (region != MAP_FAILED) {
            ::munmap(region, 2 * size);
        }
        return false;
    }
    buffer_ = base;
    length_ = size;
    head_ = tail_ = 0;
    fill_.store(0, std::memory_order_release);
    return true;
}

void CircularBuffer::cleanup() {
    if (buffer_) {
        ::munmap(buffer_, 2 * length_);
        buffer_ = nullptr;
    }
    length_ = 0;
    head_ = tail_ = 0;
    fill_.store(0, std::memory_order_release);
}

// Bytes produced after the call to tail() stay in the ring.
void CircularBuffer::clear() noexcept {
    uint32_t filled = 0;
    if (tail(&filled)) {
        consume(filled);
    }
}

// real-time
void* CircularBuffer::head(uint32_t* availableBytes) noexcept {
    const uint32_t free = buffer_ ? static_cast<uint32_t>(length_ - fill_.load(std::memory_order_acquire)) : 0;
    if (availableBytes) {
        *availableBytes = free;
    }
    return free ? buffer_ + head_ : nullptr;
}

// real-time
void CircularBuffer::produce(uint32_t amount) noexcept {
    // The consumer only ever frees bytes, so what head() offered is still free here.
    const auto free = static_cast<uint32_t>(length_ - fill_.load(std::memory_order_acquire));
    ORVO_PRECONDITION(amount <= free, "at most the bytes head() offered");
    amount = std::min(amount, free);
    // In a ring of 4096, a head at 3996 moved by 300 lands on 200. The fallback of 1 avoids
    // dividing by zero when nothing is mapped.
    head_ = (head_ + amount) % (length_ ? length_ : 1);
    // Comes last, since this is what lets the consumer see the bytes.
    fill_.fetch_add(amount, std::memory_order_acq_rel);
}

// real-time
bool CircularBuffer::produceBytes(const void* source, uint32_t length) noexcept {
    uint32_t space = 0;
    void* at = head(&space);
    if (!at || space < length) {
        return false;
    }
    std::memcpy(at, source, length);
    produce(length);
    return true;
}

// real-time
void* CircularBuffer::tail(uint32_t* availableBytes) noexcept {
    const uint32_t filled = buffer_ ? fill_.load(std::memory_order_acquire) : 0;
    if (availableBytes) {
        *availableBytes = filled;
    }
    return filled ? buffer_ + tail_ : nullptr;
}

// real-time
void CircularBuffer::consume(uint32_t amount) noexcept {
    const uint32_t filled = fill_.load(std::memory_order_acquire);
    ORVO_PRECONDITION(amount <= filled, "at most the bytes tail() offered");
    amount = std::min(amount, filled);
    tail_ = (tail_ + amount) % (length_ ? length_ : 1);
    fill_.fetch_sub(amount, std::memory_order_acq_rel);
}

} // namespace media

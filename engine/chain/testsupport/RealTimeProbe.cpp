#include "engine/chain/testsupport/RealTimeProbe.h"

#include "platform/audio/units/Properties.h"

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

thread_local bool inWindow = false;
std::atomic<size_t> allocationCount{0};
std::atomic<size_t> lockCount{0};
std::atomic<size_t> windowCount{0};

void* allocate(std::size_t size) {
    if (inWindow) {
        allocationCount.fetch_add(1, std::memory_order_relaxed);
    }
    return std::malloc(size ? size : 1);
}

void* allocateAligned(std::size_t size, std::align_val_t alignment) {
    if (inWindow) {
        allocationCount.fetch_add(1, std::memory_order_relaxed);
    }
    const std::size_t a = static_cast<std::size_t>(alignment);
    return std::aligned_alloc(a, (size + a - 1) / a * a);
}

using LockFunction = int (*)(pthread_mutex_t*);
std::atomic<LockFunction> realLock{nullptr};

} // namespace

namespace enginetest {

void RealTimeProbe::begin() noexcept {
    inWindow = true;
}

void RealTimeProbe::end() noexcept {
    if (inWindow) {
        windowCount.fetch_add(1, std::memory_order_relaxed);
    }
    inWindow = false;
}

void RealTimeProbe::reset() noexcept {
    allocationCount = 0;
    lockCount = 0;
    windowCount = 0;
}

size_t RealTimeProbe::allocations() noexcept {
    return allocationCount.load();
}

size_t RealTimeProbe::locks() noexcept {
    return lockCount.load();
}

size_t RealTimeProbe::windows() noexcept {
    return windowCount.load();
}

au::OSStatus RealTimeProbe::renderWindow(void*, uint32_t* flags, const au::TimeStamp*, uint32_t bus, uint32_t,
                                         au::BufferList*) {
    if (bus != 0) {
        return au::kNoErr;
    }
    if (*flags & au::kRenderActionPreRender) {
        begin();
    } else if (*flags & au::kRenderActionPostRender) {
        end();
    }
    return au::kNoErr;
}

} // namespace enginetest

extern "C" int pthread_mutex_lock(pthread_mutex_t* mutex) {
    LockFunction lock = realLock.load(std::memory_order_acquire);
    if (!lock) {
        lock = reinterpret_cast<LockFunction>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));
        realLock.store(lock, std::memory_order_release);
    }
    if (inWindow) {
        lockCount.fetch_add(1, std::memory_order_relaxed);
    }
    return lock(mutex);
}

void* operator new(std::size_t size) {
    if (void* p = allocate(size)) {
        return p;
    }
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return allocate(size);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
    if (void* p = allocateAligned(size, alignment)) {
        return p;
    }
    throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return operator new(size, alignment);
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return allocateAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return allocateAligned(size, alignment);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}

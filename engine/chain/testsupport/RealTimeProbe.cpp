/*
 * Brackets a stretch of code, or one render, with the units layer's per-thread counting hooks and
 * hands back their totals. Opening a window arms the calling thread and closing it disarms that
 * thread, so both calls must come from the same thread. The totals and the window count are shared
 * by all threads, so a measurement starts with a reset.
 */
#include "engine/chain/testsupport/RealTimeProbe.h"

#include "platform/audio/units/Properties.h"
#include "platform/audio/units/testsupport/AllocationCounter.h"

#include <atomic>

namespace {

using au::test::AllocationCounter;

// The counts are the units layer's counting hooks (one replacement allocator per program); the probe only adds
// where a window starts and what it reads as zero.
thread_local bool inWindow = false;
std::atomic<size_t> windowCount{0};

} // namespace

namespace enginetest {

void RealTimeProbe::begin() noexcept {
    // Windows do not nest: a second begin changes nothing, and the first end closes the window.
    if (!inWindow) {
        inWindow = true;
        AllocationCounter::armThread();
    }
}

void RealTimeProbe::end() noexcept {
    // An end without an open window neither disarms nor counts.
    if (inWindow) {
        AllocationCounter::disarmThread();
        windowCount.fetch_add(1, std::memory_order_relaxed);
    }
    inWindow = false;
}

void RealTimeProbe::reset() noexcept {
    AllocationCounter::resetTotals();
    windowCount = 0;
}

size_t RealTimeProbe::allocations() noexcept {
    return AllocationCounter::totals().allocations;
}

size_t RealTimeProbe::locks() noexcept {
    return AllocationCounter::totals().locks;
}

size_t RealTimeProbe::systemCalls() noexcept {
    return AllocationCounter::totals().systemCalls;
}

size_t RealTimeProbe::releases() noexcept {
    return AllocationCounter::totals().releases;
}

size_t RealTimeProbe::windows() noexcept {
    return windowCount.load();
}

au::OSStatus RealTimeProbe::renderWindow(void*, uint32_t* flags, const au::TimeStamp*, uint32_t bus, uint32_t,
                                         au::BufferList*) {
    // Other buses are ignored, so their notifications cannot open or close a window.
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

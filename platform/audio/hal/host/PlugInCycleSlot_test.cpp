#include "platform/audio/hal/host/PlugInCycleSlot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace hal {
namespace {

// A cycle's stamps and input, all telling the cycle they belong to.
PlugInIOCycleInfo infoOf(uint64_t cycle) {
    PlugInIOCycleInfo info;
    info.cycleCounter = cycle;
    info.inputTime.sampleTime = static_cast<double>(cycle) * 512;
    info.outputTime.sampleTime = static_cast<double>(cycle + 2) * 512;
    return info;
}

TEST(PlugInCycleSlot, AReaderGetsTheCycleItAsksForOrNothing) {
    PlugInCycleSlot slot;
    slot.size(4);
    PlugInIOCycleInfo info;
    std::vector<float> input(4, -1.0f);
    EXPECT_FALSE(slot.read(1, info, input.data())) << "nothing published yet";

    const std::vector<float> five(4, 5.0f);
    slot.publish(5, infoOf(5), five.data());
    EXPECT_EQ(slot.cycle(), 5u);
    EXPECT_FALSE(slot.read(1, info, input.data())) << "another cycle";
    ASSERT_TRUE(slot.read(5, info, input.data()));
    EXPECT_EQ(info.cycleCounter, 5u);
    EXPECT_EQ(info.outputTime.sampleTime, 7.0 * 512);
    EXPECT_EQ(input, five);

    // No input given: silence.
    slot.publish(9, infoOf(9), nullptr);
    ASSERT_TRUE(slot.read(9, info, input.data()));
    EXPECT_EQ(input, std::vector<float>(4, 0.0f));
}

// The device rewrites the slot while clients late for their cycle copy it: a copy that overlapped a rewrite is
// refused, so a client never runs on stamps of one cycle and input of another.
TEST(PlugInCycleSlot, ACopyOverlappingARewriteIsRefused) {
    constexpr size_t kSamples = 4096;
    PlugInCycleSlot slot;
    slot.size(kSamples);
    std::atomic<bool> done{false};
    std::atomic<uint64_t> newest{0};
    std::thread device([&] {
        std::vector<float> input(kSamples);
        for (uint64_t cycle = 1; !done.load(std::memory_order_relaxed); ++cycle) {
            std::fill(input.begin(), input.end(), static_cast<float>(cycle % 100'000));
            slot.publish(cycle, infoOf(cycle), input.data());
            newest.store(cycle, std::memory_order_release);
        }
    });

    uint64_t taken = 0;
    uint64_t refused = 0;
    uint64_t torn = 0;
    PlugInIOCycleInfo info;
    std::vector<float> input(kSamples);
    // Until copies were both taken and refused, and at least a few thousand tried.
    for (int attempt = 0; attempt < 5000 || taken == 0 || refused == 0; ++attempt) {
        const uint64_t cycle = newest.load(std::memory_order_acquire);
        if (!slot.read(cycle, info, input.data())) {
            ++refused;
            continue;
        }
        ++taken;
        const auto expected = static_cast<float>(cycle % 100'000);
        const bool whole = info.cycleCounter == cycle && info.outputTime.sampleTime == double(cycle + 2) * 512 &&
                           input.front() == expected && input[kSamples / 2] == expected && input.back() == expected;
        torn += whole ? 0 : 1;
    }
    done.store(true);
    device.join();
    EXPECT_EQ(torn, 0u) << "of " << taken << " copies taken (" << refused << " refused)";
}

} // namespace
} // namespace hal

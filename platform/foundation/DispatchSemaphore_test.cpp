/*
 * Checks the semaphore's count, its timeouts and a wake-up from another thread.
 */
#include "platform/foundation/DispatchSemaphore.h"

#include <gtest/gtest.h>

#include <thread>

namespace fnd {
namespace {

TEST(DispatchSemaphoreTest, CountsAndTimesOut) {
    DispatchSemaphore semaphore(2);
    EXPECT_TRUE(semaphore.wait(0));
    EXPECT_TRUE(semaphore.wait(0));
    // Both units are gone, so a zero timeout fails at once, and a failed wait takes nothing: one
    // signal is enough for the last wait.
    EXPECT_FALSE(semaphore.wait(0));
    EXPECT_FALSE(semaphore.wait(0.01));
    semaphore.signal();
    EXPECT_TRUE(semaphore.wait(0));
}

TEST(DispatchSemaphoreTest, SignalFromAnotherThreadReleasesAWaiter) {
    DispatchSemaphore semaphore(0);
    std::thread signaller([&] { semaphore.signal(); });
    EXPECT_TRUE(semaphore.wait()); // no limit
    signaller.join();
}

} // namespace
} // namespace fnd

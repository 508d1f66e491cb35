#include "frameworks/updater/FMAsynchronousRequestWait.h"

#include "platform/foundation/DispatchQueue.h"

#include <gtest/gtest.h>

namespace {

TEST(FMAsynchronousRequestWaitTest, RunsTheLoopUntilTheReplyArrives) {
    FMAsynchronousRequestWait wait;
    EXPECT_FALSE(wait.didRecieveReply());
    // The reply comes through the main queue, which only a running loop services.
    fnd::DispatchQueue::global()->async(
        [&wait] { fnd::DispatchQueue::main()->async([&wait] { wait.replyRecieved(); }); });
    wait.waitUntilAsynchronousReply();
    EXPECT_TRUE(wait.didRecieveReply());
    // Already answered: returns at once.
    wait.waitUntilAsynchronousReply();
}

} // namespace

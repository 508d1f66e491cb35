#include "engine/players/AsynchronousReplySignal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// Replies before and during the waits are all counted: two replies release two waits, one per reply.
TEST(AsynchronousReplySignal, EachReplyReleasesOneWait) {
    AsynchronousReplySignal signal;
    signal.replyReceived(); // before anyone waits
    signal.waitUntilAsynchronousReply();

    std::atomic<int> released{0};
    std::thread first([&] {
        signal.waitUntilAsynchronousReply();
        ++released;
    });
    std::thread second([&] {
        signal.waitUntilAsynchronousReply();
        ++released;
    });
    signal.replyReceived();
    signal.replyReceived();
    first.join();
    second.join();
    EXPECT_EQ(released.load(), 2);
}

} // namespace

/*
 * Tests the shared monitor through a fake back end, and the netlink back end against the running
 * kernel. The first test counts notices while the main queue is pumped; the second compares the
 * answer with /proc/net/route and then starts and stops the watcher.
 */
#include "platform/net/Reachability.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/net/NetlinkReachabilityBackend.h"
#include "platform/net/testsupport/FakeReachability.h"
#include "platform/net/testsupport/MainQueuePump.h"

#include <atomic>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>

namespace net {
namespace {

TEST(ReachabilityTest, TheFakeSwitchesAtOnceAndTheNoticeArrivesOnTheMainThread) {
    test::FakeReachability fake({true, false});
    EXPECT_TRUE(Reachability::shared().isInternetReachable());
    std::atomic<int> notices{0};
    std::atomic<bool> allOnMain{true};
    auto observation = fnd::NotificationCenter::defaultCenter().addObserver(
        Reachability::kReachabilityChangedNotification, &Reachability::shared(), nullptr,
        [&](const fnd::NotificationCenter::Notification&) {
            // Updated before the count, so a test that sees the expected count also sees this
            // delivery's thread check.
            allOnMain = allOnMain && fnd::DispatchQueue::isMainThread();
            ++notices;
        });

    // Switched from another thread and joined, so the new answer must be there as soon as set()
    // has returned, before the queue is pumped.
    std::thread([&] { fake.set({false, false}); }).join();
    EXPECT_FALSE(Reachability::shared().isInternetReachable());
    ASSERT_TRUE(test::MainQueuePump::runUntil([&] { return notices == 1; }));

    fake.set({false, false}); // no change, no notice
    fake.set({true, true});   // a route that needs a connection first is not the Internet
    EXPECT_FALSE(Reachability::shared().isInternetReachable());
    EXPECT_TRUE(Reachability::shared().flags().reachable);
    fake.set({true, false});
    EXPECT_TRUE(Reachability::shared().isInternetReachable());
    // Three in total: one for losing the network, none for the repeated value, one for the route
    // that needs a connection and one for the full return.
    ASSERT_TRUE(test::MainQueuePump::runUntil([&] { return notices == 3; }));
    EXPECT_TRUE(allOnMain);
}

TEST(ReachabilityTest, TheKernelBackEndAnswersAndStopsCleanly) {
    // The kernel's own text view of the IPv4 table: a default route there must make the answer "reachable".
    bool ipv4Default = false;
    std::ifstream routes("/proc/net/route");
    std::string interface, destination, gateway, flags, refCnt, use, metric, mask;
    std::string header;
    std::getline(routes, header);
    while (routes >> interface >> destination >> gateway >> flags >> refCnt >> use >> metric >> mask) {
        // Reads away the columns after the mask, so the next pass starts on a new row.
        std::getline(routes, header);
        if (destination == "00000000" && mask == "00000000")
            ipv4Default = true;
    }
    NetlinkReachabilityBackend backend;
    // Checked in one direction only: without an IPv4 default route, an IPv6 one can still make the
    // answer true.
    if (ipv4Default) {
        EXPECT_TRUE(backend.current().reachable);
    }
    std::atomic<int> changes{0};
    backend.start([&] { ++changes; });
    // Comes right after start(), so the thread may not be polling yet and must still end. The
    // count is not checked, since the kernel may report something in between. The second stop()
    // finds no thread.
    backend.stop();
    backend.stop();
}

} // namespace
} // namespace net

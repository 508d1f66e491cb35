/*
 * Exercises NetService from publishing through resolving to opening streams, mostly against a fake
 * back end and a hand-driven clock. Delegates are recorders that turn each report into a line of
 * text, so a test acts, calls settle(), and compares lines. Time-outs and delays pass only when a
 * test advances the clock. Several tests run a NetServiceBrowser beside a publisher to check both
 * ends, and the last one connects to a real listening socket through the port a resolve returned.
 */
#include "platform/net/NetService.h"

#include "platform/foundation/ManualClock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/testsupport/Eventually.h"
#include "platform/net/ListeningSocket.h"
#include "platform/net/NetServiceBrowser.h"
#include "platform/net/StreamPair.h"
#include "platform/net/testsupport/DiscoveryRecorder.h"
#include "platform/net/testsupport/FakeDiscoveryBackend.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace net {
namespace {

using Lines = std::vector<std::string>;

// Every report here goes through the main run loop; a few passes deliver all that is due without letting time pass.
void settle() {
    for (int pass = 0; pass < 16; ++pass) {
        fnd::RunLoop::main().runOnce();
    }
}

// Installs the fake as the shared back end around each test. Services and browsers are locals of
// the test bodies, so they are gone before TearDown() restores the earlier back end.
class NetServiceTest : public ::testing::Test {
protected:
    void SetUp() override { previous_ = DiscoveryBackend::setShared(fake_); }
    void TearDown() override { DiscoveryBackend::setShared(previous_); }

    // Publishes and settles, so the outcome is already in the recorder on return. The caller must
    // hold on to the result, because destroying the service ends its publication, and the recorder
    // has to outlive it.
    std::unique_ptr<NetService> published(const std::string& name, int port, test::DiscoveryRecorder& recorder) {
        auto service = std::make_unique<NetService>("local", "_orvo3._tcp", name, port);
        service->setDelegate(&recorder);
        service->publish();
        settle();
        return service;
    }

    fnd::ScopedManualClock clock_;
    std::shared_ptr<test::FakeDiscoveryBackend> fake_ = std::make_shared<test::FakeDiscoveryBackend>();
    std::shared_ptr<DiscoveryBackend> previous_;
    test::DiscoveryRecorder publisher_;
    test::DiscoveryRecorder finder_;
};

// Follows one service through both sides: published, found by a browser, resolved, stopped, and
// seen to go.
TEST_F(NetServiceTest, APublishedServiceIsFoundResolvedToLoopbackAndRemovedWhenStopped) {
    auto service = published("1.5-sup-Studio-studio.orvo", 4242, publisher_);
    EXPECT_EQ(publisher_.take(), (Lines{"published 1.5-sup-Studio-studio.orvo"}));

    NetServiceBrowser browser;
    browser.setDelegate(&finder_);
    browser.searchForServices("_orvo3._tcp", "local");
    settle();
    ASSERT_EQ(finder_.take(), (Lines{"searching", "found 1.5-sup-Studio-studio.orvo"}));

    const std::shared_ptr<NetService> found = finder_.found().at(0);
    EXPECT_EQ(found->type(), "_orvo3._tcp");
    EXPECT_EQ(found->domain(), "local");
    // A browser builds its services from domain, type and name alone; the port is unknown until a
    // resolve succeeds.
    EXPECT_EQ(found->port(), -1);
    // The same recorder now serves as delegate of both the browser and the found service, so their
    // lines arrive in one list.
    found->setDelegate(&finder_);
    found->resolve(5.0);
    settle();
    EXPECT_EQ(finder_.take(), (Lines{"resolved 1.5-sup-Studio-studio.orvo at 127.0.0.1 port 4242"}));
    EXPECT_EQ(found->hostName(), test::FakeDiscoveryBackend::kHostName);

    service->stop();
    // Taken without settle(): the stop is reported inside the call, while the browser's removal
    // needs the run loop.
    EXPECT_EQ(publisher_.take(), (Lines{"stopped 1.5-sup-Studio-studio.orvo"})) << "reported before stop() returns";
    settle();
    EXPECT_EQ(finder_.take(), (Lines{"removed 1.5-sup-Studio-studio.orvo"}));
    EXPECT_EQ(finder_.removed().at(0), found) << "the removal names the object that was found";
    EXPECT_TRUE(fake_->registrations().empty());
}

TEST_F(NetServiceTest, ACollisionPublishesTheNextAlternativeNameWithinSixtyThreeBytes) {
    // A DNS label holds at most 63 bytes, so this name leaves no room for a suffix. It has to be
    // cut to 60 bytes before the three bytes of " #2" are added, which gives 63 again.
    const std::string long63(63, 'n');
    fake_->addRemoteService("Studio", "_orvo3._tcp", 9);
    fake_->addRemoteService("Busy", "_orvo3._tcp", 9);
    // With both "Busy" and "Busy #2" taken, the search for a free name has to go on to "Busy #3".
    fake_->addRemoteService("Busy #2", "_orvo3._tcp", 9);
    fake_->addRemoteService(long63, "_orvo3._tcp", 9);
    struct Case {
        std::string asked;
        std::string registered;
    } cases[] = {
        {"Studio", "Studio #2"},
        {"Busy", "Busy #3"},
        {long63, std::string(60, 'n') + " #2"},
    };
    for (const auto& c : cases) {
        test::DiscoveryRecorder recorder;
        auto service = published(c.asked, 4242, recorder);
        EXPECT_EQ(recorder.take(), (Lines{"published " + c.registered})) << c.asked;
        EXPECT_EQ(service->name(), c.registered);
        // Asserted rather than expected, because the next line dereferences the result.
        ASSERT_TRUE(fake_->registration(c.registered, "_orvo3._tcp"));
        EXPECT_TRUE(fake_->registration(c.registered, "_orvo3._tcp")->published);
    }

    // Two publishers of one name in this process: the second is told its alternative.
    test::DiscoveryRecorder first;
    test::DiscoveryRecorder second;
    // Both services must stay alive here, or "Desk" would be free again for the second one.
    auto a = published("Desk", 1000, first);
    auto b = published("Desk", 1001, second);
    EXPECT_EQ(first.take(), (Lines{"published Desk"}));
    EXPECT_EQ(second.take(), (Lines{"published Desk #2"}));

    // When no alternative can be had the publication fails with the collision code.
    fake_->failNextPublish(DiscoveryError::Collision);
    test::DiscoveryRecorder refused;
    auto c = published("Desk", 1002, refused);
    EXPECT_EQ(refused.take(), (Lines{"not published -72001"}));
}

// Bad arguments give -72004 and a busy service gives -72003. Neither may arrive before publish()
// or resolve() has returned, so a caller is not called back in the middle of its own call. Among
// the cases, "_a234567890123456" has sixteen characters after the underscore, one more than a
// service name may have, and 70000 is above the highest port, 65535.
TEST_F(NetServiceTest, ArgumentsAndBusyServicesAreRefusedThroughTheDelegateNotInsideTheCall) {
    struct Case {
        const char* what;
        std::string domain;
        std::string type;
        int port;
    } cases[] = {
        {"type without transport", "local", "_orvo3", 4242},
        {"type without underscore", "local", "orvo3._tcp", 4242},
        {"unknown transport", "local", "_orvo3._sctp", 4242},
        {"service name too long", "local", "_a234567890123456._tcp", 4242},
        {"wide-area domain", "example.com", "_orvo3._tcp", 4242},
        {"no port", "local", "_orvo3._tcp", 0},
        {"port out of range", "local", "_orvo3._tcp", 70000},
    };
    for (const auto& c : cases) {
        test::DiscoveryRecorder recorder;
        NetService service(c.domain, c.type, "Studio", c.port);
        service.setDelegate(&recorder);
        service.publish();
        // Looked at before settle(), so a report made inside publish() would show up here.
        EXPECT_TRUE(recorder.lines().empty()) << c.what;
        settle();
        EXPECT_EQ(recorder.take(), (Lines{"not published -72004"})) << c.what;
    }
    EXPECT_TRUE(fake_->registrations().empty());

    auto service = published("Studio", 4242, publisher_);
    publisher_.take();
    // Two refusals on one running publication: each request gets its own report, in the order of
    // the calls.
    service->publish();
    service->resolve(5.0);
    settle();
    EXPECT_EQ(publisher_.take(), (Lines{"not published -72003", "not resolved -72003"}));
    EXPECT_TRUE(fake_->registration("Studio", "_orvo3._tcp")) << "the running publication is untouched";

    NetService unresolvable("local", "_orvo3._tcp", "Studio");
    unresolvable.setDelegate(&finder_);
    // A time-out of zero is refused as a bad argument; it does not mean waiting without limit.
    unresolvable.resolve(0);
    settle();
    EXPECT_EQ(finder_.take(), (Lines{"not resolved -72004"}));
}

TEST_F(NetServiceTest, ResolveExpiresAfterItsTimeOutOnTheRunLoopClockAndNotBefore) {
    auto service = published("Studio", 4242, publisher_);
    // The fake stays silent from here on, so the time-out is the only thing that can end the
    // resolve.
    fake_->setResolvesNever(true);
    NetService remote("local", "_orvo3._tcp", "Studio");
    remote.setDelegate(&finder_);
    remote.resolve(5.0);
    settle();
    // Stops a thousandth of a second short of the 5.0 second limit; the step after the check
    // completes it.
    clock_->advance(4.999);
    settle();
    EXPECT_TRUE(finder_.lines().empty());
    clock_->advance(0.001);
    settle();
    EXPECT_EQ(finder_.take(), (Lines{"not resolved -72007"}));
    clock_->advance(60);
    settle();
    EXPECT_TRUE(finder_.lines().empty()) << "one report per resolve";
    // The expired resolve must have released its back-end operation, or two would be counted.
    EXPECT_EQ(fake_->liveOperations(), 1U) << "only the publication is left running";

    // A slow answer inside the time-out wins, and the time-out does not fire afterwards.
    fake_->setResolvesNever(false);
    fake_->setResolveDelay(3.0);
    remote.resolve(5.0);
    // The answer is due at 3.0 seconds: nothing may show at 2.9, and the next 0.1 brings it. The
    // further 10 seconds go well past the 5.0 second limit, where a time-out left running would
    // add a second line.
    clock_->advance(2.9);
    settle();
    EXPECT_TRUE(finder_.lines().empty());
    clock_->advance(0.1);
    settle();
    clock_->advance(10);
    settle();
    EXPECT_EQ(finder_.take(), (Lines{"resolved Studio at 127.0.0.1 port 4242"}));

    // A failure of the back end is passed on as it came.
    fake_->failNextResolve(DiscoveryError::NotFound);
    // The 3.0 second delay is still set, but the clock is not moved here, so the failure is
    // expected without waiting for it. The same object resolves for the third time: a finished
    // resolve, whether expired or answered, leaves it free for another.
    remote.resolve(5.0);
    settle();
    EXPECT_EQ(finder_.take(), (Lines{"not resolved -72002"}));
}

// Ends a service while its work is still in flight. stop() reports once and at once, destruction
// reports nothing, and neither lets a late answer through.
TEST_F(NetServiceTest, NothingIsReportedAfterStopOrDestruction) {
    // Keeps each resolve unanswered for a second, so that stopping or destroying comes before the
    // answer.
    fake_->setResolveDelay(1.0);
    fake_->addRemoteService("Remote", "_orvo3._tcp", 7);
    struct Case {
        const char* what;
        std::function<void(NetService&)> start;
        bool destroy;
        Lines atStop;
    } cases[] = {
        {"publish, stop", [](NetService& s) { s.publish(); }, false, {"stopped Studio"}},
        {"publish, destroy", [](NetService& s) { s.publish(); }, true, {}},
        {"resolve, stop", [](NetService& s) { s.resolve(5.0); }, false, {"stopped Remote"}},
        {"resolve, destroy", [](NetService& s) { s.resolve(5.0); }, true, {}},
        {"refused resolve, stop", [](NetService& s) { s.resolve(-1); }, false, {}},
    };
    for (const auto& c : cases) {
        test::DiscoveryRecorder recorder;
        // Matches the start of the text, so "refused resolve, stop" uses the publishing
        // constructor. That does no harm there, as its negative time-out is refused whichever
        // service is asked.
        const bool resolves = std::string(c.what).starts_with("resolve");
        auto service = resolves ? std::make_unique<NetService>("local", "_orvo3._tcp", "Remote")
                                : std::make_unique<NetService>("local", "_orvo3._tcp", "Studio", 4242);
        service->setDelegate(&recorder);
        c.start(*service);
        if (c.destroy) {
            service.reset();
        } else {
            service->stop();
            service->stop(); // a second stop has nothing to stop
        }
        // Compared before settle(), so these lines can only have come from inside stop(). The
        // refused resolve expects none: nothing was running, and its queued refusal is dropped as
        // well.
        EXPECT_EQ(recorder.take(), c.atStop) << c.what;
        settle();
        // Ten seconds pass both the 1.0 second answer and the 5.0 second time-out, so either would
        // have shown itself by now.
        clock_->advance(10);
        settle();
        EXPECT_TRUE(recorder.lines().empty()) << c.what;
        EXPECT_FALSE(fake_->registration("Studio", "_orvo3._tcp")) << c.what;
    }
    EXPECT_EQ(fake_->liveOperations(), 0U);

    // A stopped service can publish again.
    auto again = std::make_unique<NetService>("local", "_orvo3._tcp", "Studio", 4242);
    again->setDelegate(&publisher_);
    again->publish();
    again->stop();
    again->publish();
    settle();
    // The first publish() leaves no line because stop() came before the run loop could deliver it;
    // the one "published" belongs to the second call.
    EXPECT_EQ(publisher_.take(), (Lines{"stopped Studio", "published Studio"}));
}

// Checks that an outage stays hidden from both delegates as long as nothing really changed, and
// that real changes are still reported once the daemon is back.
TEST_F(NetServiceTest, ADaemonOutageAndReturnRepublishesWithoutAReport) {
    auto service = published("Studio", 4242, publisher_);
    NetServiceBrowser browser;
    browser.setDelegate(&finder_);
    fake_->addRemoteService("Other", "_orvo3._tcp", 7);
    fake_->addRemoteService("Leaving", "_orvo3._tcp", 8);
    browser.searchForServices("_orvo3._tcp", "local");
    settle();
    EXPECT_EQ(finder_.take(), (Lines{"searching", "found Leaving more", "found Other more", "found Studio"}));
    publisher_.take();

    fake_->setDaemonRunning(false);
    settle();
    EXPECT_TRUE(fake_->registrations().empty());
    fake_->removeRemoteService("Leaving", "_orvo3._tcp"); // went while the daemon was away
    // Longer than kRestartGrace, yet nothing may be removed: the grace period starts when the
    // returned daemon has finished its first listing, not when it went away.
    clock_->advance(30);
    settle();
    EXPECT_TRUE(publisher_.lines().empty());
    EXPECT_TRUE(finder_.lines().empty());

    fake_->setDaemonRunning(true);
    settle();
    EXPECT_TRUE(fake_->registration("Studio", "_orvo3._tcp"));
    EXPECT_TRUE(publisher_.lines().empty()) << "the same name came back: nothing to tell";
    EXPECT_TRUE(finder_.lines().empty()) << "what is still there is not found again";
    // Stops 0.1 seconds short of the grace period. "Other" and "Studio" were confirmed when they
    // were announced again, so the last step removes just "Leaving".
    clock_->advance(NetServiceBrowser::kRestartGrace - 0.1);
    settle();
    EXPECT_TRUE(finder_.lines().empty()) << "others may still be registering again";
    clock_->advance(0.1);
    settle();
    EXPECT_EQ(finder_.take(), (Lines{"removed Leaving"}));

    // Taken by another host during the outage, the name moves on, and the new one is reported.
    fake_->setDaemonRunning(false);
    // Added while the daemon is down, so "Studio" is already held when the service tries to
    // register again. The name becomes "Studio #2", and a changed name is reported where an
    // unchanged one was not.
    fake_->addRemoteService("Studio", "_orvo3._tcp", 9);
    fake_->setDaemonRunning(true);
    settle();
    EXPECT_EQ(publisher_.take(), (Lines{"published Studio #2"}));
    EXPECT_EQ(service->name(), "Studio #2");
}

// Uses a real socket: the fake supplies the loopback address and the port, and the streams then
// connect to the listener.
TEST_F(NetServiceTest, OnlyAResolvedServiceOpensAStreamPairAndItReachesTheListener) {
    ListeningSocket listener;
    int accepted = -1;
    listener.setAcceptHandler([&](int fd) { accepted = fd; });
    // Port 0 lets the system pick a free port, which is read back through listener.port() and
    // published.
    ASSERT_TRUE(listener.acceptOnPort(0, fnd::RunLoop::main()));
    auto service = published("Studio", listener.port(), publisher_);

    NetService remote("local", "_orvo3._tcp", "Studio");
    std::shared_ptr<InputStream> input;
    std::shared_ptr<OutputStream> output;
    EXPECT_FALSE(remote.openStreams(input, output)) << "no address before a resolve";
    // A refused call leaves both pointers empty, so no half-open pair is handed out.
    EXPECT_FALSE(input || output);

    remote.setDelegate(&finder_);
    remote.resolve(5.0);
    settle();
    ASSERT_EQ(finder_.take(), (Lines{"resolved Studio at 127.0.0.1 port " + std::to_string(listener.port())}));
    ASSERT_TRUE(remote.openStreams(input, output));
    ASSERT_TRUE(input && output);
    bool opened = false;
    // Keeps the flag once it is set, so that later stream events do not clear it.
    output->setEventHandler([&](StreamEvent event) { opened = opened || event == StreamEvent::OpenCompleted; });
    output->schedule(fnd::RunLoop::main(), fnd::kDefaultRunLoopMode);
    output->open();
    // The connection is made by the system in its own time, so a fixed number of run-loop passes
    // might not be enough. Both ends are awaited: the accepted descriptor and the stream's open
    // event.
    EXPECT_TRUE(fnd::test::eventually([&] { return accepted >= 0 && opened; }));
    // The accept handler gave the descriptor to the test, which has to close it; -1 means no
    // connection arrived.
    if (accepted >= 0) {
        close(accepted);
    }
}

} // namespace
} // namespace net

/*
 * Drives a NetServiceBrowser against a fake back end and compares the lines a recording delegate
 * collects. Each test changes the fake's services, lets the main run loop deliver with settle(),
 * then takes the lines; checks made before settle() show what was reported inside a call. A line
 * ending in "more" stands for a report whose moreComing flag was true.
 */
#include "platform/net/NetServiceBrowser.h"

#include "platform/foundation/ManualClock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/NetService.h"
#include "platform/net/testsupport/DiscoveryRecorder.h"
#include "platform/net/testsupport/FakeDiscoveryBackend.h"

#include <gtest/gtest.h>

namespace net {
namespace {

using Lines = std::vector<std::string>;
constexpr const char* kType = "_orvo3._tcp";

// Several passes, because a report can take more than one step: a back-end answer may itself queue
// the flush that reaches the delegate.
void settle() {
    for (int pass = 0; pass < 16; ++pass) {
        fnd::RunLoop::main().runOnce();
    }
}

// Puts the fake in place as the shared back end for the length of a test. browser_ is the last
// member and so is destroyed first, while the recorder it points to still exists.
class NetServiceBrowserTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = DiscoveryBackend::setShared(fake_);
        browser_.setDelegate(&recorder_);
    }
    void TearDown() override {
        // Ends the search while the fake is still the shared back end.
        browser_.stop();
        DiscoveryBackend::setShared(previous_);
    }

    fnd::ScopedManualClock clock_;
    std::shared_ptr<test::FakeDiscoveryBackend> fake_ = std::make_shared<test::FakeDiscoveryBackend>();
    std::shared_ptr<DiscoveryBackend> previous_;
    test::DiscoveryRecorder recorder_;
    NetServiceBrowser browser_;
};

TEST_F(NetServiceBrowserTest, AServiceOnSeveralInterfacesAndProtocolsIsFoundOnceAndRemovedWithItsLastInstance) {
    browser_.searchForServices(kType, "local.");
    settle();
    EXPECT_EQ(recorder_.take(), (Lines{"searching"}));

    // Loopback and Ethernet, IPv4 and IPv6: four announcements of one service.
    fake_->addRemoteService("Phone", kType, 7000, {{1, 4}, {2, 4}, {2, 6}, {1, 6}});
    settle();
    EXPECT_EQ(recorder_.take(), (Lines{"found Phone"}));

    // Three of the four instances go, leaving (2,6), so the browser's set is not yet empty.
    fake_->setServiceInstances("Phone", kType, {{2, 6}});
    settle();
    EXPECT_TRUE(recorder_.lines().empty()) << "one instance is still there";

    fake_->setServiceInstances("Phone", kType, {{2, 6}, {3, 4}});
    settle();
    EXPECT_TRUE(recorder_.lines().empty()) << "a new interface of a known service is not a new service";

    fake_->setServiceInstances("Phone", kType, {});
    settle();
    EXPECT_EQ(recorder_.take(), (Lines{"removed Phone"}));
    // take() empties the lines but not found(), so index 0 is still the first find here and index
    // 1 is the second one below.
    ASSERT_EQ(recorder_.found().size(), 1U);
    EXPECT_EQ(recorder_.removed().at(0), recorder_.found().at(0));

    // Back again: a new service object.
    fake_->addRemoteService("Phone", kType, 7000, {{1, 4}, {1, 6}});
    settle();
    EXPECT_EQ(recorder_.take(), (Lines{"found Phone"}));
    EXPECT_NE(recorder_.found().at(1), recorder_.found().at(0));
}

// A has two instances yet gives one line, and the empty domain is searched as "local".
TEST_F(NetServiceBrowserTest, ABatchSaysMoreComingUntilItsLastReportAndOtherTypesStayOut) {
    fake_->addRemoteService("A", kType, 1, {{1, 4}, {2, 4}});
    fake_->addRemoteService("B", kType, 2);
    fake_->addRemoteService("C", kType, 3);
    fake_->addRemoteService("Printer", "_ipp._tcp", 631);
    browser_.searchForServices(kType, "");
    settle();
    EXPECT_EQ(recorder_.take(), (Lines{"searching", "found A more", "found B more", "found C"}));

    // Three changes with no run-loop pass between them are expected as one batch, in the order
    // they were made.
    fake_->removeRemoteService("A", kType);
    fake_->removeRemoteService("C", kType);
    fake_->addRemoteService("D", kType, 4);
    settle();
    EXPECT_EQ(recorder_.take(), (Lines{"removed A more", "removed C more", "found D"}));
}

// The codes seen here are -72004 for a bad argument, -72003 for a search already running and
// -72000 for the unknown error.
TEST_F(NetServiceBrowserTest, SearchesThatCannotRunAreReportedWithTheirCodes) {
    struct Case {
        const char* what;
        std::string type;
        std::string domain;
        std::optional<DiscoveryError> backendFailure;
        Lines expected;
    } cases[] = {
        {"malformed type", "orvo3", "local", std::nullopt, {"not searching -72004"}},
        {"other domain", kType, "example.org", std::nullopt, {"not searching -72004"}},
        {"failing back end", kType, "local", DiscoveryError::Unknown, {"searching", "not searching -72000"}},
    };
    for (const auto& c : cases) {
        // Declared before the browser so that it outlives it; the browser keeps a plain pointer to
        // its delegate.
        test::DiscoveryRecorder recorder;
        NetServiceBrowser browser;
        browser.setDelegate(&recorder);
        if (c.backendFailure) {
            fake_->failNextSearch(*c.backendFailure);
        }
        // The failing back end still yields "searching" first, because that report is queued
        // before browse() is called.
        browser.searchForServices(c.type, c.domain);
        EXPECT_TRUE(recorder.lines().empty()) << c.what;
        settle();
        EXPECT_EQ(recorder.take(), c.expected) << c.what;
        browser.stop();
        EXPECT_TRUE(recorder.lines().empty()) << c.what << ": nothing ran, nothing stopped";
    }

    browser_.searchForServices(kType, "local");
    // The refusal belongs to this second call; the first search goes on and its "searching" line
    // comes first.
    browser_.searchForServices(kType, "local");
    settle();
    EXPECT_EQ(recorder_.take(), (Lines{"searching", "not searching -72003"}));
}

TEST_F(NetServiceBrowserTest, NothingArrivesAfterStopAndAStoppedBrowserCanSearchAgain) {
    fake_->addRemoteService("A", kType, 1);
    browser_.searchForServices(kType, "local");
    // Stopped before the run loop had a turn, so the queued "searching" is thrown away and the
    // stop is the only line.
    browser_.stop();
    EXPECT_EQ(recorder_.take(), (Lines{"search stopped"}));
    fake_->addRemoteService("B", kType, 2);
    settle();
    EXPECT_TRUE(recorder_.lines().empty());
    // Dropping the operation in stop() has to end the search in the back end too, not just silence
    // it.
    EXPECT_EQ(fake_->liveOperations(), 0U);

    browser_.searchForServices(kType, "local");
    settle();
    EXPECT_EQ(recorder_.take(), (Lines{"searching", "found A more", "found B"}));

    // A delegate that stops the browser in the middle of a batch hears nothing more of it.
    struct Stopper : test::DiscoveryRecorder {
        NetServiceBrowser* browser = nullptr;
        void netServiceBrowserDidFindService(NetServiceBrowser& b, const std::shared_ptr<NetService>& s,
                                             bool more) override {
            DiscoveryRecorder::netServiceBrowserDidFindService(b, s, more);
            // Stops from inside flush(). A was already marked "more" because B followed in the
            // batch, but B is then never delivered.
            browser->stop();
        }
    } stopper;
    auto browser = std::make_unique<NetServiceBrowser>();
    stopper.browser = browser.get();
    browser->setDelegate(&stopper);
    browser->searchForServices(kType, "local");
    settle();
    EXPECT_EQ(stopper.take(), (Lines{"searching", "found A more", "search stopped"}));

    // Or destroys it.
    struct Destroyer : test::DiscoveryRecorder {
        std::unique_ptr<NetServiceBrowser> browser;
        void netServiceBrowserDidFindService(NetServiceBrowser& b, const std::shared_ptr<NetService>& s,
                                             bool more) override {
            DiscoveryRecorder::netServiceBrowserDidFindService(b, s, more);
            // Deletes the browser while its flush() is still on the stack. No "search stopped"
            // line follows, since the destructor does not report.
            browser.reset();
        }
    } destroyer;
    destroyer.browser = std::make_unique<NetServiceBrowser>();
    destroyer.browser->setDelegate(&destroyer);
    destroyer.browser->searchForServices(kType, "local");
    settle();
    EXPECT_EQ(destroyer.take(), (Lines{"searching", "found A more"}));
}

} // namespace
} // namespace net

/*
 * Drives the browser through a simulated network and clock, from advertised names to nearby
 * records, compatibility verdicts, automatic invites and translated errors. The fixture supplies a
 * phone with its own browser, session, store and event log, and the last test builds browsers
 * directly to control the delegate's lifetime. Results that arrive through callbacks are awaited
 * with eventually, while browse windows are crossed by advancing the world's clock, so the timing
 * checks follow the browser's own constants.
 */
#include "frameworks/nearbykit/LTDeviceBrowser.h"

#include "frameworks/nearbykit/LTDevice.h"
#include "frameworks/nearbykit/LTDeviceBrowserDelegate.h"
#include "frameworks/nearbykit/LTDeviceSession.h"
#include "frameworks/nearbykit/LTDeviceStore.h"
#include "frameworks/nearbykit/LTRemoteDevice.h"
#include "frameworks/nearbykit/testsupport/LTNearbyWorld.h"
#include "frameworks/nearbykit/testsupport/LTTestComputer.h"
#include "frameworks/nearbykit/testsupport/LTTestPhone.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/foundation/testsupport/Eventually.h"
#include "platform/net/DiscoveryError.h"
#include "platform/net/testsupport/FakeDiscoveryBackend.h"

#include <gtest/gtest.h>

namespace {

using fnd::test::eventually;
using Lines = std::vector<std::string>;

// The world is declared before the phone, so it exists when SetUp makes the phone and is destroyed
// after it.
class LTDeviceBrowserTest : public ::testing::Test {
protected:
    void SetUp() override { phone_ = LTTestPhone::make("My-Phone", "test.phone"); }

    // Builds a record directly, without discovery. The peer ID is fixed, so only the version and
    // the bundle ID can change a verdict.
    std::shared_ptr<LTRemoteDevice> remote(const std::string& version, std::optional<std::string> app = {}) {
        auto device = std::make_shared<LTRemoteDevice>("Studio", version);
        device->setAppBundleId(std::move(app));
        return device;
    }

    LTNearbyWorld world_;
    std::shared_ptr<LTTestPhone> phone_;
};

TEST_F(LTDeviceBrowserTest, ResolvedServicesBecomeNearbyDevicesReadFromTheirNames) {
    // The two names differ in their tails. In the first, lumentide.Orvo3D stays part of the peer
    // ID and no bundle ID is read; in the second, com.lumentide.Orvo3D is split off as the bundle
    // ID, leaving Den.
    world_.discovery().addRemoteService("3.2.1-sup-Studio-lumentide.Orvo3D", "_orvo3._tcp", 4000);
    world_.discovery().addRemoteService("1.0.2-sup-Den-com.lumentide.Orvo3D", "_orvo3._tcp", 4001);
    auto studio = phone_->waitForDevice("Studio-lumentide.Orvo3D");
    auto den = phone_->waitForDevice("Den");
    ASSERT_TRUE(studio && den);
    EXPECT_EQ(studio->version(), "3.2.1");
    EXPECT_EQ(studio->supportedVersion(), "sup");
    EXPECT_EQ(studio->appBundleId(), std::nullopt);
    EXPECT_EQ(studio->port(), 4000);
    EXPECT_EQ(den->appBundleId(), "com.lumentide.Orvo3D");
    EXPECT_TRUE(phone_->browser().isOrvo3DAdvertiser(*den));

    // A service that comes back is resolved again into a fresh record at the end of the list.
    const int64_t before = phone_->browser().indexForDevice(*studio);
    ASSERT_NE(before, LTDeviceBrowser::kNotFound);
    world_.discovery().removeRemoteService("3.2.1-sup-Studio-lumentide.Orvo3D", "_orvo3._tcp");
    ASSERT_TRUE(eventually([&] { return phone_->events().contains("lost Studio-lumentide.Orvo3D"); }));
    // The test still holds the old record, so it can be used for lookups after the browser has
    // dropped it.
    EXPECT_EQ(phone_->browser().indexForDevice(*studio), LTDeviceBrowser::kNotFound);
    // Whatever the order in which the two resolved, Den is now alone in the list and must be
    // first.
    EXPECT_EQ(phone_->browser().indexForDevice(*den), 0);
    world_.discovery().addRemoteService("3.2.1-sup-Studio-lumentide.Orvo3D", "_orvo3._tcp", 4000);
    ASSERT_TRUE(eventually([&] { return phone_->browser().indexForDevice(*studio) == 1; }));
    // Compares pointers: the lookup above matches by device equality, which the old and new
    // records share.
    EXPECT_NE(phone_->browser().nearbyDevices()[1], studio) << "a fresh record";
}

TEST_F(LTDeviceBrowserTest, CompatibilityFollowsTheApplicationAndTheVersion) {
    struct Case {
        const char* version;
        std::optional<std::string> app;
        bool compatible;
    };
    const std::string orvo = "com.lumentide.Orvo3D";
    // The first three rows take the Orvo3D rule with its 1.0.2 limit, the others the general rule.
    // The neighbours of 101.2.107 show that exactly one version is refused, not a range.
    const Case cases[] = {
        {"1.0.1", orvo, false},
        {"1.0.2", orvo, true},
        {"1.1", orvo, true},
        {"101.2.107", {}, false},
        {"101.2.106", {}, true},
        {"101.2.108", {}, true},
        {"0.6", {}, true},  // the comparison alone lets it through;
                            // inviting refuses it below
        {"beta", {}, true}, // letters sorting before "sup" count as newer
        {"zeta", {}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(phone_->browser().isCompatiblePeer(*remote(c.version, c.app)), c.compatible) << c.version;
    }

    auto old = remote("0.6");
    // Starts from a state other than Idle, so that the reset made by the refusal can be seen.
    old->setDeviceState(LTRemoteDevice::State::Refused);
    EXPECT_EQ(phone_->browser().inviteDevice(old, 60), LTDeviceBrowser::kInviteIncompatible);
    EXPECT_EQ(old->deviceState(), LTRemoteDevice::State::Idle);
    // The refusal returns before the session is touched, so no invite is recorded there.
    EXPECT_FALSE(phone_->session().recentlyInvitedDevice());
    phone_->browser().cancelInvite(); // nothing pending: nothing happens
    EXPECT_TRUE(phone_->events().lines().empty());
}

TEST_F(LTDeviceBrowserTest, APairedAdvertiserIsInvitedWhenTheBrowseWindowEnds) {
    auto computer = LTTestComputer::make();
    ASSERT_TRUE(computer->start());
    // The stored entry matches the computer by peer ID; its version, 1.5, plays no part in the
    // browser's compatibility check.
    phone_->store().addDevice(LTDevice::deviceWithDisplayName("Studio-lumentide.Orvo3D", "1.5"));
    world_.discovery().addRemoteService("3.0-sup-Gone", "_orvo3._tcp", 4002);
    // Set before browsing, because startBrowsing opens a window only when the flag is already on.
    phone_->browser().setShouldAutoInvite(true);
    phone_->startBrowsing();
    ASSERT_TRUE(eventually([&] { return phone_->browser().nearbyDevices().size() == 2; }));
    world_.discovery().removeRemoteService("3.0-sup-Gone", "_orvo3._tcp");
    // The list shrinks even though the loss is not reported, so the test waits on the list and not
    // on an event.
    ASSERT_TRUE(eventually([&] { return phone_->browser().nearbyDevices().size() == 1; }));
    EXPECT_FALSE(phone_->events().contains("lost Gone")) << "not during the first browse window";

    // Advances 1.5 s of the 2.0 s window. Removing a service does not restart the window; only a
    // search start or a resolved service does.
    world_.advance(LTDeviceBrowser::kBrowseWindow - 0.5, 0.25);
    EXPECT_FALSE(phone_->session().recentlyInvitedDevice());
    // Another 0.8 s brings the total to 2.3 s, past the window's end at 2.0 s and the invite 0.2 s
    // after it.
    world_.advance(0.5 + LTDeviceBrowser::kAutoInviteDelay + 0.1, 0.1);
    EXPECT_TRUE(phone_->browser().isdiscoveredOnce());
    ASSERT_TRUE(phone_->session().recentlyInvitedDevice());
    EXPECT_EQ(phone_->session().recentlyInvitedDevice()->peerID(), "Studio-lumentide.Orvo3D");
    ASSERT_TRUE(eventually([&] { return computer->events().contains("invite My-Phone"); }))
        << "paired on the phone's side only: the computer still asks";

    // Asking for the pending device again starts nothing new.
    EXPECT_EQ(phone_->browser().inviteDevice(phone_->session().recentlyInvitedDevice(), 60),
              LTDeviceBrowser::kInviteStarted);
    // Gives a second invite, if one had been sent, time to reach the computer before the count is
    // taken.
    world_.settle();
    EXPECT_EQ(computer->events().count("invite My-Phone"), 1u);
    phone_->browser().cancelInvite();
    EXPECT_FALSE(phone_->session().recentlyInvitedDevice());
}

TEST_F(LTDeviceBrowserTest, FailuresBecomeTheBrowsersErrors) {
    struct Case {
        int64_t reported;
        int64_t code;
        std::optional<std::string> message;
    };
    // Five discovery codes map to the browser's own. The 2001 row feeds in a code that is already
    // translated, and NotFound has no mapping, so it keeps its number and carries no message.
    const Case cases[] = {
        {net::code(net::DiscoveryError::TimedOut), 2003, "A search failed because it timed out"},
        {net::code(net::DiscoveryError::Cancelled), 2002, "Device Searching cancelled"},
        {net::code(net::DiscoveryError::BadArgument), 2000, "A required argument was not provided or was not valid."},
        {net::code(net::DiscoveryError::ActivityInProgress), 2001,
         "A new search could not be started because a search is already in progress."},
        {net::code(net::DiscoveryError::Unknown), 2004, "An unknown error occurred."},
        {2001, 2001, "A new search could not be started because a search is already in progress."},
        {net::code(net::DiscoveryError::NotFound), net::code(net::DiscoveryError::NotFound), std::nullopt},
    };
    for (const Case& c : cases) {
        const fnd::Error error = LTDeviceBrowser::lt_errorFromErrorCode(c.reported);
        EXPECT_EQ(error.domain(), "LTDeviceBrowserErrorDomain");
        EXPECT_EQ(error.code(), c.code);
        if (c.message) {
            EXPECT_EQ(error.userInfo()["message"].stringValue(), *c.message);
        } else {
            // An unmapped code must come with empty user info, not with an empty message.
            EXPECT_EQ(error.userInfo().size(), 0u);
        }
    }
}

// Records only the codes of reported failures; the other delegate calls keep their empty defaults.
class FailureRecorder : public LTDeviceBrowserDelegate {
public:
    void discoveryDidFailWithError(const fnd::Error& error) override { codes.push_back(error.code()); }
    std::vector<int64_t> codes;
};

TEST_F(LTDeviceBrowserTest, TheDelegateIsHeldWeaklyAndFailuresReachIt) {
    // A separate browser and session, so the delegate can be swapped and released without
    // disturbing the phone's own.
    auto session = LTDeviceSession::make(phone_->device(), LTDeviceSession::kBrowsingSession);
    LTDeviceBrowser browser(phone_->device(), {"_orvo3._tcp"}, session);
    auto recorder = std::make_shared<FailureRecorder>();
    browser.setDelegate(recorder);
    // Observes the recorder without owning it, which lets the test see when the last strong
    // reference goes.
    std::weak_ptr<FailureRecorder> weak = recorder;
    // Armed before the search starts, since it applies to the next search. Unknown arrives at the
    // delegate as 2004.
    world_.discovery().failNextSearch(net::DiscoveryError::Unknown);
    browser.startBrowsing();
    ASSERT_TRUE(eventually([&] { return !recorder->codes.empty(); }));
    EXPECT_EQ(recorder->codes, (std::vector<int64_t>{2004}));

    // This was the test's only strong reference, so the recorder survives only if the browser
    // holds one too.
    recorder.reset();
    EXPECT_TRUE(weak.expired()) << "the browser does not keep its delegate alive";
    world_.discovery().addRemoteService("3.0-sup-Den", "_orvo3._tcp", 4003);
    world_.discovery().failNextResolve(net::DiscoveryError::TimedOut);
    // This browser is given no delegate, so its callbacks get the same null from delegate() that
    // an expired one yields.
    LTDeviceBrowser again(phone_->device(), {"_orvo3._tcp"}, session);
    again.startBrowsing();
    world_.settle(); // reports to a delegate that is gone are dropped
}

} // namespace

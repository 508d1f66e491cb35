/*
 * Runs a phone session and a computer session against each other in one process and checks what
 * each reports when an invite goes unanswered, is accepted or ends in a disconnect. The fixture
 * starts the computer and makes an idle phone; a test then invites, waits with eventually() until
 * the event has crossed the connection, and only then takes the next step. Time moves by hand
 * through world_.advance(), so time-outs need no real waiting. Two tests leave the fixture's pair
 * aside: one reads the phone's first bytes from a bare listening socket, the other drives a
 * session with a fake reachability.
 */
#include "frameworks/nearbykit/LTDeviceSession.h"

#include "frameworks/nearbykit/LTDevice.h"
#include "frameworks/nearbykit/LTDeviceAdvertiser.h"
#include "frameworks/nearbykit/LTDeviceBrowser.h"
#include "frameworks/nearbykit/LTDeviceSessionDelegate.h"
#include "frameworks/nearbykit/LTDeviceStore.h"
#include "frameworks/nearbykit/LTRemoteDevice.h"
#include "frameworks/nearbykit/NearbyKitConstants.h"
#include "frameworks/nearbykit/testsupport/LTNearbyWorld.h"
#include "frameworks/nearbykit/testsupport/LTTestComputer.h"
#include "frameworks/nearbykit/testsupport/LTTestPhone.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Value.h"
#include "platform/foundation/testsupport/Eventually.h"
#include "platform/net/ListeningSocket.h"
#include "platform/net/testsupport/FakeDiscoveryBackend.h"
#include "platform/net/testsupport/FakeReachability.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

namespace {

using fnd::test::eventually;

// Disconnect notices as "<name of the object> <peer ID>".
class DisconnectNotices {
public:
    // No object is named in the registration, which is why one recorder hears notices about the
    // computer's device and about the phone's session alike. The handler writes through `this`, so
    // the recorder must stay where it was built.
    DisconnectNotices() {
        observation_ = fnd::NotificationCenter::defaultCenter().addObserver(
            kDeviceSessionDidDisconnectDevice, nullptr, nullptr, [this](const auto& notification) {
                // Both lists grow together, so the same index in each describes the same notice.
                // The object is kept as a bare address, for comparing only.
                objects.push_back(notification.object);
                peers.push_back(notification.userInfo[kDeviceSessionDisconnectedDevice].stringValue());
            });
    }
    std::vector<const void*> objects;
    std::vector<std::string> peers;

private:
    std::shared_ptr<fnd::NotificationCenter::Observation> observation_;
};

class LTDeviceSessionTest : public ::testing::Test {
protected:
    // The computer must be advertising before a phone looks for it. Taking the events here drops
    // those of the start, so a test sees only what it caused.
    void SetUp() override {
        computer_ = LTTestComputer::make();
        ASSERT_TRUE(computer_->start());
        computer_->events().take();
        phone_ = LTTestPhone::make("My-Phone", "test.phone");
    }

    // Declared first, so it is built before the computer and the phone and destroyed after them.
    LTNearbyWorld world_;
    std::shared_ptr<LTTestComputer> computer_;
    std::shared_ptr<LTTestPhone> phone_;
    const std::string studio_ = "Studio-lumentide.Orvo3D";
};

TEST_F(LTDeviceSessionTest, AnUnansweredInviteTimesOutAndAStreamEndBeforeThatChangesNothing) {
    ASSERT_TRUE(phone_->invite(studio_));
    ASSERT_TRUE(eventually([&] { return computer_->events().contains("invite My-Phone"); }));
    // Kept so that the check after the stream end can compare the very same record, not just one
    // with an equal name.
    const auto invited = phone_->session().recentlyInvitedDevice();
    ASSERT_TRUE(invited);
    EXPECT_EQ(invited->deviceState(), LTRemoteDevice::State::InvitePending);
    EXPECT_EQ(phone_->session().connectedClientName(), std::nullopt);

    computer_->stop(); // the service goes and the pending connection closes under the phone
    world_.advance(10);
    EXPECT_EQ(phone_->session().recentlyInvitedDevice(), invited) << "a stream end does not end a pending invite";
    // 10 are already spent, so this stops 1 short of the time-out; the 1.5 that follow end half
    // past it. The pair of checks thus pins the moment from both sides.
    world_.advance(kDefaultInviteTimeOut - 10 - 1);
    EXPECT_FALSE(phone_->events().contains("timed out " + studio_));
    world_.advance(1.5);
    // Compares the whole list, so one extra event, such as a disconnect, fails the test as surely
    // as a missing one.
    EXPECT_EQ(phone_->events().take(),
              (std::vector<std::string>{"found " + studio_, "lost " + studio_, "timed out " + studio_}))
        << "no disconnect report for a connection that never was";
    EXPECT_FALSE(phone_->session().recentlyInvitedDevice());
    EXPECT_TRUE(phone_->store().devices().empty()) << "stored on \"Accepted\" only";
}

TEST_F(LTDeviceSessionTest, AfterAcceptanceTheInviteTimerOnlyForgetsItself) {
    ASSERT_TRUE(phone_->invite(studio_));
    ASSERT_TRUE(eventually([&] { return computer_->events().contains("invite My-Phone"); }));
    computer_->accept();
    ASSERT_TRUE(eventually([&] { return phone_->isConnected(); }));
    EXPECT_EQ(phone_->session().connectedClientName(), studio_);
    EXPECT_EQ(computer_->session().connectedClientName(), "My-Phone");
    EXPECT_EQ(phone_->store().devices(), (std::vector<std::string>{studio_}));
    // Goes past the moment at which an unanswered invite would have timed out; a timer that still
    // acted on the session would show up in the next two checks.
    world_.advance(kDefaultInviteTimeOut + 1, 5.0);
    EXPECT_TRUE(phone_->isConnected());
    EXPECT_FALSE(phone_->events().contains("timed out " + studio_));
}

TEST_F(LTDeviceSessionTest, DisconnectReportsAndNoticesFollowEachSidesRules) {
    DisconnectNotices notices;
    ASSERT_TRUE(phone_->invite(studio_));
    ASSERT_TRUE(eventually([&] { return computer_->events().contains("invite My-Phone"); }));
    computer_->accept();
    ASSERT_TRUE(eventually([&] { return phone_->isConnected(); }));

    // The computer ends it: its own report and notice (object: the device), then the phone's stream end.
    const auto phoneDevice = computer_->session().connectedDevice();
    // The device was fetched before this call because the session lets go of it on disconnect, and
    // its address is needed to check the notice.
    computer_->session().disconnect();
    ASSERT_TRUE(eventually([&] { return phone_->events().contains("disconnected " + studio_); }));
    EXPECT_TRUE(computer_->events().contains("disconnected My-Phone"));
    // An assertion rather than an expectation, because the lines below index both lists. The
    // computer's notice comes first, since its disconnect is what makes the phone's stream end.
    ASSERT_EQ(notices.objects.size(), 2u);
    EXPECT_EQ(notices.objects[0], phoneDevice.get());
    EXPECT_EQ(notices.peers[0], "My-Phone");
    EXPECT_EQ(notices.objects[1], &phone_->session()) << "the browsing side names the session";
    EXPECT_EQ(notices.peers[1], studio_);
    EXPECT_FALSE(phone_->session().recentlyInvitedDevice());

    // Nothing connected: the report names no device and nothing is posted.
    computer_->events().take();
    computer_->session().disconnect();
    EXPECT_EQ(computer_->events().take(), (std::vector<std::string>{"disconnected (none)"}));
    EXPECT_EQ(notices.objects.size(), 2u);

    // Without a delegate the advertising side posts nothing; the browsing side still does.
    auto lonelyComputer = LTDeviceSession::make(LTDevice::deviceWithDisplayName("Lonely", "1.0"), 0);
    auto device = std::make_shared<LTRemoteDevice>("Someone", "1.5");
    // Set by hand, as no connection was ever made here; the last check needs a state other than
    // Idle to start from.
    device->setDeviceState(LTRemoteDevice::State::Connected);
    lonelyComputer->setConnectedDevice(device);
    lonelyComputer->disconnect();
    // The last argument picks the side: 0 above made an advertising session, 1 makes a browsing
    // one.
    auto lonelyPhone = LTDeviceSession::make(LTDevice::deviceWithDisplayName("Lonely", "1.0"), 1);
    lonelyPhone->setRecentlyInvitedDevice(device);
    lonelyPhone->disconnect();
    // Two sessions disconnected but the count rose only from 2 to 3, so one of them posted
    // nothing.
    ASSERT_EQ(notices.objects.size(), 3u);
    EXPECT_EQ(notices.objects[2], lonelyPhone.get());
    EXPECT_EQ(device->deviceState(), LTRemoteDevice::State::Idle);
}

TEST_F(LTDeviceSessionTest, TheContextLineIsTheFirstElevenBytesRawAndNothingElseBeforeAnAnswer) {
    // A bare socket takes the computer's place, so nothing answers the phone and its bytes can be
    // read exactly as sent.
    net::ListeningSocket listener;
    int accepted = -1;
    listener.setAcceptHandler([&](int fd) { accepted = fd; });
    // Port 0 lets the system choose a free port; the real number is read back for the
    // advertisement below.
    ASSERT_TRUE(listener.acceptOnPort(0, fnd::RunLoop::main()));
    world_.discovery().addRemoteService("2.0-sup-Bare", "_orvo3._tcp", listener.port());
    auto studio = LTTestPhone::make("Studio", "test.phone.studio");
    ASSERT_TRUE(studio->invite("Bare"));
    ASSERT_TRUE(eventually([&] { return accepted >= 0; }));
    std::string received;
    // The line may arrive in pieces, so they are gathered over several tries. MSG_DONTWAIT keeps a
    // try from blocking the thread that also has to run the phone.
    ASSERT_TRUE(eventually([&] {
        char buffer[64];
        const ssize_t n = ::recv(accepted, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
            received.append(buffer, static_cast<std::size_t>(n));
        }
        // "1.5" is 3 bytes, the dash 1, "Studio" 6 and the newline 1, which makes 11.
        return received.size() >= 11;
    }));
    world_.settle();
    char more;
    // After settling, any surplus byte would be here. recv gives -1 when nothing waits and 0 when
    // the peer has closed, and both mean that no more was sent.
    EXPECT_LT(::recv(accepted, &more, 1, MSG_DONTWAIT), 1);
    EXPECT_EQ(received, "1.5-Studio\n");
    ::close(accepted);
}

class WifiRecorder : public LTDeviceSessionDelegate {
public:
    void didConnectedWifi() override { reports.push_back("wifi"); }
    void didLostWifi() override { reports.push_back("no wifi"); }
    // One list for both reports, so their order is checked as well as their number.
    std::vector<std::string> reports;
};

TEST_F(LTDeviceSessionTest, ReachabilityChangesAreReportedAsWifiComingAndGoing) {
    // Made before the session, so that the session's first look at the network already finds
    // Wi-Fi.
    net::test::FakeReachability reachability({true, false});
    auto session = LTDeviceSession::make(LTDevice::deviceWithDisplayName("Studio", "1.0"), 0);
    auto recorder = std::make_shared<WifiRecorder>();
    session->setDelegate(recorder);
    EXPECT_TRUE(session->isReachableWiFi());
    reachability.set({false, false});
    // Each change is waited for before the next is made, so that two quick changes cannot merge
    // into one or none.
    ASSERT_TRUE(eventually([&] { return recorder->reports.size() == 1; }));
    EXPECT_FALSE(session->isReachableWiFi());
    reachability.set({true, false});
    ASSERT_TRUE(eventually([&] { return recorder->reports.size() == 2; }));
    EXPECT_EQ(recorder->reports, (std::vector<std::string>{"no wifi", "wifi"}));
    recorder.reset();
    reachability.set({false, false});
    world_.settle(); // a delegate that went away is not called
}

} // namespace

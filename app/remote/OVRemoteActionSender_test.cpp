/*
 * Checks the sender from the outside: the tests post notifications by name and read the resulting
 * packets from a recording remote. The fixture gives the sender stub services with fixed answers,
 * except for the device profile, which is read from a field that a test can change. Posts from the
 * main thread are delivered before post() returns, so their packets can be read at once, while the
 * threaded test has to let the main queue run first. takeSent() empties the recording, so each
 * check sees just what was sent since the previous one.
 */
#include "app/remote/OVRemoteActionSender.h"

#include "app/effects/testsupport/RecordingRemote.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Value.h"
#include "platform/foundation/testsupport/Eventually.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

class OVRemoteActionSenderTest : public testing::Test {
protected:
    void SetUp() override {
        OVRemoteServices services;
        // Device 42 alone counts as AirPlay, so the cases can use 42 for a connected notice and 7
        // for a disconnected one.
        services.isAirplayConnectedTo = [](uint32_t device) { return device == 42; };
        // Captures the fixture rather than the number, so a later change to `profile` shows in the
        // next notice without building a new sender.
        services.activeDeviceProfile = [this] { return profile; };
        services.shouldDisable3D = [] { return true; };
        sender = std::make_unique<OVRemoteActionSender>(nullptr, services);
    }

    static void post(const char* name, fnd::Value userInfo = {}) {
        fnd::NotificationCenter::defaultCenter().post(name, nullptr, std::move(userInfo));
    }
    // The contexts sent since the last call.
    std::vector<fnd::Value> takeSent() {
        std::vector<fnd::Value> sent;
        for (size_t i = 0; i < remote.packets().size(); ++i) {
            EXPECT_EQ(remote.packets()[i].packetType, 16);
            sent.push_back(remote.context(i));
        }
        remote.clear();
        return sent;
    }

    // Declared before the sender, and so destroyed after it: the recorder and `profile` outlive
    // the object that uses them.
    effectstest::RecordingRemote remote;
    int64_t profile = 0;
    std::unique_ptr<OVRemoteActionSender> sender;
};

TEST_F(OVRemoteActionSenderTest, EachNotificationBecomesItsNotice) {
    struct Case {
        const char* name;
        fnd::Value userInfo;
        fnd::Value notice;
    };
    // The names and keys are spelled out instead of taken from the constants, so a changed
    // constant value fails here. The cases with empty user info pin the defaults: a missing volume
    // is reported as 0.0 and a missing mute state as false.
    const std::vector<Case> cases = {
        {"ovOutputDeviceSwitchNotification", fnd::Value{{"DeviceID", int64_t{42}}},
         fnd::Value{{"AirPlayConnected", true}}},
        {"ovOutputDeviceSwitchNotification", fnd::Value{{"DeviceID", int64_t{7}}},
         fnd::Value{{"AirPlayConnected", false}}},
        {"kFaceTimeIsStartedNotification", {}, fnd::Value{{"FaceTimeRunning", true}}},
        {"kFaceTimeEndedNotification", {}, fnd::Value{{"FaceTimeRunning", false}}},
        {"kSystemVolumeUpdatedNotification", fnd::Value{{"CurrentMacVolume", 0.5}},
         fnd::Value{{"CurrentMacVolume", 0.5}}},
        {"kSystemVolumeUpdatedNotification", {}, fnd::Value{{"CurrentMacVolume", 0.0}}},
        {"MacMuteStateDidChangeNotification", fnd::Value{{"MacVolumeMuteState", true}},
         fnd::Value{{"MacVolumeMuteState", true}}},
        {"MacMuteStateDidChangeNotification", {}, fnd::Value{{"MacVolumeMuteState", false}}},
        {"OrvoDeviceUninstalledNotification", {}, fnd::Value{{"OrvoDeviceInstalled", false}}},
        {"DeviceProfileUpdatedNotification",
         {},
         fnd::Value{{"ShowHeadphoneState", true}, {"ShouldDisable3DState", true}}},
    };
    for (const Case& c : cases) {
        post(c.name, c.userInfo);
        const auto sent = takeSent();
        // Asserted, not just expected, because the next line indexes sent[0].
        ASSERT_EQ(sent.size(), 1u) << c.name;
        EXPECT_EQ(sent[0], c.notice) << c.name;
    }
    profile = 1;
    post("DeviceProfileUpdatedNotification");
    EXPECT_EQ(takeSent(), (std::vector<fnd::Value>{{{"ShowHeadphoneState", false}, {"ShouldDisable3DState", true}}}));
}

TEST_F(OVRemoteActionSenderTest, VolumeNoticesPauseWhileThePhoneDragsTheVolume) {
    sender->beginIgnoringVolumeEvents();
    post("kSystemVolumeUpdatedNotification", fnd::Value{{"CurrentMacVolume", 0.3}});
    // The mute change is posted during the pause to show that the flag holds back volume notices
    // alone: two posts, one notice.
    post("MacMuteStateDidChangeNotification", fnd::Value{{"MacVolumeMuteState", true}});
    EXPECT_EQ(takeSent(), (std::vector<fnd::Value>{{{"MacVolumeMuteState", true}}})) << "only the volume pauses";
    sender->endIgnoringVolumeEvents();
    post("kSystemVolumeUpdatedNotification", fnd::Value{{"CurrentMacVolume", 0.3}});
    EXPECT_EQ(takeSent().size(), 1u);
}

TEST_F(OVRemoteActionSenderTest, ANotificationFromAnotherThreadIsSentOnTheMainThreadWhileTheSenderLives) {
    std::thread([] { post("kFaceTimeIsStartedNotification"); }).join();
    // The post has finished, since the thread was joined, but its block is still waiting in the
    // main queue, which this thread has not yet run.
    EXPECT_TRUE(remote.packets().empty()) << "the session lives on the main thread";
    ASSERT_TRUE(fnd::test::eventually([&] { return !remote.packets().empty(); }));
    EXPECT_EQ(takeSent(), (std::vector<fnd::Value>{{{"FaceTimeRunning", true}}}));

    std::thread([] { post("kFaceTimeEndedNotification"); }).join();
    // The sender goes away while the block for this notification is still queued, so the block
    // must find the cell gone when it runs.
    sender.reset();
    // Gives the main loop several turns so that the leftover block gets its chance to run; without
    // them the final check could pass simply because nothing had been delivered.
    for (int i = 0; i < 5; ++i) {
        fnd::RunLoop::main().runOnce();
    }
    post("kFaceTimeEndedNotification");
    EXPECT_TRUE(remote.packets().empty()) << "a sender that is gone sends nothing";
}

} // namespace

// The speaker on the desktop back end, over a private sound server with two sinks.
#include "app/devices/DeviceFunctions.h"
#include "app/devices/OVMacSpeaker.h"
#include "frameworks/audiohelper/LTAudioDeviceMonitor.h"
#include "platform/audio/hal/System.h"
#include "platform/audio/hal/desktop/DesktopBackend.h"
#include "platform/audio/hal/testsupport/DesktopTestServer.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using namespace hal;

// Installs the desktop back end on the shared audio system, connected to a server of the test's
// own, and takes it out again after the test.
class OVMacSpeakerDesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        ORVO_REQUIRE_DESKTOP_SERVER(server);
        DesktopBackend::Options options;
        options.runtimeDirectory = server.runtimeDirectory();
        options.serverVariable = std::string();
        backend = DesktopBackend::install(options, System::shared());
        ASSERT_TRUE(backend->waitUntilReady(30)) << "no connection to the test server";
        settle();
    }
    void TearDown() override {
        // The pointer is still empty when SetUp ended before the installation.
        if (backend) {
            backend->uninstall();
        }
        settle();
    }
    // First waits for the back end, then runs the main loop three times, because a block handled
    // in one pass may queue another for the next.
    void settle() {
        if (backend) {
            backend->sync();
        }
        for (int i = 0; i < 3; ++i) {
            fnd::RunLoop::main().runOnce();
        }
    }
    // The server's events arrive from its own connection: a bounded poll is all that can tell when they did.
    bool settleUntil(const std::function<bool()>& done) {
        for (int pass = 0; pass < 2000; ++pass) {
            if (done()) {
                return true;
            }
            settle();
        }
        // One last check, since the final settle may have brought the awaited state.
        return done();
    }
    ObjectID sink(const std::string& name) const { return backend->deviceWithUID(name); }

    // Declared before the back end, so it is destroyed after it: members go in reverse order.
    test::DesktopTestServer server{{"module-null-sink sink_name=ci_other rate=48000 channels=2 "
                                    "sink_properties=device.description=Other"}};
    std::shared_ptr<DesktopBackend> backend;
};

TEST_F(OVMacSpeakerDesktopTest, FollowsTheDefaultOutputAndKeepsTheBalance) {
    const ObjectID out = sink(test::DesktopTestServer::kOutputSink);
    const ObjectID other = sink("ci_other");
    ASSERT_NE(out, 0u);
    ASSERT_NE(other, 0u);
    setDefaultOutputDevice(out);
    // The first switch must have arrived before the speaker begins, so that the only switch it has
    // to follow is the one to the second sink.
    ASSERT_TRUE(settleUntil([&] { return defaultOutputDevice() == out; }));

    auto monitor = std::make_shared<LTAudioDeviceMonitor>();
    OVMacSpeaker speaker(out, monitor);
    speaker.begin();
    setDefaultOutputDevice(other);
    ASSERT_TRUE(settleUntil([&] { return speaker.currentDeviceId() == other; }));

    int reported = 0;
    // Added after the switch and limited to this speaker as sender, so the count reflects the
    // volume change below.
    auto observation = fnd::NotificationCenter::defaultCenter().addObserver(
        OVMacSpeaker::kSystemVolumeUpdatedNotification, &speaker, nullptr,
        [&](const fnd::NotificationCenter::Notification&) { ++reported; });
    // An off-centre balance gives the channels unequal levels; setVolume has to scale both by the
    // same factor for the 0.25 to survive.
    setBalanceOfDevice(other, 0.25f);
    speaker.setVolume(0.6f);
    EXPECT_TRUE(settleUntil([&] { return reported > 0; }));
    EXPECT_NEAR(speaker.volume(), 0.6f, 0.01f);
    EXPECT_NEAR(balanceOfDevice(other), 0.25f, 0.02f);
    EXPECT_FALSE(speaker.isMute());
    speaker.end();
}

} // namespace

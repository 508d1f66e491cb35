// The device code on the desktop back end, over a private sound server, with the driver in the plug-in host.
#include "app/devices/DeviceFunctions.h"
#include "app/devices/OrvoDeviceManager.h"
#include "driver/testsupport/DriverTestFixture.h"
#include "platform/audio/hal/Properties.h"
#include "platform/audio/hal/desktop/DesktopBackend.h"
#include "platform/audio/hal/testsupport/DesktopTestServer.h"
#include "platform/foundation/RunLoop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace hal;

// Runs the device code against a sound server of the test's own. The back end is installed into
// System::shared(), because the device functions under test go through that one object and take no
// system argument.
class DesktopDevicesTest : public drivertest::DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        ORVO_REQUIRE_DESKTOP_SERVER(server);
        DesktopBackend::Options options;
        options.runtimeDirectory = server.runtimeDirectory();
        options.serverVariable = std::string();
        backend = DesktopBackend::install(options, System::shared());
        ASSERT_TRUE(backend->waitUntilReady(30)) << "no connection to the test server";
        settle();
    }
    void TearDown() override {
        // GoogleTest calls TearDown even when SetUp failed or skipped, so backend may still be
        // null here.
        if (backend) {
            backend->uninstall();
        }
        settle();
        DriverTest::TearDown();
    }
    // Brings the back end up to date, then turns the main run loop three times so that queued
    // callbacks, and ones they queue in turn, get a chance to run before the test looks at the
    // devices.
    void settle() {
        if (backend) {
            backend->sync();
        }
        for (int i = 0; i < 3; ++i) {
            fnd::RunLoop::main().runOnce();
        }
    }
    ObjectID sink(const std::string& name) const { return backend->deviceWithUID(name); }

    test::DesktopTestServer server{{"module-null-sink sink_name=ci_other rate=48000 channels=2 "
                                    "sink_properties=device.description=Other"}};
    // Declared after server, so this reference is released first, while the server still exists.
    std::shared_ptr<DesktopBackend> backend;
};

TEST_F(DesktopDevicesTest, ListsTheServersSinksAndLeavesTheVirtualDeviceOut) {
    const ObjectID out = sink(test::DesktopTestServer::kOutputSink);
    const ObjectID other = sink("ci_other");
    ASSERT_NE(out, 0u);
    ASSERT_NE(other, 0u);
    // The virtual device stays reachable by UID although reloadDevicesExcludingVirtual leaves it
    // out below.
    EXPECT_EQ(deviceForUID(OrvoDeviceManager::kVirtualDeviceUID), device()) << "found by its UID";

    auto manager = OrvoDeviceManager::create();
    std::vector<ObjectID> listed;
    for (const Device& d : manager->devicelist().devices()) {
        listed.push_back(d.id());
    }
    EXPECT_NE(std::find(listed.begin(), listed.end(), device()), listed.end()) << "the full list holds it";
    std::vector<ObjectID> physical;
    for (const Device& d : manager->reloadDevicesExcludingVirtual()) {
        physical.push_back(d.id());
        EXPECT_EQ(d.name().find('\n'), std::string::npos);
    }
    EXPECT_EQ(std::find(physical.begin(), physical.end(), device()), physical.end());
    EXPECT_NE(std::find(physical.begin(), physical.end(), out), physical.end());
    EXPECT_NE(std::find(physical.begin(), physical.end(), other), physical.end());
    EXPECT_EQ(manager->deviceIDForUID("ci_other"), other);
}

TEST_F(DesktopDevicesTest, DefaultOutputVolumeMuteAndBalanceRoundTrip) {
    const ObjectID other = sink("ci_other");
    ASSERT_NE(other, 0u);
    setDefaultOutputDevice(other);
    EXPECT_EQ(defaultOutputDevice(), other);
    EXPECT_EQ(OrvoDeviceManager::currentOutputDeviceUID(), "ci_other");

    const PropertyAddress volume{kAudioDevicePropertyVolumeScalar, kAudioObjectPropertyScopeOutput, 0};
    // A level above zero is needed first: without a stereo pan the balance is worked out from the
    // channel volumes, and a silent device reads as 0.5 whatever was set. From 0.5, balance 0.75
    // gives left 0.25 and right 0.5, which reads back as 0.25 / 0.5 * 0.5 + 0.5 = 0.75.
    ASSERT_EQ(System::shared().setProperty(other, volume, 0.5f), kAudioHardwareNoError);
    EXPECT_NEAR(volumeOfDevice(other).value_or(-1), 0.5f, 1e-3);
    EXPECT_TRUE(isBalanceSettable(other));
    setBalanceOfDevice(other, 0.75f);
    EXPECT_NEAR(balanceOfDevice(other), 0.75f, 0.01f);
    setBalanceOfDevice(other, 0.5f);
    EXPECT_NEAR(balanceOfDevice(other), 0.5f, 0.01f);

    const PropertyAddress mute{kAudioDevicePropertyMute, kAudioObjectPropertyScopeOutput, 0};
    ASSERT_EQ(System::shared().setProperty(other, mute, uint32_t{1}), kAudioHardwareNoError);
    // Compared as an optional, so an unreadable mute fails both this check and the one for false.
    EXPECT_EQ(isDeviceMuted(other), true);
    ASSERT_EQ(System::shared().setProperty(other, mute, uint32_t{0}), kAudioHardwareNoError);
    EXPECT_EQ(isDeviceMuted(other), false);
}

} // namespace

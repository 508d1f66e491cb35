#include "frameworks/audiohelper/LTVolumeLeveller.h"

#include "frameworks/audiohelper/LTAudioDeviceMonitor.h"
#include "platform/audio/hal/Properties.h"
#include "platform/audio/hal/System.h"
#include "platform/audio/hal/sim/SimulatedBackend.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace hal;

const PropertyAddress kVolume{kAudioDevicePropertyVolumeScalar, kAudioObjectPropertyScopeOutput, 0};
const PropertyAddress kMute{kAudioDevicePropertyMute, kAudioObjectPropertyScopeOutput, 0};

class LTVolumeLevellerTest : public ::testing::Test {
protected:
    void SetUp() override {
        sim = SimulatedBackend::install();
        DeviceDescription d;
        d.name = "OrvoAudio";
        d.transportType = kAudioDeviceTransportTypeVirtual;
        from = sim->addDevice(d);
        d.name = "Speakers";
        d.transportType = kAudioDeviceTransportTypeBuiltIn;
        to = sim->addDevice(d);
    }
    void TearDown() override {
        sim->uninstall();
        settle();
    }
    // The simulated back end reports on the calling thread; its listeners wait on the main queue.
    static void settle() {
        for (int i = 0; i < 3; ++i) {
            fnd::RunLoop::main().runOnce();
        }
    }
    float volumeOf(ObjectID device) {
        float volume = 0;
        System::shared().getProperty(device, kVolume, volume);
        return volume;
    }

    std::shared_ptr<SimulatedBackend> sim;
    ObjectID from = 0;
    ObjectID to = 0;
};

TEST_F(LTVolumeLevellerTest, CarriesTheVirtualDevicesVolumeAndMuteToThePlayedDevice) {
    std::vector<double> announced;
    auto observation = fnd::NotificationCenter::defaultCenter().addObserver(
        LTVolumeLeveller::kFromDeviceVolumeChangeNotification, nullptr, nullptr,
        [&](const auto& n) { announced.push_back(n.userInfo["volume"].doubleValue()); });
    LTVolumeLeveller leveller(from, to);
    leveller.startMonitoring();
    ASSERT_EQ(System::shared().setProperty(from, kVolume, 0.3f), kAudioHardwareNoError);
    settle();
    EXPECT_FLOAT_EQ(volumeOf(to), 0.3f);
    ASSERT_EQ(System::shared().setProperty(from, kMute, uint32_t{1}), kAudioHardwareNoError);
    settle();
    uint32_t muted = 0;
    System::shared().getProperty(to, kMute, muted);
    EXPECT_EQ(muted, 1u);
    ASSERT_EQ(announced.size(), 2u);
    EXPECT_NEAR(announced[0], 0.3, 1e-6);

    leveller.stopMonitoring();
    EXPECT_FALSE(leveller.isMonitoring());
    System::shared().setProperty(from, kVolume, 0.9f);
    settle();
    EXPECT_FLOAT_EQ(volumeOf(to), 0.3f) << "stopped";
}

TEST_F(LTVolumeLevellerTest, RestoresTheCachedVolumeOnRequest) {
    System::shared().setProperty(to, kVolume, 0.6f);
    LTVolumeLeveller leveller(from, to);
    leveller.cacheDeviceVolume();
    EXPECT_FLOAT_EQ(leveller.cachedDeviceVolume(), 0.6f);
    System::shared().setProperty(to, kVolume, 0.1f);
    leveller.setDeviceVolume();
    EXPECT_FLOAT_EQ(volumeOf(to), 0.6f);
    leveller.setCachedVirtualVolumeLevel(0.4);
    leveller.setDeviceVolume();
    EXPECT_FLOAT_EQ(volumeOf(to), 0.4f);
}

TEST_F(LTVolumeLevellerTest, DeviceMonitorReportsEachAddedAndRemovedDeviceOnce) {
    LTAudioDeviceMonitor monitor;
    std::vector<std::string> heard;
    auto installed = std::make_shared<LTMonitorEvent>(LTMonitorEvent::kDeviceInstalled);
    auto removed = std::make_shared<LTMonitorEvent>(LTMonitorEvent::kDeviceUninstalled);
    monitor.addDeviceMonitorEvent(installed, [&](ObjectID id) { heard.push_back("+" + std::to_string(id)); });
    monitor.addDeviceMonitorEvent(removed, [&](ObjectID id) { heard.push_back("-" + std::to_string(id)); });
    DeviceDescription d;
    d.name = "Headset";
    const ObjectID headset = sim->addDevice(d);
    settle();
    sim->removeDevice(headset);
    settle();
    EXPECT_EQ(heard, (std::vector<std::string>{"+" + std::to_string(headset), "-" + std::to_string(headset)}));

    monitor.removeDeviceMonitor(installed);
    heard.clear();
    sim->addDevice(d);
    settle();
    EXPECT_TRUE(heard.empty());
}

} // namespace

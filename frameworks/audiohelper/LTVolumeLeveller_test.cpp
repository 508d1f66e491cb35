/*
 * Exercises the leveller and the device monitor against a simulated audio back end. Each test
 * changes a property or the device list, lets the main queue run through settle so that the
 * listeners fire, and then checks device state and posted notifications. The fixture supplies a
 * virtual source device and a built-in played device; the balance tests add played devices of
 * their own. Without settle between a change and its check, the listeners would not have run yet.
 */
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

// Element 0 is the main control and elements 1 and 2 the left and right channels, the same
// addresses the leveller uses.
const PropertyAddress kVolume{kAudioDevicePropertyVolumeScalar, kAudioObjectPropertyScopeOutput, 0};
const PropertyAddress kMute{kAudioDevicePropertyMute, kAudioObjectPropertyScopeOutput, 0};
const PropertyAddress kPan{kAudioDevicePropertyStereoPan, kAudioObjectPropertyScopeOutput, 0};
const PropertyAddress kLeft{kAudioDevicePropertyVolumeScalar, kAudioObjectPropertyScopeOutput, 1};
const PropertyAddress kRight{kAudioDevicePropertyVolumeScalar, kAudioObjectPropertyScopeOutput, 2};

class LTVolumeLevellerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Has to come before any device is added or property touched, as System::shared() is what
        // both the tests and the leveller talk to.
        sim = SimulatedBackend::install();
        DeviceDescription d;
        d.name = "OrvoAudio";
        d.transportType = kAudioDeviceTransportTypeVirtual;
        // The description is reused for the second device, with its name and transport type
        // changed; the rest stays at the defaults.
        from = sim->addDevice(d);
        d.name = "Speakers";
        d.transportType = kAudioDeviceTransportTypeBuiltIn;
        to = sim->addDevice(d);
    }
    void TearDown() override {
        sim->uninstall();
        // Runs what is still queued on the main queue, so that no leftover listener call reaches
        // the next test.
        settle();
    }
    // The simulated back end reports on the calling thread; its listeners wait on the main queue.
    static void settle() {
        // More than one turn, because a handled change can write properties itself, as the
        // leveller does, and so queue further listener calls.
        for (int i = 0; i < 3; ++i) {
            fnd::RunLoop::main().runOnce();
        }
    }
    float volumeOf(ObjectID device) {
        // A failed read leaves 0, so this helper is used while reads work.
        float volume = 0;
        System::shared().getProperty(device, kVolume, volume);
        return volume;
    }

    // A played device whose balance is a stereo pan, or (withPan false) the levels of its two channels.
    ObjectID addBalancedDevice(bool withPan) {
        DeviceDescription d;
        d.name = withPan ? "Panned" : "Two Channels";
        if (withPan) {
            d.stereoPan = 0.5f;
        } else {
            // Equal channels at 0.8 make the starting balance (0.8 - 0.8) / 0.8 * 0.5 + 0.5 = 0.5,
            // the same centre as the pan variant.
            d.volumes = {DeviceDescription::Volume{},
                         {kAudioObjectPropertyScopeOutput, 1, 0.8f, true},
                         {kAudioObjectPropertyScopeOutput, 2, 0.8f, true}};
        }
        return sim->addDevice(d);
    }
    // Leans the device to the left: pan 0.3, or the right channel at 0.8 × 0.6 against 0.8 (also 0.3).
    static void leanLeft(ObjectID device, bool withPan) {
        if (withPan) {
            // A fatal assertion needs a function returning void and leaves just this helper; the
            // test itself goes on.
            ASSERT_EQ(System::shared().setProperty(device, kPan, 0.3f), kAudioHardwareNoError);
        } else {
            ASSERT_EQ(System::shared().setProperty(device, kRight, 0.48f), kAudioHardwareNoError);
        }
    }
    static float read(ObjectID device, const PropertyAddress& address) {
        // Lies outside the range of volumes and pans, so a read that fails cannot pass for an
        // expected value.
        float value = -1;
        System::shared().getProperty(device, address, value);
        return value;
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
    // Set on the virtual device alone; the played device can reach 0.3 only through the leveller.
    ASSERT_EQ(System::shared().setProperty(from, kVolume, 0.3f), kAudioHardwareNoError);
    settle();
    EXPECT_FLOAT_EQ(volumeOf(to), 0.3f);
    ASSERT_EQ(System::shared().setProperty(from, kMute, uint32_t{1}), kAudioHardwareNoError);
    settle();
    uint32_t muted = 0;
    System::shared().getProperty(to, kMute, muted);
    EXPECT_EQ(muted, 1u);
    // One report for the volume and one for the mute. The mute report carries the volume as well,
    // since both are read each time, and the check posted on start has another name and is not
    // counted.
    ASSERT_EQ(announced.size(), 2u);
    EXPECT_NEAR(announced[0], 0.3, 1e-6);

    leveller.stopMonitoring();
    EXPECT_FALSE(leveller.isMonitoring());
    // Differs from the carried 0.3, so a listener left behind would show.
    System::shared().setProperty(from, kVolume, 0.9f);
    settle();
    EXPECT_FLOAT_EQ(volumeOf(to), 0.3f) << "stopped";
}

TEST_F(LTVolumeLevellerTest, RestoresTheCachedVolumeOnRequest) {
    System::shared().setProperty(to, kVolume, 0.6f);
    LTVolumeLeveller leveller(from, to);
    // Remembers 0.6; the device is then moved to 0.1 so that the restore has something to undo.
    leveller.cacheDeviceVolume();
    EXPECT_FLOAT_EQ(leveller.cachedDeviceVolume().value_or(-1), 0.6f);
    System::shared().setProperty(to, kVolume, 0.1f);
    leveller.setDeviceVolume();
    EXPECT_FLOAT_EQ(volumeOf(to), 0.6f);
    // A virtual level outranks the remembered 0.6, which stays cached but is not used.
    leveller.setCachedVirtualVolumeLevel(0.4);
    leveller.setDeviceVolume();
    EXPECT_FLOAT_EQ(volumeOf(to), 0.4f);
}

// A sound server that is going down answers reads with errors while the virtual device's listeners still fire: what
// cannot be read is neither carried to the played device nor reported, so the user's speakers never fall silent
// for it. The virtual device is turned all the way down and muted meanwhile, so a genuine read carries both.
TEST_F(LTVolumeLevellerTest, AFailedReadOfTheVirtualDeviceIsNeitherCarriedOverNorReported) {
    struct Case {
        const char* what;
        std::vector<PropertySelector> failing;
        float playedVolume;
        uint32_t playedMute;
        std::vector<std::string> reported;
    };
    // Each row lists what fails, then the state the played device ends in and the keys each report
    // may hold. With the volume failing, the device stays at its initial 0.5 but still takes the
    // mute; with the mute failing, it drops to 0 and stays unmuted.
    const std::vector<Case> cases = {
        {"volume", {kAudioDevicePropertyVolumeScalar}, 0.5f, 1, {"mute"}},
        {"mute", {kAudioDevicePropertyMute}, 0.0f, 0, {"volume"}},
        {"volume and mute", {kAudioDevicePropertyVolumeScalar, kAudioDevicePropertyMute}, 0.5f, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The devices are shared by all cases, and the one before left the virtual device at 0 and
        // muted, so both start again from 0.5 and unmuted.
        ASSERT_EQ(System::shared().setProperty(from, kVolume, 0.5f), kAudioHardwareNoError);
        ASSERT_EQ(System::shared().setProperty(from, kMute, uint32_t{0}), kAudioHardwareNoError);
        ASSERT_EQ(System::shared().setProperty(to, kVolume, 0.5f), kAudioHardwareNoError);
        ASSERT_EQ(System::shared().setProperty(to, kMute, uint32_t{0}), kAudioHardwareNoError);
        std::vector<std::vector<std::string>> reports;
        auto observation = fnd::NotificationCenter::defaultCenter().addObserver(
            LTVolumeLeveller::kFromDeviceVolumeChangeNotification, nullptr, nullptr, [&](const auto& n) {
                std::vector<std::string> keys;
                for (const char* key : {"volume", "mute"}) {
                    // Looks for the key itself, as reading a missing entry would not tell it apart
                    // from a 0 or a false.
                    if (n.userInfo.find(key) != nullptr) {
                        keys.push_back(key);
                    }
                }
                reports.push_back(keys);
            });
        LTVolumeLeveller leveller(from, to);
        leveller.startMonitoring();
        // Starts after monitoring is set up, so the failures hit the listener calls and not the
        // setup.
        sim->failReads(c.failing);
        ASSERT_EQ(System::shared().setProperty(from, kVolume, 0.0f), kAudioHardwareNoError);
        ASSERT_EQ(System::shared().setProperty(from, kMute, uint32_t{1}), kAudioHardwareNoError);
        // Has to run while reads still fail: the listeners fetch the values when they are called,
        // not when the property changes.
        settle();
        // Ends the failures before the checks, which read the played device through the same
        // properties.
        sim->failReads({});
        leveller.stopMonitoring();

        EXPECT_FLOAT_EQ(volumeOf(to), c.playedVolume);
        // Neither 0 nor 1, so a read that fails cannot match an expected mute.
        uint32_t muted = 9;
        System::shared().getProperty(to, kMute, muted);
        EXPECT_EQ(muted, c.playedMute);
        // Two changes can bring more than one report, so each is checked for its keys and their
        // number is left open.
        for (const auto& keys : reports) {
            EXPECT_EQ(keys, c.reported);
        }
        EXPECT_EQ(reports.empty(), c.reported.empty()) << "a change that reads as nothing is not reported";
    }
}

// The played device's volume cannot be read before playthrough starts: nothing is remembered for it, and with no
// level of the virtual device known either, its volume is left as it is.
TEST_F(LTVolumeLevellerTest, AnUnreadableVolumeIsNotRememberedNorRestored) {
    ASSERT_EQ(System::shared().setProperty(to, kVolume, 0.6f), kAudioHardwareNoError);
    LTVolumeLeveller leveller(from, to);
    leveller.setCachedVirtualVolumeLevel(std::nullopt);
    // Covers both calls below: the first finds nothing to remember, and the second then writes the
    // mute but no volume.
    sim->failReads({kAudioDevicePropertyVolumeScalar});
    leveller.cacheDeviceVolume();
    leveller.setDeviceVolume();
    sim->failReads({});
    // Empty rather than 0, which a later restore would have applied as silence.
    EXPECT_FALSE(leveller.cachedDeviceVolume().has_value());
    EXPECT_FLOAT_EQ(volumeOf(to), 0.6f);
}

TEST_F(LTVolumeLevellerTest, EveryBalanceChangeOfThePlayedDeviceIsPostedAndTheLockCentresIt) {
    struct Case {
        bool withPan;
        bool locked;
    };
    // Both ways a device can express its balance, each with and without the lock.
    for (const Case c : {Case{true, false}, Case{true, true}, Case{false, false}, Case{false, true}}) {
        SCOPED_TRACE(testing::Message() << (c.withPan ? "pan" : "channel volumes") << (c.locked ? ", locked" : ""));
        // A new device per case, starting at the centre, so no case inherits the lean of another.
        const ObjectID played = addBalancedDevice(c.withPan);
        std::vector<fnd::Value> posted;
        auto observation = fnd::NotificationCenter::defaultCenter().addObserver(
            LTVolumeLeveller::kDeviceBalanceShiftNotification, nullptr, nullptr,
            [&](const auto& n) { posted.push_back(n.userInfo); });
        LTVolumeLeveller leveller(from, played);
        leveller.setLockBalanceToCenter(c.locked);
        leveller.startMonitoring();

        leanLeft(played, c.withPan);
        settle();
        // Fatal, because the next lines index the first entry. In the locked channel case the
        // centring writes both channels, and the calls that follow find the balance already
        // recorded.
        ASSERT_EQ(posted.size(), 1u) << "the lock's own centring is not a second shift";
        EXPECT_EQ(posted[0]["DeviceId"].intValue(), static_cast<int64_t>(played));
        // Both variants arrive at 0.3: the pan directly, the channels as (0.48 - 0.8) / 0.8 * 0.5
        // + 0.5.
        EXPECT_NEAR(posted[0]["DeviceBalance"].doubleValue(), 0.3, 1e-6);
        if (c.withPan) {
            EXPECT_FLOAT_EQ(read(played, kPan), c.locked ? 0.5f : 0.3f);
        } else {
            // The lock raises the right channel to the louder 0.8 instead of lowering the left to
            // 0.48.
            EXPECT_FLOAT_EQ(read(played, kRight), c.locked ? 0.8f : 0.48f);
        }

        // A followed volume change is no balance change.
        System::shared().setProperty(from, kVolume, 0.2f);
        settle();
        EXPECT_EQ(posted.size(), 1u);

        leveller.stopMonitoring();
        leanLeft(played, c.withPan);
        // In the unlocked cases the lean above repeats the value already set, so this second write
        // makes sure that the balance really moves after the stop.
        System::shared().setProperty(played, c.withPan ? kPan : kLeft, 0.1f);
        settle();
        EXPECT_EQ(posted.size(), 1u) << "stopped";
        sim->removeDevice(played);
        settle();
    }
}

TEST_F(LTVolumeLevellerTest, ResetBalanceCentresThePlayedDeviceWithoutReportingAShift) {
    for (const bool withPan : {true, false}) {
        SCOPED_TRACE(withPan ? "pan" : "channel volumes");
        const ObjectID played = addBalancedDevice(withPan);
        // Leans before monitoring starts, so 0.3 is the recorded baseline and the move to 0.5
        // would count as a shift if resetBalance did not record it.
        leanLeft(played, withPan);
        int posted = 0;
        auto observation = fnd::NotificationCenter::defaultCenter().addObserver(
            LTVolumeLeveller::kDeviceBalanceShiftNotification, nullptr, nullptr, [&](const auto&) { ++posted; });
        LTVolumeLeveller leveller(from, played);
        leveller.startMonitoring();
        leveller.resetBalance();
        // Lets the listener calls caused by the centring arrive; without this the count of 0 would
        // prove nothing.
        settle();
        if (withPan) {
            EXPECT_FLOAT_EQ(read(played, kPan), 0.5f);
        } else {
            // Levelled at the louder channel: centring never turns the sound down.
            EXPECT_FLOAT_EQ(read(played, kLeft), 0.8f);
            EXPECT_FLOAT_EQ(read(played, kRight), 0.8f);
        }
        EXPECT_EQ(posted, 0);
        sim->removeDevice(played);
        settle();
    }
}

TEST_F(LTVolumeLevellerTest, DeviceMonitorReportsEachAddedAndRemovedDeviceOnce) {
    // A separate monitor instead of the shared one, so its registrations end with the test.
    LTAudioDeviceMonitor monitor;
    std::vector<std::string> heard;
    auto installed = std::make_shared<LTMonitorEvent>(LTMonitorEvent::kDeviceInstalled);
    auto removed = std::make_shared<LTMonitorEvent>(LTMonitorEvent::kDeviceUninstalled);
    // The sign tells which handler ran, and the shared list shows the order of the calls as well
    // as their number.
    monitor.addDeviceMonitorEvent(installed, [&](ObjectID id) { heard.push_back("+" + std::to_string(id)); });
    monitor.addDeviceMonitorEvent(removed, [&](ObjectID id) { heard.push_back("-" + std::to_string(id)); });
    DeviceDescription d;
    d.name = "Headset";
    const ObjectID headset = sim->addDevice(d);
    // Runs before the removal, because the blocks read the device list when they are called; after
    // both changes the headset would be gone again and the comparison would find nothing.
    settle();
    sim->removeDevice(headset);
    settle();
    EXPECT_EQ(heard, (std::vector<std::string>{"+" + std::to_string(headset), "-" + std::to_string(headset)}));

    // Takes the same event object that was added. The uninstall registration stays, and an added
    // device gives it nothing to report, so the list has to stay empty.
    monitor.removeDeviceMonitor(installed);
    heard.clear();
    sim->addDevice(d);
    settle();
    EXPECT_TRUE(heard.empty());
}

} // namespace

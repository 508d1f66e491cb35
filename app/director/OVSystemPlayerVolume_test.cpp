#include "app/director/OVSystemPlayerVolume.h"

#include "app/director/testsupport/SystemPlayerFixture.h"
#include "frameworks/audiohelper/LTVolumeLeveller.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

using namespace directortest;
using devicestest::SimulatedDevices;
using hal::ObjectID;

const hal::PropertyAddress kVolume{hal::kAudioDevicePropertyVolumeScalar, hal::kAudioObjectPropertyScopeOutput, 0};
const hal::PropertyAddress kMute{hal::kAudioDevicePropertyMute, hal::kAudioObjectPropertyScopeOutput, 0};

class SystemPlayerVolumeTest : public SystemPlayerTest {
protected:
    // An output whose own volume the player may or may not set (when not, the engine scales by the virtual
    // device's volume).
    ObjectID addOutput(const char* name, bool settable) {
        auto d = SimulatedDevices::output(name, hal::kAudioDeviceTransportTypeUSB);
        d.volumes[0].scalar = 0.8f;
        d.volumes[0].settable = settable;
        return devices.sim->addDevice(d);
    }
    static float volumeOf(ObjectID device) {
        float volume = -1;
        hal::System::shared().getProperty(device, kVolume, volume);
        return volume;
    }
    static std::optional<double> stored(const char* key) {
        const fnd::Value value = fnd::UserDefaults::standardUserDefaults()->object(key);
        return value.isNumber() ? std::optional<double>(value.doubleValue()) : std::nullopt;
    }
    void setVirtual(float volume, bool muted) {
        ASSERT_EQ(hal::System::shared().setProperty(virtualDevice, kVolume, volume), hal::kAudioHardwareNoError);
        ASSERT_EQ(hal::System::shared().setProperty(virtualDevice, kMute, uint32_t(muted ? 1 : 0)),
                  hal::kAudioHardwareNoError);
        SimulatedDevices::settle();
    }
    void playOn(ObjectID output) {
        useActive(output);
        startPlaying();
    }
    void stop() {
        player->stopPlaythrough();
        SimulatedDevices::settle();
    }
};

// The sound server goes down under the running player: the virtual device's reads fail while its listeners and the
// follower's volume check still fire. What could not be read is neither stored for the next start nor given to the
// engine; what could be read still is.
TEST_F(SystemPlayerVolumeTest, FailedReadsStoreAndApplyNothing) {
    struct Case {
        const char* what;
        std::vector<hal::PropertySelector> failing;
        double storedLevel;
        bool storedMute;
        std::optional<double> factor;
    };
    const std::vector<Case> cases = {
        {"volume", {hal::kAudioDevicePropertyVolumeScalar}, 0.6, false, std::nullopt},
        {"mute", {hal::kAudioDevicePropertyMute}, 0.3, false, 0.3},
        {"balance", {hal::kAudioDevicePropertyStereoPan}, 0.3, true, 0.0},
        {"device",
         {hal::kAudioHardwarePropertyDefaultOutputDevice, hal::kAudioDevicePropertyDeviceIsAlive},
         0.3,
         true,
         0.0},
        {"every read",
         {hal::kAudioDevicePropertyVolumeScalar, hal::kAudioDevicePropertyMute, hal::kAudioDevicePropertyStereoPan,
          hal::kAudioHardwarePropertyDefaultOutputDevice, hal::kAudioDevicePropertyDeviceIsAlive},
         0.6,
         false,
         std::nullopt},
    };
    const ObjectID fixed = addOutput("Fixed", false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OVSystemPlayerVolume::cache(0.6f, false);
        setVirtual(0.6f, false);
        playOn(fixed);
        FakeEngine& e = engine();
        ASSERT_TRUE(e.usesSystemVolumeFactor);
        e.systemVolumeFactor.reset();

        devices.sim->failReads(c.failing);
        setVirtual(0.3f, true);
        for (const char* name : {LTVolumeLeveller::kFromDeviceVolumeChangeNotification,
                                 LTVolumeLeveller::kDriverVolumeCheckNotification}) {
            fnd::NotificationCenter::defaultCenter().post(name);
            SimulatedDevices::settle();
        }
        devices.sim->failReads({});

        EXPECT_NEAR(stored(OVSystemPlayer::kCachedVirtualVolumeLevel).value_or(-1), c.storedLevel, 1e-6);
        EXPECT_EQ(fnd::UserDefaults::standardUserDefaults()->boolForKey(OVSystemPlayer::kCachedVirtualVolumeMuteState),
                  c.storedMute);
        ASSERT_EQ(e.systemVolumeFactor.has_value(), c.factor.has_value());
        if (c.factor) {
            EXPECT_NEAR(*e.systemVolumeFactor, *c.factor, 1e-6);
        }
        stop();
    }
}

// What the settings hold from an earlier run, as a new start takes it: the follower sets the played device to the
// stored level, and an engine on a device without its own volume scales by it. A stored 0 stands only when it was
// read from the virtual device; earlier versions stored 0 for a read that failed.
TEST_F(SystemPlayerVolumeTest, AStoredSilenceIsAppliedAtStartOnlyWhenTheUserSetIt) {
    struct Case {
        const char* what;
        fnd::Value level;
        fnd::Value userSet;
        float played;
        double factor;
    };
    const fnd::Value none;
    const std::vector<Case> cases = {
        {"0 left by a failed read", fnd::Value(0.0), none, 0.8f, 1.0},
        {"0 the user set", fnd::Value(0.0), fnd::Value(0.0), 0.0f, 0.0},
        {"0 over a level the user set", fnd::Value(0.0), fnd::Value(0.5), 0.8f, 1.0},
        {"a level from before the record", fnd::Value(0.4), none, 0.4f, 0.4},
        {"out of range", fnd::Value(7.0), none, 0.8f, 1.0},
        {"not a number", fnd::Value("loud"), none, 0.8f, 1.0},
        {"nothing stored", none, none, 1.0f, 1.0},
    };
    const ObjectID settable = addOutput("Settable", true);
    const ObjectID fixed = addOutput("Fixed", false);
    auto defaults = fnd::UserDefaults::standardUserDefaults();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(hal::System::shared().setProperty(settable, kVolume, 0.8f), hal::kAudioHardwareNoError);
        for (const auto& [key, value] : {std::pair{OVSystemPlayer::kCachedVirtualVolumeLevel, c.level},
                                         std::pair{OVSystemPlayerVolume::kUserSetVirtualVolumeLevel, c.userSet}}) {
            if (value.isNull()) {
                defaults->removeObject(key);
            } else {
                defaults->setObject(key, value);
            }
        }
        // The virtual device's own volume cannot be read yet (its server is coming back), so what the start applies
        // comes from the settings alone.
        devices.sim->failReads({hal::kAudioDevicePropertyVolumeScalar});
        playOn(settable);
        stop();
        playOn(fixed);
        stop();
        devices.sim->failReads({});
        // With nothing stored the level's default, 1, applies.
        EXPECT_FLOAT_EQ(volumeOf(settable), c.played);
        EXPECT_EQ(engine().systemVolumeFactor, c.factor);
    }
}

// The user turns the virtual device all the way down: the read 0 is recorded as the user's, and the next run starts
// silent as the user left it.
TEST_F(SystemPlayerVolumeTest, ASilenceReadFromTheDeviceHoldsAtTheNextStart) {
    const ObjectID fixed = addOutput("Fixed", false);
    playOn(fixed);
    setVirtual(0.0f, false);
    fnd::NotificationCenter::defaultCenter().post(LTVolumeLeveller::kFromDeviceVolumeChangeNotification);
    SimulatedDevices::settle();
    EXPECT_EQ(engine().systemVolumeFactor, 0.0);
    stop();

    setVirtual(0.7f, false);
    player = makePlayer();
    devices.sim->failReads({hal::kAudioDevicePropertyVolumeScalar});
    playOn(fixed);
    devices.sim->failReads({});
    EXPECT_EQ(OVSystemPlayerVolume::cachedVirtualVolumeLevel(), 0.0);
    EXPECT_EQ(engine().systemVolumeFactor, 0.0) << "the stored silence, not the unread device";
}

} // namespace

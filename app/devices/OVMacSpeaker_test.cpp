/*
 * Checks the speaker against simulated devices whose volume controls each test picks element by
 * element. The fixture records the speaker's two kinds of notification in order of arrival,
 * whoever sends them. Tests of setting and reading use a speaker that was never begun, since those
 * calls go straight to the device; tests of following and reporting call begin and then run the
 * main loop until the expected posts have come.
 */
#include "app/devices/OVMacSpeaker.h"

#include "app/devices/SpeakerChannelFunctions.h"
#include "app/devices/testsupport/SimulatedDevices.h"
#include "frameworks/audiohelper/LTAudioDeviceMonitor.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using devicestest::SimulatedDevices;
using hal::ObjectID;

namespace {

// Volume scalars of a device's master, left and right elements; an absent value: the device has no such control.
struct Levels {
    // Index 0 in the arrays built from these fields, followed by left as 1 and right as 2, so that
    // an array index is also the element number.
    std::optional<float> master;
    std::optional<float> left;
    std::optional<float> right;
};

hal::DeviceDescription speakerDescription(const std::string& name, const Levels& levels) {
    auto d = SimulatedDevices::output(name, hal::kAudioDeviceTransportTypeUSB);
    // The template's own volume controls are dropped, so that an absent level really means a
    // missing control and not a default one.
    d.volumes.clear();
    const std::optional<float> byElement[] = {levels.master, levels.left, levels.right};
    for (uint32_t element = 0; element < 3; ++element) {
        if (byElement[element]) {
            hal::DeviceDescription::Volume v;
            v.element = element;
            v.scalar = *byElement[element];
            d.volumes.push_back(v);
        }
    }
    d.mutes.clear();
    // Mute controls exist on all three elements whatever the levels, so the mute tests do not
    // depend on which volumes a case has.
    for (uint32_t element = 0; element < 3; ++element) {
        hal::DeviceDescription::Mute m;
        m.element = element;
        d.mutes.push_back(m);
    }
    return d;
}

// Tells a missing control from a level of zero: a failed read gives no value.
std::optional<float> read(ObjectID device, uint32_t element) {
    float value = -1;
    if (getChannelVolume(device, false, element, value) != hal::kAudioHardwareNoError) {
        return std::nullopt;
    }
    return value;
}

// Holds the simulated system, a monitor of its own and the record of posts, all fresh for each
// test.
class OVMacSpeakerTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name :
             {OVMacSpeaker::kSystemVolumeUpdatedNotification, OVMacSpeaker::kMacMuteStateDidChangeNotification}) {
            // The returned observations are stored so that they last as long as the fixture; no
            // sender is given, so a test can check the sender itself.
            observations.push_back(fnd::NotificationCenter::defaultCenter().addObserver(
                name, nullptr, nullptr,
                [this](const fnd::NotificationCenter::Notification& n) { posted.push_back(n); }));
        }
    }

    ObjectID add(const std::string& name, const Levels& levels) {
        return devices.sim->addDevice(speakerDescription(name, levels));
    }

    // Comes first so that the simulated system is in place before the monitor is made and outlives
    // it.
    SimulatedDevices devices;
    std::shared_ptr<LTAudioDeviceMonitor> monitor = std::make_shared<LTAudioDeviceMonitor>();
    // Declared before the observations, which are destroyed first; their blocks write into this
    // vector.
    std::vector<fnd::NotificationCenter::Notification> posted;
    std::vector<std::shared_ptr<fnd::NotificationCenter::Observation>> observations;
};

// Covers each branch of setVolume for volumes above zero, with a new device for every case.
TEST_F(OVMacSpeakerTest, SetVolumeKeepsTheChannelRatio) {
    struct Case {
        const char* name;
        Levels before;
        float volume;
        Levels after;
    };
    // In "right louder" the left side becomes 0.9 * 0.3 / 0.6 = 0.45. In "one channel silent" the
    // ratio is 0, so the left side stays at 0 while the right takes 0.8. The last two cases show
    // that writes to missing controls change nothing else.
    const Case cases[] = {
        {"left louder", {1.0f, 0.8f, 0.4f}, 0.5f, {0.5f, 0.5f, 0.25f}},
        {"right louder", {1.0f, 0.3f, 0.6f}, 0.9f, {0.9f, 0.45f, 0.9f}},
        {"level channels", {1.0f, 0.7f, 0.7f}, 0.2f, {0.2f, 0.2f, 0.2f}},
        // Both silent leave no ratio: the channels are set level instead of dividing by zero.
        {"both channels silent", {1.0f, 0.0f, 0.0f}, 0.6f, {0.6f, 0.6f, 0.6f}},
        {"one channel silent", {1.0f, 0.0f, 0.5f}, 0.8f, {0.8f, 0.0f, 0.8f}},
        {"no master control", {std::nullopt, 0.8f, 0.4f}, 0.5f, {std::nullopt, 0.5f, 0.25f}},
        {"master only", {0.3f, std::nullopt, std::nullopt}, 0.7f, {0.7f, std::nullopt, std::nullopt}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ObjectID device = add(c.name, c.before);
        OVMacSpeaker speaker(device, monitor);
        speaker.setVolume(c.volume);
        const std::optional<float> got[] = {read(device, 0), read(device, 1), read(device, 2)};
        const std::optional<float> want[] = {c.after.master, c.after.left, c.after.right};
        for (int element = 0; element < 3; ++element) {
            // Must stop the test on a mismatch, because the comparison below dereferences both
            // values.
            ASSERT_EQ(got[element].has_value(), want[element].has_value()) << "element " << element;
            if (want[element]) {
                EXPECT_FLOAT_EQ(*got[element], *want[element]) << "element " << element;
            }
        }
        EXPECT_FALSE(speaker.isMute());
    }
}

TEST_F(OVMacSpeakerTest, VolumeFallsBackFromMasterToLouderChannelToFull) {
    struct Case {
        const char* name;
        Levels levels;
        float volume;
    };
    // The first case has a channel louder than the master, which shows that the master wins and
    // not the maximum of all three.
    const Case cases[] = {
        {"master", {0.4f, 0.9f, 0.2f}, 0.4f},
        {"louder channel", {std::nullopt, 0.3f, 0.6f}, 0.6f},
        {"nothing reads", {std::nullopt, std::nullopt, std::nullopt}, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OVMacSpeaker speaker(add(c.name, c.levels), monitor);
        EXPECT_FLOAT_EQ(speaker.volume(), c.volume);
    }
    // No device has this id, so each read fails and the fallbacks answer: full volume and not
    // muted.
    OVMacSpeaker absent(9999, monitor);
    EXPECT_FLOAT_EQ(absent.volume(), 1.0f);
    EXPECT_FALSE(absent.isMute());
}

TEST_F(OVMacSpeakerTest, ZeroVolumeMutesAndTheNextVolumeUnmutes) {
    const ObjectID device = add("Speaker", {1.0f, 1.0f, 1.0f});
    OVMacSpeaker speaker(device, monitor);
    speaker.setVolume(0);
    for (uint32_t element = 0; element < 3; ++element) {
        // Starts at 0 so that a failed read cannot pass for a muted element.
        uint32_t muted = 0;
        getChannelMute(device, false, element, muted);
        EXPECT_EQ(muted, 1u) << "element " << element;
    }
    EXPECT_TRUE(speaker.isMute());
    // The zero left the channels at 1.0, so their ratio is still 1 and all three elements land on
    // 0.5.
    speaker.setVolume(0.5f);
    EXPECT_FALSE(speaker.isMute());
    EXPECT_FLOAT_EQ(speaker.volume(), 0.5f);
}

// Muting the master element alone must produce both posts, mute before volume, with the volume
// unchanged at 0.6 because reading it takes no account of the mute.
TEST_F(OVMacSpeakerTest, MuteChangePostsMuteThenVolume) {
    const ObjectID device = add("Speaker", {0.6f, 0.6f, 0.6f});
    OVMacSpeaker speaker(device, monitor);
    speaker.begin();
    setChannelMute(device, false, 0, 1);
    ASSERT_TRUE(SimulatedDevices::runMainUntil([&] { return posted.size() >= 2; }));
    EXPECT_EQ(posted[0].name, OVMacSpeaker::kMacMuteStateDidChangeNotification);
    EXPECT_EQ(posted[0].object, &speaker);
    ASSERT_TRUE(posted[0].userInfo[OVMacSpeaker::kMacVolumeMuteStateKey].isBool());
    EXPECT_TRUE(posted[0].userInfo[OVMacSpeaker::kMacVolumeMuteStateKey].boolValue());
    EXPECT_EQ(posted[1].name, OVMacSpeaker::kSystemVolumeUpdatedNotification);
    EXPECT_FLOAT_EQ(static_cast<float>(posted[1].userInfo[OVMacSpeaker::kCurrentMacVolumeKey].doubleValue()), 0.6f);
    speaker.end();
}

TEST_F(OVMacSpeakerTest, FollowsTheDefaultOutputSwitch) {
    const ObjectID speakers = add("Speakers", {0.5f, 0.5f, 0.5f});
    const ObjectID headphones = add("Headphones", {0.5f, 0.5f, 0.5f});
    devices.setDefaultOutput(speakers);
    // Lets the first default-output change run its course before the speaker registers, so it is
    // not taken for a switch.
    SimulatedDevices::settle();
    OVMacSpeaker speaker(speakers, monitor);
    speaker.begin();

    setChannelVolume(speakers, false, 0, 0.25f);
    // Shows first that the listeners work on the starting device; without this the later silence
    // of the speakers would prove nothing.
    ASSERT_TRUE(SimulatedDevices::runMainUntil([&] { return !posted.empty(); }));
    EXPECT_FLOAT_EQ(static_cast<float>(posted.back().userInfo[OVMacSpeaker::kCurrentMacVolumeKey].doubleValue()),
                    0.25f);

    devices.setDefaultOutput(headphones);
    // The id changes in the same block that moves the listeners, so once it is seen the switch is
    // complete.
    ASSERT_TRUE(SimulatedDevices::runMainUntil([&] { return speaker.currentDeviceId() == headphones; }));
    posted.clear();
    // Listeners deliver in order, so once the headphones' change is reported a stray one from the speakers would
    // have been reported before it.
    setChannelVolume(speakers, false, 0, 0.1f);
    setChannelVolume(headphones, false, 0, 0.75f);
    ASSERT_TRUE(SimulatedDevices::runMainUntil([&] { return !posted.empty(); }));
    SimulatedDevices::settle();
    // Exactly one post: the headphones' 0.75 and not the speakers' 0.1.
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_FLOAT_EQ(static_cast<float>(posted[0].userInfo[OVMacSpeaker::kCurrentMacVolumeKey].doubleValue()), 0.75f);

    // Once ended, nothing is followed or reported: a listener of the test's own shows the change was delivered.
    speaker.end();
    // The second end finds nothing registered and must return without effect.
    speaker.end();
    posted.clear();
    bool delivered = false;
    const hal::PropertyListenerBlock sentinel([&](const auto&) { delivered = true; });
    // A switch after the end must be ignored too, which the unchanged device id confirms below.
    devices.setDefaultOutput(speakers);
    ASSERT_EQ(addChannelVolumeListener(headphones, false, 0, sentinel), hal::kAudioHardwareNoError);
    setChannelVolume(headphones, false, 0, 0.5f);
    ASSERT_TRUE(SimulatedDevices::runMainUntil([&] { return delivered; }));
    SimulatedDevices::settle();
    EXPECT_TRUE(posted.empty());
    EXPECT_EQ(speaker.currentDeviceId(), headphones);
    // The block refers to a local variable of this test, so it has to be gone before the test
    // returns.
    removeChannelVolumeListener(headphones, false, 0, sentinel);
}

TEST_F(OVMacSpeakerTest, FailedListenerRemovalIsLoggedAndBlocksCleared) {
    const ObjectID device = add("Speaker", {0.5f, 0.5f, 0.5f});
    OVMacSpeaker speaker(device, monitor);
    speaker.begin();
    // With the device gone before end, the removals fail, which is the path under test.
    devices.sim->removeDevice(device);
    // Capturing starts right before end, so the messages found come from the cleanup.
    fnd::LogCapture log;
    speaker.end();
    EXPECT_TRUE(log.contains("Playthrough Error: removeVolumeChangeListener"));
    EXPECT_TRUE(log.contains("Playthrough Error: removeMuteChangeListener"));
    // A block left in place after a failed removal would make the next end try the same removals
    // again.
    EXPECT_FALSE(speaker.volumeChangeCallback());
    EXPECT_FALSE(speaker.muteChangeCallback());
}

} // namespace

/*
 * Drives a director over simulated audio devices and checks its effects when an output turns mono,
 * when surround support is refreshed, when a profile is applied and when the capture approach
 * changes. The fixture prepares the effects and offers a recorder that subscribes to a
 * notification and keeps its posts. A test starts the recorder first, then calls the director or
 * posts a notice, and compares the effect states with what was received. Where the change comes
 * from the simulated device instead of a direct call, the test runs the main queue until the
 * result shows.
 */
#include "app/director/OrvoDirector.h"

#include "app/director/testsupport/DirectorFixture.h"
#include "app/effects/OVActionEvents.h"
#include "app/effects/OVAudioFilter.h"
#include "app/effects/OVEffectsConstants.h"
#include "app/effects/OVSurroundEffect.h"
#include "app/effects/OrvoAudioSystem.h"
#include "app/effects/OrvoEffectslist.h"
#include "engine/units/OrvoEffect.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using directortest::DirectorTest;
using Notification = fnd::NotificationCenter::Notification;

// Compared with the director's list as a whole vector, so the order matters too: the director
// collects identifiers in the order of its own fixed table.
const std::vector<std::string> kOnInProfile = {oveffects::kSurroundSoundIdentifier, oveffects::kPitchIdentifier};

class DirectorSurroundTest : public DirectorTest {
protected:
    void SetUp() override {
        DirectorTest::SetUp();
        withEffects();
    }
    // A missing effect reads as off, so a false result alone does not show that the effect exists.
    bool isOn(const char* identifier) {
        OVAudioFilter* effect = director.audioSystem().audioEffectFor(identifier);
        return effect && effect->isEnabled();
    }
    // Keeps every post of `name` on the default centre.
    std::vector<Notification>* record(const char* name) {
        // The observer's callback and the fixture each hold the list, so the raw pointer returned
        // here stays valid for the whole test.
        auto list = std::make_shared<std::vector<Notification>>();
        observations.push_back(fnd::NotificationCenter::defaultCenter().addObserver(
            name, nullptr, nullptr, [list](const Notification& n) { list->push_back(n); }));
        recorded.push_back(list);
        return list.get();
    }
    // A value that is not an array gives an empty list.
    static std::vector<std::string> identifiers(const fnd::Value& value) {
        std::vector<std::string> list;
        if (const fnd::Array* array = value.asArray()) {
            for (const fnd::Value& entry : *array) {
                list.push_back(entry.stringValue());
            }
        }
        return list;
    }
    void setChannels(hal::ObjectID device, uint32_t channels) {
        // The output scope is the one the director reads and listens to, so the change has to be
        // made there.
        devices.sim->setStreamFormat(device, hal::kAudioObjectPropertyScopeOutput, 48000, channels);
        SimulatedDevices::settle();
    }
    // The key holds true for stereo, the reverse of what its name suggests: monoState(false) asks
    // for an interruption.
    static fnd::Value monoState(bool stereo) { return fnd::Value{{OrvoDirector::kMonoChannelStateKey, stereo}}; }

    std::vector<std::shared_ptr<std::vector<Notification>>> recorded;
};

TEST_F(DirectorSurroundTest, AMonoOutputSwitchesTheEffectsOffUntilItTurnsStereo) {
    // The mono notice travels through the workspace centre, so the director has to be observing
    // before it is posted.
    director.begin();
    const hal::ObjectID headset = addOutput("Headset", 1);
    useActive(headset);
    auto* interrupted = record(OrvoDirector::kAudioEngineEffectInterruptedNotification);
    auto* cleared = record(OrvoDirector::kAudioEngineEffectInterruptionClearedNotification);

    fnd::NotificationCenter::workspaceCenter().post(OrvoDirector::kWorkspaceMonoChannelStateChangeNotification, nullptr,
                                                    monoState(false));
    EXPECT_EQ(interrupted->size(), 1u);
    ASSERT_TRUE(director.isEffectsInterrupted());
    EXPECT_EQ(director.interruptedEffectIds(), kOnInProfile);
    EXPECT_FALSE(isOn(oveffects::kSurroundSoundIdentifier));
    EXPECT_FALSE(isOn(oveffects::kPitchIdentifier));
    // The listener sits on the output that was active when the interruption began, and that
    // output's format change is what ends it further down.
    EXPECT_EQ(director.fxInterruptionClearanceDevice(), headset);

    // The virtual device and no device never end the interruption, nor does a notice while the output is mono.
    director.restoreInterruptedEffects(virtualDevice);
    director.restoreInterruptedEffects(0);
    fnd::NotificationCenter::workspaceCenter().post(OrvoDirector::kWorkspaceMonoChannelStateChangeNotification, nullptr,
                                                    monoState(true));
    EXPECT_TRUE(director.isEffectsInterrupted());
    EXPECT_TRUE(cleared->empty());

    // The output's own format change ends it.
    setChannels(headset, 2);
    // The restore runs in a listener block on the main queue, so the test has to run that queue
    // instead of checking at once.
    ASSERT_TRUE(SimulatedDevices::runMainUntil([&] { return !director.isEffectsInterrupted(); }));
    EXPECT_TRUE(isOn(oveffects::kSurroundSoundIdentifier));
    EXPECT_TRUE(isOn(oveffects::kPitchIdentifier));
    EXPECT_FALSE(director.interruptedEffectIds());
    EXPECT_FALSE(director.fxInterruptionClearanceDevice());
    // The earlier restore attempts returned before their post, which leaves exactly one from the
    // format change.
    ASSERT_EQ(cleared->size(), 1u);
    EXPECT_EQ(cleared->front().object, &director);
    EXPECT_EQ(identifiers(cleared->front().userInfo[OrvoDirector::kAudioEngineInterruptedEffectId]), kOnInProfile);
    director.end();
}

TEST_F(DirectorSurroundTest, OnlyAnOutputThatReadsAsOneChannelInterrupts) {
    // Adding a device and removing it again leaves an identifier whose format can no longer be
    // read.
    const hal::ObjectID gone = addOutput("Gone", 1);
    devices.sim->removeDevice(gone);
    SimulatedDevices::settle();
    struct Case {
        const char* name;
        hal::ObjectID device;
    };
    const Case cases[] = {
        {"stereo", addOutput("Stereo", 2)},
        {"5.1", addOutput("Receiver", 6)},
        // A format that does not read is no evidence of a mono output.
        {"unreadable", gone},
    };
    auto* interrupted = record(OrvoDirector::kAudioEngineEffectInterruptedNotification);
    // One director serves all the cases. Two channels, six channels and no reading each return
    // before the interrupted state is set, so no case leaves anything behind for the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        manager->setActiveDeviceId(c.device);
        director.interruptEffectsForMonoOutput();
        EXPECT_FALSE(director.isEffectsInterrupted());
        EXPECT_FALSE(director.fxInterruptionClearanceDevice());
        EXPECT_TRUE(isOn(oveffects::kSurroundSoundIdentifier));
    }
    EXPECT_TRUE(interrupted->empty());
}

TEST_F(DirectorSurroundTest, ASecondInterruptionMovesTheClearanceListenerInsteadOfAddingOne) {
    const hal::ObjectID first = addOutput("First", 1);
    const hal::ObjectID second = addOutput("Second", 1);
    manager->setActiveDeviceId(first);
    director.interruptEffectsForMonoOutput();
    manager->setActiveDeviceId(second);
    // The effects are already off here and this call finds none to add. The identifiers checked
    // below are therefore those kept from the first interruption; losing them would leave nothing
    // to restore.
    director.interruptEffectsForMonoOutput();
    EXPECT_EQ(director.fxInterruptionClearanceDevice(), second);
    EXPECT_EQ(director.interruptedEffectIds(), kOnInProfile);

    // The first output no longer listens: its return to stereo restores nothing.
    setChannels(first, 2);
    SimulatedDevices::settle();
    EXPECT_TRUE(director.isEffectsInterrupted());
    setChannels(second, 2);
    ASSERT_TRUE(SimulatedDevices::runMainUntil([&] { return !director.isEffectsInterrupted(); }));
    EXPECT_TRUE(isOn(oveffects::kSurroundSoundIdentifier));
}

TEST_F(DirectorSurroundTest, ADefaultOutputTheUserChoosesRestoresTheEffectsButTheVirtualDeviceDoesNot) {
    grantAccess();
    director.begin();
    ASSERT_TRUE(director.isSystemWideEnabled());
    const hal::ObjectID mono = addOutput("Mono", 1);
    const hal::ObjectID stereo = addOutput("Stereo", 2);

    useActive(mono);
    director.handleDeviceMonitorState(3, mono);
    ASSERT_TRUE(director.isEffectsInterrupted());
    EXPECT_FALSE(isOn(oveffects::kSurroundSoundIdentifier));

    // The virtual device is turned away before its channel count is read, so its own format cannot
    // end the interruption.
    director.handleDeviceMonitorState(3, virtualDevice);
    EXPECT_TRUE(director.isEffectsInterrupted());

    // Two channels on the new output are enough for a restore, although the mono output never
    // changed its format.
    useActive(stereo);
    director.handleDeviceMonitorState(3, stereo);
    EXPECT_FALSE(director.isEffectsInterrupted());
    EXPECT_TRUE(isOn(oveffects::kSurroundSoundIdentifier));
    EXPECT_TRUE(isOn(oveffects::kPitchIdentifier));
    director.end();
}

TEST_F(DirectorSurroundTest, SystemWidePlaybackOnAMonoOutputInterruptsUnlessTheUserKeepsEffectsOnMono) {
    grantAccess();
    const hal::ObjectID mono = addOutput("Mono", 1, hal::kAudioDeviceTransportTypeBluetooth);
    // The order matters because the director is not reset between passes. Keeping the effects on
    // leaves it uninterrupted for the second pass, whereas the reverse order would begin that pass
    // with the effects already off.
    for (const bool keepOnMono : {true, false}) {
        SCOPED_TRACE(keepOnMono);
        store(OVSystemPlayer::kMonoChannelFormatForBluetoothState, fnd::Value(keepOnMono));
        useActive(mono);
        director.enableSystemWidePlayback();
        EXPECT_EQ(director.isEffectsInterrupted(), !keepOnMono);
        EXPECT_EQ(isOn(oveffects::kSurroundSoundIdentifier), keepOnMono);
    }
}

TEST_F(DirectorSurroundTest, RefreshingSurroundSupportSwitchesOffOnlyWhatWasLeftOnWhileUnsupported) {
    auto* changed = record(OrvoDirector::kSurroundTypeFXSupportStateChangedNotification);
    auto* selection = record(OrvoDirector::kFXSelectionNotification);
    OrvoAudioSystem& system = director.audioSystem();

    // Everything supported: only the selection is announced, once per refresh and without duplicates.
    EXPECT_FALSE(director.refreshSurroundTypeFXSupport());
    EXPECT_TRUE(changed->empty());
    // Pitch is on in the profile as well, but it is not a surround-type effect and so does not
    // appear in the selection.
    ASSERT_EQ(selection->size(), 1u);
    EXPECT_EQ(identifiers(selection->back().userInfo[OrvoDirector::kEffectIdentifiersKey]),
              std::vector<std::string>{oveffects::kSurroundSoundIdentifier});

    // An unsupported effect that is off is marked supported and left off; the answer concerns 3D surround only.
    OVAudioFilter* ambience = system.systemAudioEffectslist().effectForIdentifier(oveffects::kAmbienceIdentifier);
    ASSERT_TRUE(ambience);
    ambience->setSupportedWithState(false);
    EXPECT_FALSE(director.refreshSurroundTypeFXSupport());
    EXPECT_TRUE(ambience->isSupported());
    // The support change is announced although nothing had to be switched off, hence a notice with
    // an empty list.
    ASSERT_EQ(changed->size(), 1u);
    EXPECT_TRUE(identifiers(changed->back().userInfo[OrvoDirector::kEffectIdentifiersKey]).empty());

    // 3D surround left on while unsupported, in both lists: switched off once, and supported in both again.
    for (OrvoEffectslist* list : {&system.systemAudioEffectslist(), &system.mediaPlayerEffectslist()}) {
        list->effectForIdentifier(oveffects::kSurroundSoundIdentifier)->setSupportedWithState(false);
    }
    EXPECT_TRUE(director.refreshSurroundTypeFXSupport());
    ASSERT_EQ(changed->size(), 2u);
    EXPECT_EQ(identifiers(changed->back().userInfo[OrvoDirector::kEffectIdentifiersKey]),
              std::vector<std::string>{oveffects::kSurroundSoundIdentifier});
    EXPECT_FALSE(isOn(oveffects::kSurroundSoundIdentifier));
    for (OrvoEffectslist* list : {&system.systemAudioEffectslist(), &system.mediaPlayerEffectslist()}) {
        EXPECT_TRUE(list->effectForIdentifier(oveffects::kSurroundSoundIdentifier)->isSupported());
    }
    // Both lists are supported again, so a repeated refresh answers false and posts no further
    // support notice. If one list had stayed unsupported, the count below would rise to 3.
    EXPECT_FALSE(director.refreshSurroundTypeFXSupport());
    EXPECT_EQ(changed->size(), 2u);
}

TEST_F(DirectorSurroundTest, AnAppliedProfileIsAnnouncedAndHeardOnlyWhileTheProductIsOn) {
    auto* profileChanges = record(OrvoDirector::kAudioProfileChangeNotification);
    auto* executed = record(OVActionEvents::kActionExecutedNotification);
    OVAudioFilter* surround = director.audioSystem().audioEffectFor(oveffects::kSurroundSoundIdentifier);
    ASSERT_TRUE(surround && surround->effect());
    // With the product off the director mutes the effects and still runs the announcing step, so
    // both passes expect an announcement and differ only in the mute state.
    for (const bool productOn : {false, true}) {
        SCOPED_TRACE(productOn);
        store(OrvoDirector::kOrvoState, fnd::Value(productOn));
        // The recorder keeps posts from both passes, so the count is taken relative to this point.
        const size_t before = executed->size();
        director.applyProfileChange();
        ASSERT_EQ(executed->size(), before + 1);
        EXPECT_EQ(executed->back().object, &director);
        EXPECT_EQ(executed->back().userInfo[OVActionEvents::kActionEventTypeKey].intValue(),
                  OrvoDirector::kProfileAppliedActionEvent);
        EXPECT_EQ(surround->effect()->isMute(), !productOn);
    }
    ASSERT_EQ(profileChanges->size(), 2u);
    EXPECT_EQ(profileChanges->front().object, &director);
}

TEST_F(DirectorSurroundTest, TheCaptureApproachDecidesWhetherTheStoredSpatialModeIsPlayed) {
    grantAccess();
    auto* surround = dynamic_cast<OVSurroundEffect*>(
        director.audioSystem().systemAudioEffectslist().effectForIdentifier(oveffects::kSurroundSoundIdentifier));
    ASSERT_TRUE(surround);
    // The director switches the player to multichannel only for a stored mode of 1, so that mode
    // is set before it begins.
    surround->applySurroundMode(1);
    director.begin();
    // The second pass shows that the stored mode survives a tap, during which the player is at 0,
    // and the third that the way back to the tap works too.
    for (const bool tap : {true, false, true}) {
        SCOPED_TRACE(tap);
        store(OVSystemPlayer::kShouldUseTapPlaythrough, fnd::Value(tap));
        fnd::NotificationCenter::defaultCenter().post(OrvoDirector::kPlaythroughApproachDidChangeNotification);
        SimulatedDevices::settle();
        ASSERT_TRUE(director.systemPlayer());
        EXPECT_EQ(surround->enableSpatialSurround(), !tap);
        EXPECT_EQ(director.systemPlayer()->playerSurroundMode(), tap ? 0u : 1u);
        // Each change tears playthrough down and restarts it. An observer left over from before
        // would make the next post run the handler twice.
        EXPECT_EQ(director.observerCount(OrvoDirector::kPlaythroughApproachDidChangeNotification), 1u);
    }
    director.end();
}

TEST_F(DirectorSurroundTest, SurroundTypeQuestions) {
    for (const char* identifier :
         {oveffects::kSpatialIdentifier, oveffects::kSurroundSoundIdentifier, oveffects::kAmbienceIdentifier}) {
        EXPECT_TRUE(OrvoDirector::isSurroundTypeFX(identifier)) << identifier;
    }
    EXPECT_FALSE(OrvoDirector::isSurroundTypeFX(oveffects::kPitchIdentifier));
    EXPECT_TRUE(director.areSurroundTypeFXTurnedOn());

    const hal::ObjectID receiver = addOutput("Receiver", 6);
    manager->setActiveDeviceId(receiver);
    EXPECT_TRUE(director.isMultichannelOutput());
    // One surround-type identifier among others is enough. The two checks after it fail on the
    // identifiers alone, as the output is still the 6-channel receiver.
    EXPECT_TRUE(director.shouldShowSurroundTypeFXnotificationFor5_1(
        {oveffects::kPitchIdentifier, oveffects::kAmbienceIdentifier}));
    EXPECT_FALSE(director.shouldShowSurroundTypeFXnotificationFor5_1({}));
    EXPECT_FALSE(director.shouldShowSurroundTypeFXnotificationFor5_1({oveffects::kPitchIdentifier}));
    manager->setActiveDeviceId(speakers);
    EXPECT_FALSE(director.isMultichannelOutput());
}

} // namespace

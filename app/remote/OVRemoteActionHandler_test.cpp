/*
 * Drives the handler with the program's own action objects, view models and player listener over a
 * test home, and watches it from both ends. The services are lambdas on the fixture's members, so
 * a request shows up as a changed volume, a counter or an entry in the feedback list, while stored
 * settings and packets for the phone are read from the home. Feedback is compared as raw numbers,
 * and taking it empties the list, so an expectation covers what happened since the last one.
 */
#include "app/remote/OVRemoteActionHandler.h"

#include "app/effects/OVAudioFilter.h"
#include "app/effects/OVEffect.h"
#include "app/effects/OVEffectsConstants.h"
#include "app/effects/OVEffectsEnvironment.h"
#include "app/effects/OrvoAudioSystem.h"
#include "app/effects/testsupport/ActionsTestHome.h"
#include "app/effectspanels/OVEqualizerVM.h"
#include "app/effectspanels/OVVolumeBoostVM.h"
#include "app/presets/OVProfileStore.h"
#include "app/remote/OVPlayerBase.h"
#include "app/remote/OVPlayerEventsListener.h"
#include "app/remote/OVRemoteActionSender.h"
#include "app/settings/OVSettingsStore.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Value.h"
#include "platform/store/ManagedObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace oveffects;
using Feedback = std::vector<int64_t>;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// A player whose state the test sets and whose commands it counts.
class ScriptedPlayer : public OVPlayerBase {
public:
    explicit ScriptedPlayer(std::string identifier) : OVPlayerBase(std::move(identifier)) {}
    bool isPlaying() const override { return playing; }
    bool isOwnPlayer() const override { return true; }
    // Claims support for every operation, so no command is held back for lack of one.
    bool hasOperation(Operation) const override { return true; }
    void togglePlayer() override { playing = !playing; }
    bool playing = false;
};

class OVRemoteActionHandlerTest : public testing::Test {
protected:
    // System-wide mode is reported off and enabling an effect goes straight to the home's audio
    // system; the handler gets no device.
    void SetUp() override {
        OVEffectsEnvironment::setEnableEffectAndApplyStates(
            [this](const std::string& identifier) { home.audioSystem().enableEffect(identifier); });
        OVEffectsEnvironment::setIsSystemWideEnabled([] { return false; });
        handler = std::make_shared<OVRemoteActionHandler>(nullptr, services());
    }

    // Each call builds a separate set of lambdas over the same fixture members, so handler, sender
    // and listener made from it share one volume, mute state and active player. The lambdas hold
    // the fixture's address and must not be called after it is gone.
    OVRemoteServices services() {
        OVRemoteServices s;
        s.showFeedback = [this](int64_t type) { feedback.push_back(type); };
        s.macVolume = [this] { return macVolume; };
        s.setMacVolume = [this](float volume) { macVolume = volume; };
        s.isMacMuted = [this] { return muted; };
        s.setMacMuted = [this](bool mute) { muted = mute; };
        s.playVolumeChangeSound = [this] { ++volumeSounds; };
        s.showMainWindow = [this] { ++mainWindows; };
        s.activePlayerIdentifier = [this] { return activePlayer; };
        s.setActivePlayerIdentifier = [this](std::optional<std::string> id) { activePlayer = std::move(id); };
        s.shouldEnableSurroundTypeFX = [this] { return surroundTypeFX; };
        s.shouldDisable3D = [] { return false; };
        s.outputDeviceSupportState = [] { return int64_t{0}; };
        s.isAirPlayRunning = [] { return false; };
        s.isFaceTimeRunning = [] { return true; };
        s.isSystemwideEnabled = [] { return true; };
        s.macModelName = [this] { return model; };
        s.bundleIdentifier = [] { return std::string("com.lumentide.Orvo3D"); };
        // Each identifier gets a ScriptedPlayer, which is why the player test may cast the active
        // player to that type.
        s.createPlayer = [](const std::string& identifier) { return std::make_shared<ScriptedPlayer>(identifier); };
        return s;
    }

    // Reads the active profile's record, not the running effect. A missing record also counts as
    // off, so false alone does not prove that an off state was written.
    bool storedOn(const char* identifier) {
        const auto record = OVProfileStore::settingWithIdentifier(home.store().activeProfile(), identifier);
        return record && record->value("state").boolValue();
    }
    // A new view model for each reading, so a level kept in an older one cannot hide a change.
    float boostLevel() { return static_cast<float>(OVVolumeBoostVM(OVEffectsPanelsServices{}).volumeLevel()); }
    // Dereferences without a test, so use it only for effects the home builds; band adjustment is
    // not one of them.
    OVAudioFilter& effect(const char* identifier) { return *home.audioSystem().audioEffectFor(identifier); }
    // Hands over the list and leaves an empty one, so feedback is not counted twice.
    Feedback takeFeedback() { return std::exchange(feedback, {}); }

    effectstest::ActionsTestHome home;
    std::shared_ptr<OVRemoteActionHandler> handler;
    Feedback feedback;
    float macVolume = 0.5f;
    bool muted = false;
    int volumeSounds = 0;
    int mainWindows = 0;
    std::optional<std::string> activePlayer;
    bool surroundTypeFX = true;
    std::optional<std::string> model;
};

TEST_F(OVRemoteActionHandlerTest, EffectNamesTranslateBothWaysAndUnknownOnesGiveNothing) {
    // Written out here instead of read from the handler, so that a changed name, which would break
    // the phone's requests, fails the test.
    const std::vector<std::pair<std::string, std::string>> table = {
        {"Ambience", kAmbienceIdentifier},     {"Clarity", kFidelityIdentifier},
        {"Spatial", kSpatialIdentifier},       {"DRC", kDrcIdentifier},
        {"Pitch", kPitchIdentifier},           {"Surround", kSurroundSoundIdentifier},
        {"PreampGain", kPreampGainIdentifier}, {"BandAdjustment", kBandAdjustmentIdentifier}};
    for (const auto& [name, identifier] : table) {
        EXPECT_EQ(OVRemoteActionHandler::identifierForEffect(name), identifier);
        EXPECT_EQ(OVRemoteActionHandler::effectforIdentifier(identifier), name);
    }
    EXPECT_EQ(OVRemoteActionHandler::identifierForEffect("ambience"), "");
    EXPECT_EQ(OVRemoteActionHandler::identifierForEffect(""), "");
    // The booster is a real effect but has no name for the phone.
    EXPECT_EQ(OVRemoteActionHandler::effectforIdentifier(kGainLiftIdentifier), "");
}

TEST_F(OVRemoteActionHandlerTest, SwitchesRunTheirActionsAndShowTheirFeedback) {
    handler->changeEqualizerStateTo(false);
    EXPECT_FALSE(storedOn(kEqualizerIdentifier));
    EXPECT_EQ(takeFeedback(), Feedback{4});

    handler->changeOrvoVolumeStateTo(false);
    EXPECT_FALSE(storedOn(kGainLiftIdentifier));
    EXPECT_EQ(takeFeedback(), Feedback{});

    // Only 31 selects the advanced equalizer.
    for (const auto& [bands, advanced] : std::vector<std::pair<int64_t, bool>>{
             {31, true}, {10, false}, {31, true}, {15, false}, {31, true}, {0, false}}) {
        // 31 comes before each other number, so every false is a change from the advanced mode and
        // not a leftover.
        handler->changeNumberOfEqualizerBandsTo(bands);
        EXPECT_EQ(OVEqualizerVM().hasAdvancedMode(), advanced) << bands;
    }
    EXPECT_EQ(takeFeedback(), Feedback{});

    handler->changeEqualizerActivePresetTo(fnd::Value{{"PresetIdentifier", "rock"}, {"PresetDisplayName", "Rock"}});
    EXPECT_EQ(home.activePresetIdentifier(), "rock");
    EXPECT_EQ(takeFeedback(), Feedback{5});

    handler->mute();
    EXPECT_TRUE(muted);
    handler->unmute();
    EXPECT_FALSE(muted);
    EXPECT_EQ(takeFeedback(), (Feedback{19, 20}));

    handler->displayOrvoWindow();
    // The 3.0 is ignored; just the confirming sound counts.
    handler->orvoVolumeChangeEndedTo(3.0f);
    EXPECT_EQ(mainWindows, 1);
    EXPECT_EQ(volumeSounds, 1);

    // Earlier switches may have left packets, and this request must add none.
    home.remote().clear();
    handler->changeFeedbackDisplayStateTo(false);
    EXPECT_TRUE(home.remote().packets().empty());
    EXPECT_EQ(takeFeedback(), Feedback{});
}

TEST_F(OVRemoteActionHandlerTest, ThePowerFeedbackFollowsWhatTheActionReports) {
    handler->changeOrvoPowerStateTo(false);
    EXPECT_FALSE(fnd::UserDefaults::standardUserDefaults()->boolForKey("kOrvoState"));
    EXPECT_EQ(takeFeedback(), Feedback{7});
    handler->changeOrvoPowerStateTo(true);
    EXPECT_TRUE(fnd::UserDefaults::standardUserDefaults()->boolForKey("kOrvoState"));
    EXPECT_EQ(takeFeedback(), Feedback{7});
}

// The product volume is kept within the booster's range, never echoed to the phone, and a value that is no number
// changes nothing.
TEST_F(OVRemoteActionHandlerTest, TheProductVolumeStaysInTheBoostersRange) {
    const OVAudioFilter& booster = effect(kGainLiftIdentifier);
    struct Case {
        float sent;
        std::optional<float> expected; // none: unchanged, no feedback
    };
    // The three values that are no finite number compare with this level, so they have to come
    // first: after 1.0e9 the level stands at the maximum and no longer at the starting one.
    const float before = boostLevel();
    for (const Case& c : std::vector<Case>{{kNaN, std::nullopt},
                                           {kInfinity, std::nullopt},
                                           {-kInfinity, std::nullopt},
                                           {1.0e9f, booster.maximumValue()},
                                           {-4.0f, booster.minimumValue()},
                                           {1.25f, 1.25f}}) {
        home.remote().clear();
        handler->changeOrvoVolumeTo(c.sent);
        EXPECT_FLOAT_EQ(boostLevel(), c.expected.value_or(before)) << c.sent;
        EXPECT_EQ(takeFeedback(), c.expected ? Feedback{1} : Feedback{}) << c.sent;
        // Packets about other things are allowed; only the volume itself must not come back.
        for (size_t i = 0; i < home.remote().packets().size(); ++i) {
            EXPECT_FALSE(home.remote().context(i).contains("CurrentOrvoVolume")) << "the phone knows its own value";
        }
    }
}

TEST_F(OVRemoteActionHandlerTest, TheComputerVolumeIsClampedAndItsFeedbackSaysWhichWayItWent) {
    // The handler holds the sender weakly, so this pointer has to live to the end of the test.
    auto sender = std::make_shared<OVRemoteActionSender>(nullptr, services());
    handler->setActionSender(sender);
    struct Case {
        float before;
        float sent;
        float after;
        Feedback feedback;
    };
    // The first feedback is 17 for an accepted value and the second tells the direction. For -1.0
    // the level becomes 0; 0.5 is above it, so 18 follows. For 7.0 the level is clamped to 1.0 and
    // takes the same 18 as a drag to the top. NaN and infinity show nothing.
    for (const Case& c : std::vector<Case>{{0.5f, 0.7f, 0.7f, {17, 17}},
                                           {0.5f, 0.3f, 0.3f, {17, 18}},
                                           {0.5f, 1.0f, 1.0f, {17, 18}}, // the top shows as the full level
                                           {0.5f, 7.0f, 1.0f, {17, 18}},
                                           {0.5f, -1.0f, 0.0f, {17, 18}},
                                           {0.5f, kNaN, 0.5f, {}},
                                           {0.5f, kInfinity, 0.5f, {}}}) {
        macVolume = c.before;
        handler->changeMacVolumeTo(c.sent);
        EXPECT_FLOAT_EQ(macVolume, c.after) << c.sent;
        EXPECT_EQ(takeFeedback(), c.feedback) << c.sent;
    }
    EXPECT_TRUE(sender->isIgnoringVolumeEvents()) << "the drag goes on until request 38";
    // Five accepted steps began the silence and one end lifts it, so the steps are not counted.
    handler->changeMacVolumeDidEnd();
    EXPECT_FALSE(sender->isIgnoringVolumeEvents());
}

TEST_F(OVRemoteActionHandlerTest, EffectSwitchesTranslateTheNameAndRespectTheOutputsChannels) {
    handler->changeAudioEffectStateTo(true, "Ambience");
    EXPECT_TRUE(storedOn(kAmbienceIdentifier));
    EXPECT_EQ(takeFeedback(), Feedback{});

    // Neither name is in the table, so both requests end before an action is made.
    handler->changeAudioEffectStateTo(true, "ambience");
    handler->changeAudioEffectStateTo(true, "");
    EXPECT_EQ(takeFeedback(), Feedback{});

    handler->changeAudioEffectStateTo(false, "Surround");
    EXPECT_FALSE(storedOn(kSurroundSoundIdentifier));
    EXPECT_EQ(takeFeedback(), Feedback{6});

    // On an output that does not suit surround-type effects, those effects stay as they are and 3D shows nothing.
    surroundTypeFX = false;
    const auto unsupported = OrvoAudioSystem::unsupported51filters();
    // With an empty list the loop below would pass without checking anything.
    ASSERT_FALSE(unsupported.empty());
    for (const std::string& identifier : unsupported) {
        const std::string name = OVRemoteActionHandler::effectforIdentifier(identifier);
        if (name.empty()) {
            continue;
        }
        const bool before = storedOn(identifier.c_str());
        // Asks for the opposite of the stored state, since a request for the same state would pass
        // even if the action ran.
        handler->changeAudioEffectStateTo(!before, name);
        EXPECT_EQ(storedOn(identifier.c_str()), before) << identifier;
    }
    // With the flag off the 3D feedback is held back even though the name is valid.
    handler->changeAudioEffectStateTo(true, "Surround");
    EXPECT_EQ(takeFeedback(), Feedback{});
}

TEST_F(OVRemoteActionHandlerTest, EffectValuesStayInTheEffectsRangeAndAreNotEchoed) {
    OVAudioFilter& pitch = effect(kPitchIdentifier);
    const float before = pitch.gain();
    for (const float bad : {kNaN, kInfinity}) {
        handler->changeAudioEffectValueTo(bad, "Pitch", "0");
        EXPECT_FLOAT_EQ(pitch.gain(), before);
    }
    home.remote().clear();
    handler->changeAudioEffectValueTo(1.0e9f, "Pitch", "0");
    EXPECT_FLOAT_EQ(pitch.gain(), pitch.maximumValue());
    handler->changeAudioEffectValueTo(-1.0e9f, "Pitch", "0");
    EXPECT_FLOAT_EQ(pitch.gain(), pitch.minimumValue());
    EXPECT_TRUE(home.remote().packets().empty()) << "the phone knows the value it sent";

    // Pitch still stands at its minimum from the step before, which is what the check expects.
    handler->changeAudioEffectValueTo(0.5f, "Unknown", "0");
    EXPECT_FLOAT_EQ(pitch.gain(), pitch.minimumValue());
}

// The effect lists build no band-adjustment effect (there is no engine effect for it): its switches from the phone
// change nothing, and above all do not switch the stored effect on or off on their own.
TEST_F(OVRemoteActionHandlerTest, BandSwitchesWithoutTheEffectChangeNothing) {
    // The rest holds only without the effect: with one present the handler could read its switches
    // and turn the whole effect on or off.
    ASSERT_EQ(home.audioSystem().audioEffectFor(kBandAdjustmentIdentifier), nullptr);
    home.remote().clear();
    // The three switch ids and one ordinary id all go past the null effect to the action itself.
    for (const char* id : {"11", "12", "13", "0"}) {
        for (const float value : {1.0f, 0.0f}) {
            handler->changeAudioEffectValueTo(value, "BandAdjustment", id);
            EXPECT_FALSE(storedOn(kBandAdjustmentIdentifier)) << id;
        }
    }
    EXPECT_TRUE(home.remote().packets().empty());
    EXPECT_EQ(takeFeedback(), Feedback{});
}

TEST_F(OVRemoteActionHandlerTest, PlayerRequestsGoToTheListenerWithTheirFeedback) {
    // Without a listener only the feedback shows.
    handler->togglePlayer();
    // A missing listener counts as not playing, hence 8 for the toggle.
    handler->playNextTrack();
    EXPECT_EQ(takeFeedback(), (Feedback{8, 10}));

    // Kept in a local pointer because the handler only holds it weakly.
    auto listener = std::make_shared<OVPlayerEventsListener>(services());
    listener->startListenining();
    handler->setPlayerEventListener(listener);
    // No player is stored at first, so this choice differs and gives the single 14; the second
    // finds the same identifier.
    handler->changeActivePlayerTo(OVPlayerEventsListener::kOrvoPlayerIdentifier);
    EXPECT_EQ(activePlayer, OVPlayerEventsListener::kOrvoPlayerIdentifier);
    handler->changeActivePlayerTo(OVPlayerEventsListener::kOrvoPlayerIdentifier);
    EXPECT_EQ(takeFeedback(), Feedback{14}) << "choosing the same player again shows nothing";

    // The cast to a reference throws when the player is of another type, so a wrong player fails
    // here instead of later.
    auto& player = dynamic_cast<ScriptedPlayer&>(*listener->activePlayer());
    handler->togglePlayer();
    EXPECT_TRUE(player.playing);
    handler->togglePlayer();
    EXPECT_FALSE(player.playing);
    EXPECT_EQ(takeFeedback(), (Feedback{8, 9})) << "the feedback tells the state before the toggle";

    handler->playPreviousTrack();
    handler->fastForward();
    handler->rewind();
    handler->rateChangeDidEnded();
    // The release adds no entry: three numbers for four requests.
    EXPECT_EQ(takeFeedback(), (Feedback{11, 12, 13}));
    listener->stopListening();
}

TEST_F(OVRemoteActionHandlerTest, TheEngineStateHasEveryKeyAndOnlyNamedEffects) {
    auto listener = std::make_shared<OVPlayerEventsListener>(services());
    listener->startListenining();
    handler->setPlayerEventListener(listener);
    macVolume = 0.25f;
    muted = true;

    fnd::Value state = handler->audioEngineState();
    // Spelled as text, not through the generator's constants, so a renamed key that the phone
    // would not find fails here.
    for (const char* key : {"OrvoActive",
                            "MaxOrvoVolume",
                            "MinOrvoVolume",
                            "CurrentOrvoVolume",
                            "MinMacVolume",
                            "MaxMacVolume",
                            "CurrentMacVolume",
                            "MacVolumeMuteState",
                            "RunningPlayers",
                            "AirPlayConnected",
                            "FaceTimeRunning",
                            "OutputDeviceState",
                            "OrvoPowerState",
                            "OrvoDeviceInstalled",
                            "AudioEffectsInfo",
                            "ShowHeadphoneState",
                            "ShouldDisable3DState",
                            "EquivalizerActive",
                            "NumberOfEqualizerBands",
                            "MinimumEqualizerValue",
                            "MaximumEqualizerValue",
                            "ActivePreset",
                            "PresetList",
                            "ConnectedAppIdentifier"}) {
        EXPECT_TRUE(state.contains(key)) << key;
    }
    EXPECT_FALSE(state.contains("ConnectedMacModelName")) << "absent while the model is unknown";
    EXPECT_FLOAT_EQ(static_cast<float>(state["CurrentMacVolume"].doubleValue()), 0.25f);
    EXPECT_EQ(state["MacVolumeMuteState"], fnd::Value(true));
    EXPECT_EQ(state["FaceTimeRunning"], fnd::Value(true));
    // Comes from support state 0 through the handler's inversion, and is an integer, not a bool.
    EXPECT_EQ(state["OutputDeviceState"], fnd::Value(int64_t{1}));
    EXPECT_EQ(state["OrvoDeviceInstalled"], fnd::Value(int64_t{1}));
    // 10 because the advanced mode is off in a new home.
    EXPECT_EQ(state["NumberOfEqualizerBands"], fnd::Value(int64_t{10}));
    EXPECT_EQ(state["ActivePreset"]["PresetIdentifier"], fnd::Value("device01"));
    EXPECT_EQ(state["ConnectedAppIdentifier"], fnd::Value("com.lumentide.Orvo3D"));
    // Asserted, not just expected, because the next line reads the entry at index 4.
    ASSERT_EQ(state["RunningPlayers"].asArray()->size(), 5u);
    EXPECT_EQ(state["RunningPlayers"][4]["PlayerIdentifier"], fnd::Value("com.lumentide.Orvo3DPlayer"));

    const fnd::Value& effects = state["AudioEffectsInfo"];
    EXPECT_FALSE(effects.contains("")) << "an effect the phone has no name for is left out";
    // The handler writes this entry apart from the loop, so it alone carries the full-bass keys.
    const fnd::Value& surround = effects["Surround"];
    EXPECT_EQ(surround["AudioEffectIdentifier"], fnd::Value("Surround"));
    for (const char* key :
         {"AudioEffectState", "Orvo3DFullbassValue", "Orvo3DFullbassMaxValues", "Orvo3DFullbassMinValue"}) {
        EXPECT_TRUE(surround.contains(key)) << key;
    }
    EXPECT_TRUE(surround["AudioEffectParameterInfo"]["0"].contains("AudioEffectParamValue"));
    const fnd::Value& ambience = effects["Ambience"];
    EXPECT_EQ(ambience["AudioEffectState"], fnd::Value(false));
    EXPECT_TRUE(ambience["AudioEffectParameterInfo"]["0"].contains("AudioEffectMaximumValue"));

    // The lambda reads the member at call time, so the handler built in SetUp sees the new name.
    model = "MacBookPro18,1";
    EXPECT_EQ(handler->audioEngineState()["ConnectedMacModelName"], fnd::Value("MacBookPro18,1"));

    home.remote().clear();
    handler->sendAudioEngineState();
    // Sending the state makes exactly one packet; the assertion also protects the reads of entry 0
    // below.
    ASSERT_EQ(home.remote().packets().size(), 1u);
    EXPECT_EQ(home.remote().packets()[0].packetType, 15);
    EXPECT_EQ(home.remote().context(0)["ConnectedMacModelName"], fnd::Value("MacBookPro18,1"));
    listener->stopListening();
}

} // namespace

/*
 * Runs real actions against a test home with profiles, an audio system and a recording phone
 * connection, and checks the shared frame around them: snapshot, change, save, announcement and
 * report. Most tests execute an effect value action and then read the stored profile, the posted
 * notifications and the sent packets. The band adjustment tests cover which parameter ids are
 * accepted and how values are limited, and the last two need no home.
 */
#include "app/effects/OVAction.h"

#include "app/effects/OVActionEvents.h"
#include "app/effects/OVBandAdjustmentEffect.h"
#include "app/effects/OVEffectsConstants.h"
#include "app/effects/OVEffectsEnvironment.h"
#include "app/effects/OVEffectsValueAction.h"
#include "app/effects/OVOrvoProfile.h"
#include "app/effects/OVRemotePacketSendAction.h"
#include "app/effects/OrvoAudioSystem.h"
#include "app/effects/testsupport/ActionsTestHome.h"
#include "app/effects/testsupport/RecordingRemote.h"
#include "app/presets/OVProfileStore.h"
#include "app/settings/OVSettingsStore.h"
#include "engine/units/OrvoEffect.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/store/ManagedObject.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using namespace oveffects;

class OVActionTest : public testing::Test {
protected:
    // Wraps the active profile anew on each call, because the first action of a test changes which
    // profile is active.
    float storedValue(const char* identifier, const char* key) {
        const OVOrvoProfile profile(home.store().activeProfile());
        return static_cast<float>(profile.settingWithIdentifier(identifier)->settingValueForKey(key).doubleValue());
    }

    effectstest::ActionsTestHome home;
};

TEST_F(OVActionTest, TheFirstChangeCopiesTheProfileIntoOneTemporaryProfile) {
    OVEffectsValueAction first(0.25f, std::string(kPitchIdentifier));
    // The fixture serves as the executor, an address that differs from the action's own, so the
    // two can be told apart below.
    first.setWithExecutor(this);
    first.execute();
    OVEffectsValueAction second(0.75f, std::string(kAmbienceIdentifier));
    second.execute();

    // The second action finds the flag set and copies nothing, which leaves a single temporary
    // profile with both changes.
    EXPECT_EQ(home.profileCount("TempProfile"), 1u);
    EXPECT_TRUE(home.shouldShowTempProfile());
    EXPECT_EQ(home.store().activeProfile()->value("identifier"), fnd::Value("TempProfile"));
    EXPECT_EQ(home.store().activeProfile()->value("name"), fnd::Value("Custom Profile"));
    // Both changes went to the copy; the saved profile keeps its values.
    EXPECT_FLOAT_EQ(storedValue(kPitchIdentifier, "0"), 0.25f);
    EXPECT_FLOAT_EQ(storedValue(kAmbienceIdentifier, "0"), 0.75f);
    const OVOrvoProfile saved(home.store().fetchProfile("Profile_01"));
    // 0.3 is the saved ambience value; 0.75 here would mean the second action wrote to the saved
    // profile.
    EXPECT_FLOAT_EQ(saved.settingWithIdentifier(kAmbienceIdentifier)->settingValueForKey("0").doubleValue(), 0.3f);
    EXPECT_FLOAT_EQ(home.audioSystem().audioEffectFor(kAmbienceIdentifier)->gain(), 0.75f);

    // The profile notification comes once and first, since the snapshot precedes the first
    // action's own announcement. Entry 1 therefore belongs to the first action and entry 2 to the
    // second.
    ASSERT_EQ(home.names(), (std::vector<std::string>{"DidUpdateProfilesNotification", "OVActionExecutedNotification",
                                                      "OVActionExecutedNotification"}));
    const auto& posted = home.posted();
    // 6 is the raw value of effectsValue.
    EXPECT_EQ(posted[1].event, 6);
    EXPECT_EQ(posted[1].object, &first);
    EXPECT_EQ(posted[1].userInfo["EffectIdentifier"], fnd::Value(kPitchIdentifier));
    EXPECT_EQ(OVActionEvents::executor(posted[1].userInfo), this);
    // Without an executor the action names itself.
    EXPECT_EQ(OVActionEvents::executor(posted[2].userInfo), &second);
}

TEST_F(OVActionTest, ALeftoverTemporaryProfileIsReplacedNotDoubled) {
    // After this the temporary profile holds pitch 0.25, while the saved one still has 0.
    OVEffectsValueAction(0.25f, std::string(kPitchIdentifier)).execute();
    // Choosing the saved profile again clears the flag but leaves the old copy behind.
    OVProfileStore::activateProfile(home.store(), "Profile_01");
    ASSERT_FALSE(home.shouldShowTempProfile());
    // The flag is down again, so this action takes a second snapshot and has to remove the old
    // copy first. Had the old copy been kept and used, pitch would read 0.25 below instead of 0.
    OVEffectsValueAction(0.5f, std::string(kAmbienceIdentifier)).execute();
    EXPECT_EQ(home.profileCount("TempProfile"), 1u);
    EXPECT_EQ(home.store().activeProfile()->value("identifier"), fnd::Value("TempProfile"));
    // The new copy is of the saved profile, without the earlier change.
    EXPECT_FLOAT_EQ(storedValue(kPitchIdentifier, "0"), 0.0f);
    EXPECT_FLOAT_EQ(storedValue(kAmbienceIdentifier, "0"), 0.5f);
}

TEST_F(OVActionTest, TheValueReachesAConnectedPhoneUnlessTheActionIsTheEchoOfOne) {
    OVEffectsValueAction pitch(0.25f, std::string(kPitchIdentifier));
    pitch.execute();
    ASSERT_EQ(home.remote().packets().size(), 1u);
    EXPECT_EQ(home.remote().packets()[0].packetType, 16);
    // The phone gets the value as it was given to the action, together with the effect's limits,
    // its short name and the parameter id as text.
    EXPECT_EQ(home.remote().lastContext(), (fnd::Value{{"AudioEffectParamValue", 0.25f},
                                                       {"AudioEffectMaximumValue", 12.0f},
                                                       {"AudioEffectMinimumValue", -12.0f},
                                                       {"AudioEffectIdentifier", "Pitch"},
                                                       {"AudioEffectParameterId", "0"}}))
        << home.remote().lastContext().description();

    OVEffectsValueAction equalizer(0.5f, std::string(kEqualizerIdentifier));
    equalizer.execute();
    // The equalizer has no short name in the table, yet its packet is still sent, with an empty
    // identifier.
    EXPECT_EQ(home.remote().lastContext()["AudioEffectIdentifier"], fnd::Value(""));

    home.remote().clear();
    OVEffectsValueAction echo(0.5f, std::string(kPitchIdentifier));
    // Two separate gates are tried: this action is told not to report while the phone is
    // connected, and the next one may report but finds no connection.
    echo.setWithShouldUpdateRemote(false);
    echo.execute();
    home.remote().setConnected(false);
    OVEffectsValueAction unheard(0.6f, std::string(kPitchIdentifier));
    unheard.execute();
    EXPECT_TRUE(home.remote().packets().empty());
    // All four actions are announced, the two silent ones included, because posting does not
    // depend on the phone.
    EXPECT_EQ(home.events(), (std::vector<int64_t>{6, 6, 6, 6}));
    EXPECT_FLOAT_EQ(storedValue(kPitchIdentifier, "0"), 0.6f);
}

// Without an identifier, or with one that leads to no model, the action ends before it announces
// or reports.
TEST_F(OVActionTest, AnUnknownEffectChangesNothingButTheSnapshot) {
    OVEffectsValueAction none(0.5f, std::nullopt);
    none.execute();
    OVEffectsValueAction bass(0.5f, std::string(kBassBoostIdentifier));
    bass.execute();
    EXPECT_TRUE(home.events().empty());
    EXPECT_TRUE(home.remote().packets().empty());
}

// Parsing and accepting are separate steps, so each case states both results: "+3" parses to 3 but
// is no band adjustment parameter, while "+5" parses to 5 and is accepted.
TEST_F(OVActionTest, BandAdjustmentAcceptsOnlyItsSixParameters) {
    struct Case {
        const char* id;
        std::optional<uint32_t> parsed;
        bool accepted;
    };
    // 4294967295 is the largest 32-bit value and still parses; one more does not fit and gives
    // none. Trailing letters and a minus sign also give none, so "-5" never wraps round to a large
    // id.
    const std::vector<Case> cases = {
        {"", std::nullopt, false},
        {"abc", std::nullopt, false},
        {"5x", std::nullopt, false},
        {"4294967296", std::nullopt, false},
        {"4294967295", 4294967295u, false},
        {"+3", 3u, false},
        {"6", 6u, false},
        {"-5", std::nullopt, false},
        {"+5", 5u, true},
        {"13", 13u, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OVEffectsValueAction::parseParameterId(c.id), c.parsed) << c.id;
        home.clearPosted();
        OVEffectsValueAction action(2.0f, std::string("any"));
        action.executeForBandAdjustmentWithParameterId(c.id);
        // The lists hold no band-adjustment model, so an accepted id gets as far as the snapshot only.
        EXPECT_EQ(home.shouldShowTempProfile(), c.accepted) << c.id;
        EXPECT_TRUE(home.events().empty()) << c.id;
        // Lowers the flag so the next case starts without a snapshot. Otherwise "13" would pass on
        // the flag left by "+5", even if it were refused.
        if (home.shouldShowTempProfile()) {
            fnd::UserDefaults::standardUserDefaults()->setBool("ShouldShowTempProfile", false);
        }
    }
    EXPECT_TRUE(home.remote().packets().empty());
}

// Works on a model built here from a bare engine unit and a profile setting, and compares what is
// stored with what the engine receives.
TEST_F(OVActionTest, BandAdjustmentStoresUnderThePlainDigitsWithinRange) {
    auto unit = std::make_shared<OrvoEffect>();
    const OVOrvoProfile profile(home.store().activeProfile());
    OVBandAdjustmentEffect bands(unit, profile.settingWithIdentifier(kBandAdjustmentIdentifier));
    struct Case {
        uint32_t parameter;
        float value;
        fnd::Value stored;
        float engine;
    };
    // Band values are limited to -6 to 6: 9 becomes 6, -7.5 becomes -6 and 2.5 stays. Parameters
    // 11 and 12 are switches stored as whole numbers, so 3.0 turns into 1.
    const std::vector<Case> cases = {
        {5, 9.0f, fnd::Value(6.0f), 6.0f}, {7, -7.5f, fnd::Value(-6.0f), -6.0f}, {8, 2.5f, fnd::Value(2.5f), 2.5f},
        {11, 3.0f, fnd::Value(1), 1.0f},   {12, 0.0f, fnd::Value(0), 0.0f},
    };
    for (const Case& c : cases) {
        // No identifier is needed, because the model is handed in directly.
        OVEffectsValueAction(c.value, std::nullopt).setBandAdjustmentParameter(bands, c.parameter);
        EXPECT_EQ(bands.effectSetting()->settingValueForKey(std::to_string(c.parameter)), c.stored) << c.parameter;
        EXPECT_FLOAT_EQ(unit->valueForParameterId(c.parameter), c.engine) << c.parameter;
    }
    // What was stored is what a reload reads back, switches included.
    unit->setValueForParameter(0.0f, 11);
    bands.reloadSettings();
    EXPECT_FLOAT_EQ(unit->valueForParameterId(11), 1.0f);
    EXPECT_FLOAT_EQ(unit->valueForParameterId(5), 6.0f);
}

TEST(OVActionEvents, RawValuesAndRemoteNames) {
    // One value below the range, the two unused numbers inside it and one value above it.
    for (int64_t raw : {-1, 8, 10, 17}) {
        EXPECT_FALSE(actionEventFromRawValue(raw)) << raw;
    }
    EXPECT_EQ(actionEventFromRawValue(16), OVActionEvent::audioProfileCreate);
    EXPECT_EQ(OVActionEvents::actionEventEnum(fnd::Value{{"OVActionEventType", 9}}), OVActionEvent::fullBassValue);
    EXPECT_EQ(remoteEffectName(kFidelityIdentifier), "Clarity");
    EXPECT_EQ(remoteEffectName(kBandAdjustmentIdentifier), "BandAdjustment");
    EXPECT_EQ(remoteEffectName(kGainLiftIdentifier), "");
    // The trailing space makes this a different identifier, as names are matched whole.
    EXPECT_EQ(remoteEffectName("com.lumentide.orvo3d.pitch "), "");
}

TEST(OVRemotePacketSendAction, HandsThePacketToTheSessionAsItIs) {
    // No fixture prepares the environment here, so it is reset by hand before the recording remote
    // is made.
    OVEffectsEnvironment::reset();
    effectstest::RecordingRemote remote(false);
    OVRemotePacketSendAction(OVRemotePacket{16, {'{', '}'}}).execute();
    ASSERT_EQ(remote.packets().size(), 1u);
    // Both bytes arrive unchanged, so the payload is neither parsed nor wrapped on the way.
    EXPECT_EQ(remote.packets()[0].packetInformation, (fnd::Data{'{', '}'}));
}

} // namespace

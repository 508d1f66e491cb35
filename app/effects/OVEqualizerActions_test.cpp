/*
 * Runs the equalizer actions against a shared test home and checks up to four results of each: the
 * preset's gain list, the gains the equalizer was sent, the event codes posted and what the phone
 * received. Several tests run more than one action in a row, and events and sent gains build on
 * the earlier steps unless clearPosted() comes between. Each test gets its own fixture, and so its
 * own home.
 */
#include "app/effects/OVAdvancedEQAction.h"
#include "app/effects/OVEQPresetChangeAction.h"
#include "app/effects/OVEQPresetChangeWithIdAction.h"
#include "app/effects/OVEQPresetGainChangeAction.h"
#include "app/effects/OVEQTenBandPresetChangeAction.h"
#include "app/effects/OVEqualizerChangeWithOffsetAction.h"
#include "app/effects/OVEqualizerResetAction.h"
#include "app/effects/testsupport/ActionsTestHome.h"
#include "app/presets/OVDefaultEQPreset.h"
#include "app/presets/OVEQCustomEditPreset.h"
#include "app/presets/OVEqualizerValueGenerator.h"
#include "app/presets/OVPresetStore.h"
#include "app/settings/OVDefaults.h"
#include "app/settings/OVSettingsStore.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// The gain list is keyed by output name or by "CommonPresetValues", with a dictionary of bands
// under each, so callers pass that outer dictionary and not bare bands.
std::shared_ptr<OVEQCustomEditPreset> editPreset(fnd::Value gainList) {
    return std::make_shared<OVEQCustomEditPreset>(fnd::Value{
        {"PresetIdentifier", "Custom-edit"}, {"PresetName", "Edit"}, {"PresetGainList", std::move(gainList)}});
}

fnd::Value flatTenBands() {
    fnd::Value bands = fnd::Value::dictionary();
    for (const std::string& key : OVEqualizerValueGenerator::tenBandKeys()) {
        bands.set(key, 0.0);
    }
    return bands;
}

class OVEqualizerActionsTest : public testing::Test {
protected:
    effectstest::ActionsTestHome home;
};

TEST_F(OVEqualizerActionsTest, ATenBandChangeSpreadsOverAllBandsAndAlwaysReachesThePhone) {
    auto edit = editPreset(fnd::Value{{"CommonPresetValues", flatTenBands()}});
    // The band itself takes the full 6.0, its direct neighbours 75 percent (4.5) and the next ones
    // 25 percent (1.5). This is not an even slope between bands, which matters when the expected
    // numbers are changed.
    OVEQTenBandPresetChangeAction action(6.0f, "14", edit);
    // Remote updates are switched off, yet the phone's context is checked below: this action
    // reports regardless of the switch.
    action.setWithShouldUpdateRemote(false);
    action.execute();

    fnd::Value expected = fnd::Value::dictionary();
    for (int band = 0; band <= 30; ++band) {
        expected.set(std::to_string(band), 0.0f);
    }
    expected.set("14", 6.0f);
    expected.set("13", 4.5f);
    expected.set("15", 4.5f);
    expected.set("12", 1.5f);
    expected.set("16", 1.5f);
    EXPECT_EQ(edit->gainlist(), expected) << edit->gainlist().description();
    EXPECT_EQ(home.sentEqualizerGains(), expected);
    EXPECT_EQ(home.events(), (std::vector<int64_t>{11}));
    EXPECT_EQ(home.remote().lastContext(), (fnd::Value{{"ActivePreset", edit->presetSaveInfo()}}));
    // Heard, not remembered: the stored preset in force is still the saved one.
    EXPECT_EQ(home.store().activePresetIdentifier(), "device01");
}

TEST_F(OVEqualizerActionsTest, AThirtyOneBandChangeSetsOneBandAndTellsNoPhone) {
    // Two neighbouring bands are enough to show that nothing spreads: "4" is set to -2.5 and "3"
    // stays at 1.0.
    auto edit = editPreset(fnd::Value{{"CommonPresetValues", fnd::Value{{"3", 1.0}, {"4", 2.0}}}});
    OVEQPresetGainChangeAction(-2.5f, "4", edit).execute();
    EXPECT_EQ(edit->gainlist(), (fnd::Value{{"3", 1.0}, {"4", -2.5f}}));
    EXPECT_EQ(home.sentEqualizerGains(), (fnd::Value{{"3", 1.0}, {"4", -2.5f}}));
    EXPECT_EQ(home.events(), (std::vector<int64_t>{11}));
    EXPECT_TRUE(home.remote().packets().empty());

    // A stored preset is not edited here.
    home.clearPosted();
    // The earlier event 11 has been cleared, so an empty list shows that this call posted nothing.
    OVEQPresetGainChangeAction(3.0f, "2", home.presets().presetWithIdentifier("rock")).execute();
    EXPECT_TRUE(home.events().empty());
}

TEST_F(OVEqualizerActionsTest, AnOffsetMovesTheCurrentOutputsBandsWithinRange) {
    // One band per case: "2" would reach -14 and stops at -12, "5" goes from 4 to 1, and "8" holds
    // text, counts as 0 and ends at -3. The second output's list is there to show that it stays
    // untouched.
    auto edit = editPreset(fnd::Value{{"headphone", fnd::Value{{"2", -11.0}, {"5", 4.0}, {"8", "x"}}},
                                      {"internalSpeaker", fnd::Value{{"2", -11.0}}}});
    OVEqualizerChangeWithOffsetAction(-3.0f, edit).execute();
    const fnd::Value moved{{"2", -12.0f}, {"5", 1.0f}, {"8", -3.0f}};
    EXPECT_EQ(edit->presetGainlist()["headphone"], moved);
    EXPECT_EQ(edit->presetGainlist()["internalSpeaker"], (fnd::Value{{"2", -11.0}}));
    EXPECT_EQ(home.sentEqualizerGains(), moved);
    EXPECT_TRUE(home.events().empty());

    // Without a preset nothing is sent, so the last gains seen are still the moved ones.
    OVEqualizerChangeWithOffsetAction(1.0f, nullptr).execute();
    EXPECT_EQ(home.sentEqualizerGains(), moved);
}

TEST_F(OVEqualizerActionsTest, ResetPutsTheFirstGainsBackAndPlaysThemOnlyWhenActive) {
    auto rock =
        std::make_shared<OVDefaultEQPreset>(home.presets().presetRecord("rock"), home.store().shared_from_this());
    // The preset is changed first and then made active, so the reset has something to undo and a
    // playing equalizer to update.
    rock->replaceWithPresetInfo(fnd::Value{{"2", 9.0}});
    OVEQPresetChangeAction(home.presets().presetWithIdentifier("rock")).execute();
    EXPECT_EQ(home.sentEqualizerGains(), (fnd::Value{{"2", 9.0}}));
    home.clearPosted();

    OVEqualizerResetAction(std::string("rock")).execute();
    EXPECT_EQ(home.presets().presetWithIdentifier("rock")->gainlist(), (fnd::Value{{"2", 4.0}, {"5", 4.0}}));
    EXPECT_EQ(home.sentEqualizerGains(), (fnd::Value{{"2", 4.0}, {"5", 4.0}}));
    EXPECT_EQ(home.events(), (std::vector<int64_t>{13}));

    // Not active: stored, not heard. Never changed: still announced.
    auto jazz =
        std::make_shared<OVDefaultEQPreset>(home.presets().presetRecord("jazz"), home.store().shared_from_this());
    // This preset is changed but never applied, so rock stays active and its gains must still be
    // the last ones sent after both resets.
    jazz->replaceWithPresetInfo(fnd::Value{{"2", -1.0}});
    OVEqualizerResetAction(std::string("jazz")).execute();
    OVEqualizerResetAction(std::string("jazz")).execute();
    EXPECT_EQ(home.presets().presetWithIdentifier("jazz")->gainlist(), (fnd::Value{{"2", 2.0}, {"5", 2.0}}));
    EXPECT_EQ(home.sentEqualizerGains(), (fnd::Value{{"2", 4.0}, {"5", 4.0}}));
    // One event from the rock reset and two from jazz, the second of which had nothing left to
    // undo.
    EXPECT_EQ(home.events(), (std::vector<int64_t>{13, 13, 13}));

    home.clearPosted();
    // Neither identifier leads to an event, unlike the repeated jazz reset above.
    OVEqualizerResetAction(std::string("Custom-mine")).execute();
    OVEqualizerResetAction(std::string("none")).execute();
    EXPECT_TRUE(home.events().empty());
}

TEST_F(OVEqualizerActionsTest, TheBandModeIsStoredAndItsCountReported) {
    // The quiet action goes first, so the empty packet list cannot be the result of an earlier
    // report.
    OVAdvancedEQAction quiet(true);
    quiet.setWithShouldUpdateRemote(false);
    quiet.execute();
    EXPECT_TRUE(OVDefaults::sharedDefaults()->hasAdvancedEQState());
    EXPECT_TRUE(home.remote().packets().empty());
    OVAdvancedEQAction(true).execute();
    EXPECT_EQ(home.remote().lastContext(), (fnd::Value{{"NumberOfEqualizerBands", 31}}));
    OVAdvancedEQAction(false).execute();
    EXPECT_EQ(home.remote().lastContext(), (fnd::Value{{"NumberOfEqualizerBands", 10}}));
    EXPECT_FALSE(OVDefaults::sharedDefaults()->hasAdvancedEQState());
    // Event 2 is posted once per execution: also for the quiet action, and for the second one,
    // which stores the value already there.
    EXPECT_EQ(home.events(), (std::vector<int64_t>{2, 2, 2}));
}

TEST_F(OVEqualizerActionsTest, APresetAskedForByIdentifierIsReportedBack) {
    OVEQPresetChangeWithIdAction phone(std::string("rock"));
    phone.setWithExecutor(this);
    phone.execute();
    EXPECT_EQ(home.activePresetIdentifier(), "rock");
    EXPECT_EQ(home.events(), (std::vector<int64_t>{7}));
    // The event's object is not the action that was executed, so observers cannot match it to the
    // action they started.
    EXPECT_NE(home.posted().back().object, &phone);
    EXPECT_EQ(home.remote().lastContext()["ActivePreset"]["PresetIdentifier"], fnd::Value("rock"));

    home.clearPosted();
    // An identifier no preset has and a missing identifier end the same way, without an event.
    OVEQPresetChangeWithIdAction(std::string("unknown")).execute();
    OVEQPresetChangeWithIdAction(std::nullopt).execute();
    EXPECT_TRUE(home.events().empty());
}

} // namespace

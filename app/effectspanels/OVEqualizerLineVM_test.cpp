/*
 * Exercises the band line's model through its public calls: the band layout under both stored
 * modes, the limits on shifting, the name rules, and an edit's life from first change to save,
 * replace, discard or resumption. Each test builds a line on a stored preset and then compares
 * what the line reports with what the preset store and the shared defaults hold. The temporary
 * edit lives in those shared defaults, so a line built later in the same test picks it up unless
 * it has been discarded, saved or replaced. Tests that set phoneConnected also count the packets
 * sent.
 */
#include "app/effectspanels/OVEqualizerLineVM.h"

#include "app/effects/OVEQPresetChangeAction.h"
#include "app/effectspanels/testsupport/EqualizerVMTest.h"
#include "app/presets/OVEQCustomEditPreset.h"
#include "app/presets/OVEQPreset.h"
#include "app/presets/OVPresetStore.h"
#include "app/settings/OVDefaults.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/store/ManagedObject.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using effectspanels::test::EqualizerVMTest;

class OVEqualizerLineVMTest : public EqualizerVMTest {
protected:
    // The constructor resumes whatever edit tempEqDict holds, so the line returned may already be
    // editing, whichever identifier was asked for.
    std::unique_ptr<OVEqualizerLineVM> lineFor(const char* identifier) {
        return std::make_unique<OVEqualizerLineVM>(presets().presetWithIdentifier(identifier));
    }
    void apply(const char* identifier) { OVEQPresetChangeAction(presets().presetWithIdentifier(identifier)).execute(); }
    static std::shared_ptr<OVDefaults> defaults() { return OVDefaults::sharedDefaults(); }
};

TEST_F(OVEqualizerLineVMTest, TheBandLayoutFollowsTheStoredModeAtEveryCall) {
    const auto line = lineFor("rock");
    const auto user = fnd::UserDefaults::standardUserDefaults();
    // Has to come before the first bandKeys call, because that call stores false for a missing
    // mode, as the check below it shows.
    ASSERT_TRUE(user->object("hasAdvancedEQMode").isNull());
    EXPECT_EQ(line->bandKeys(), (std::vector<std::string>{"2", "5", "8", "11", "14", "17", "20", "23", "26", "29"}));
    EXPECT_EQ(user->object("hasAdvancedEQMode"), fnd::Value(false));
    // Position 5 is key "17" (2 + 3 * 5). With 31 bands, keys equal positions, so 1kHz is found at
    // 17 there: a key stands for the same frequency in both modes.
    EXPECT_EQ(line->bandTitles().at(5), "1kHz");
    EXPECT_EQ(line->scaleTitles(), line->bandTitles());
    // Positions 0, 1 and 2 are keys "2", "5" and "8" in this mode; the preset has gains for the
    // first two only.
    EXPECT_EQ(line->gainAtBandIndex(0), 4.0f);
    EXPECT_EQ(line->gainAtBandIndex(1), 4.0f);
    EXPECT_EQ(line->gainAtBandIndex(2), 0.0f) << "a band the preset lacks";
    EXPECT_EQ(line->gainAtBandIndex(10), 0.0f) << "past the last band";

    // The same line is kept, so the new layout shows that nothing about the mode was remembered
    // when the line was made.
    defaults()->setHasAdvancedEQStateWithState(true);
    const std::vector<std::string> keys = line->bandKeys();
    ASSERT_EQ(keys.size(), 31u);
    EXPECT_EQ(keys.front(), "0");
    EXPECT_EQ(keys.back(), "30");
    ASSERT_EQ(line->bandTitles().size(), 31u);
    EXPECT_EQ(line->bandTitles()[17], "1kHz");
    // Eleven labels serve 31 bands here, while the ten-band scale has one label per band, so scale
    // titles can't be paired with band keys by position.
    EXPECT_EQ(line->scaleTitles(), (std::vector<std::string>{"20Hz", "40Hz", "80Hz", "160Hz", "315Hz", "630Hz",
                                                             "1.2kHz", "2.5kHz", "5kHz", "10kHz", "20kHz"}));
    EXPECT_EQ(line->gainAtBandIndex(2), 4.0f) << "key 2 is the third of 31";
    EXPECT_EQ(line->minimumValue(), -12.0f);
    EXPECT_EQ(line->maximumValue(), 12.0f);
}

TEST_F(OVEqualizerLineVMTest, EditingWorksOnACustomEQCopyWithAFreshIdentifierAndLeavesThePresetAlone) {
    const auto line = lineFor("rock");
    EXPECT_EQ(line->activePreset()->presetIdentifier(), "rock");
    line->beginEditing();
    const auto edit = line->editingPreset();
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->presetName(), "Custom EQ");
    // Searching from position 0 backwards can match only at the very start, which makes this a
    // prefix test.
    EXPECT_EQ(edit->presetIdentifier().rfind("Custom-", 0), 0u);
    EXPECT_NE(edit->presetIdentifier(), "rock");
    EXPECT_EQ(edit->presetGainlist(), presets().presetWithIdentifier("rock")->presetGainlist());
    // Compares pointers: while editing, the active preset is the edit object itself, not an equal
    // copy.
    EXPECT_EQ(line->activePreset(), edit);
    EXPECT_EQ(line->activePresetSavingInfo()["PresetName"], fnd::Value("Custom EQ"));
    EXPECT_TRUE(fnd::UserDefaults::standardUserDefaults()->boolForKey("ShouldShowTempProfile"))
        << "the first change snapshots the temporary profile";
    ASSERT_TRUE(defaults()->tempEqDict);

    line->changeBandGain("2", 9.0f);
    EXPECT_EQ(line->gainAtBandIndex(0), 9.0f);
    EXPECT_EQ(fnd::Value(*defaults()->tempEqDict)["PresetGainList"], edit->presetGainlist()) << "kept after each step";
    // Were a new copy made here, the gain at position 0 would fall back from 9 to the stored 4.
    line->beginEditing();
    EXPECT_EQ(line->editingPreset(), edit) << "a second begin keeps the edit";
    EXPECT_EQ(line->gainAtBandIndex(0), 9.0f);
    EXPECT_EQ(presets().presetWithIdentifier("rock")->gainlist()["2"], fnd::Value(4.0));

    // Another line's copy is another preset.
    line->discardEditing();
    // The discard above is needed first: with tempEqDict still filled, this line would resume the
    // earlier edit and both identifiers would be equal. The edit variable shares ownership, so the
    // dropped copy can still be read below.
    const auto other = lineFor("rock");
    other->beginEditing();
    EXPECT_NE(other->editingPreset()->presetIdentifier(), edit->presetIdentifier());
}

TEST_F(OVEqualizerLineVMTest, AShiftIsAllowedOnlyWhileEveryBandStaysStrictlyInsideTwelveDecibels) {
    const auto line = lineFor("rock");
    EXPECT_FALSE(line->canShiftAllBands(0.0f)) << "nothing is being edited";
    line->beginEditing();
    struct Case {
        fnd::Value bands;
        float offset;
        bool allowed;
    };
    // The bounds themselves are refused: 11.5 + 0.5 reaches 12 and fails, 11.5 + 0.4 passes. A
    // band already at 12 blocks even a zero offset. A gain that isn't a number counts as 0, so 12
    // fails and 11.9 passes, and with no bands nothing can fail.
    const std::vector<Case> cases = {
        {fnd::Value{{"2", 11.5}}, 0.5f, false},
        {fnd::Value{{"2", 11.5}}, 0.4f, true},
        {fnd::Value{{"2", -11.5}}, -0.5f, false},
        {fnd::Value{{"2", -11.5}}, -0.4f, true},
        {fnd::Value{{"2", 0.0}, {"5", 12.0}}, 0.0f, false},
        {fnd::Value{{"2", "x"}}, 12.0f, false},
        {fnd::Value{{"2", "x"}}, 11.9f, true},
        {fnd::Value::dictionary(), 30.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bands.description() + " by " + std::to_string(c.offset));
        // Replaces the whole gain list, so no band of the previous case is left to affect this
        // one.
        line->editingPreset()->setGainlist(c.bands);
        EXPECT_EQ(line->canShiftAllBands(c.offset), c.allowed);
    }

    line->editingPreset()->setGainlist(fnd::Value{{"2", 1.0}, {"5", -2.0}});
    line->shiftAllBands(2.0f);
    EXPECT_EQ(line->editingPreset()->gainlist(), (fnd::Value{{"2", 3.0f}, {"5", 0.0f}}));
    EXPECT_EQ(fnd::Value(*defaults()->tempEqDict)["PresetGainList"], line->editingPreset()->presetGainlist());
}

TEST_F(OVEqualizerLineVMTest, AUniqueNameGrowsTheActivePresetsNameDigitByDigit) {
    apply("rock");
    const auto line = lineFor("rock");
    struct Case {
        std::vector<const char*> taken;
        const char* unique;
    };
    // "Rock" is always taken by the stored preset, so the search begins at "Rock1" and appends to
    // the last name tried: "Rock1", "Rock12", "Rock123". It stops at the first free name, so
    // "Rock12" or "Rock2" alone doesn't matter, and "rock1" differs by case.
    const std::vector<Case> cases = {
        {{}, "Rock1"},         {{"Rock1"}, "Rock12"}, {{"Rock1", "Rock12"}, "Rock123"},
        {{"Rock12"}, "Rock1"}, {{"Rock2"}, "Rock1"},  {{"rock1"}, "Rock1"},
    };
    // Runs on across the cases, so no identifier is used twice even though the records are deleted
    // in between.
    int serial = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unique);
        std::vector<std::string> identifiers;
        for (const char* name : c.taken) {
            identifiers.push_back("Custom-taken" + std::to_string(serial++));
            presets().installPreset(preset(identifiers.back().c_str(), name, 0.0), OVEQPresetType::user);
        }
        EXPECT_EQ(line->uniquePresetName(), c.unique);
        // Without this, names would pile up: with "Rock1" left over, the case that takes only
        // "Rock12" would yield "Rock123" instead of "Rock1".
        for (const std::string& identifier : identifiers) {
            presets().deletePresetRecord(presets().presetRecord(identifier));
        }
    }
}

TEST_F(OVEqualizerLineVMTest, ANameExistsOnlyWhenAPresetHasExactlyIt) {
    const auto line = lineFor("rock");
    for (const char* name : {"Rock", "Mine", "Imported", "Jazz"}) {
        EXPECT_TRUE(line->presetNameExists(name)) << name;
    }
    // Near misses in case, trailing space and length, plus the empty name.
    for (const char* name : {"rock", "Rock ", "Roc", "Rocks", ""}) {
        EXPECT_FALSE(line->presetNameExists(name)) << '"' << name << '"';
    }
}

TEST_F(OVEqualizerLineVMTest, SavingStoresAUserPresetPlaysItTellsThePhoneAndEndsTheEdit) {
    phoneConnected = true;
    const auto line = lineFor("rock");
    line->beginEditing();
    line->changeBandGain("5", -3.0f);
    // Read before saving, which ends the edit; the saved preset keeps this identifier and changes
    // only its name.
    const std::string identifier = line->editingPreset()->presetIdentifier();
    // Leaves out packets sent while editing, so the counts below cover the save alone.
    remotePackets.clear();
    line->saveEditingPreset("Evening");

    const auto saved = presets().presetWithIdentifier(identifier);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->presetName(), "Evening");
    EXPECT_EQ(saved->presetType(), OVEQPresetType::user);
    EXPECT_EQ(saved->gainlist()["5"], fnd::Value(-3.0f));
    EXPECT_EQ(activePresetIdentifier(), identifier);
    EXPECT_EQ(line->preset()->presetIdentifier(), identifier);
    EXPECT_FALSE(line->editingPreset());
    EXPECT_FALSE(defaults()->tempEqDict);
    EXPECT_FALSE(defaults()->tempEqName);
    EXPECT_EQ(packetsWith("AddedPreset"), 1u);
    EXPECT_EQ(packetsWith("Evening"), 2u) << "the preset change and the list change";
    EXPECT_EQ(presets().presetWithIdentifier("rock")->gainlist()["5"], fnd::Value(4.0));
}

TEST_F(OVEqualizerLineVMTest, ReplacingCopiesTheEditIntoThePresetOfThatNameAndPlaysIt) {
    phoneConnected = true;
    const auto line = lineFor("rock");
    line->beginEditing();
    line->changeBandGain("2", 7.0f);
    remotePackets.clear();
    line->replaceEditingPreset("Mine");

    const auto mine = presets().presetWithIdentifier("Custom-mine");
    // The stored preset keeps its own identifier and takes over the gains only.
    EXPECT_EQ(mine->gainlist()["2"], fnd::Value(7.0f));
    EXPECT_EQ(activePresetIdentifier(), "Custom-mine");
    EXPECT_EQ(line->preset()->presetIdentifier(), "rock") << "the line keeps its preset";
    EXPECT_FALSE(line->editingPreset());
    EXPECT_FALSE(defaults()->tempEqDict);
    // To the phone a replacement is a change to a preset it already lists, so it goes out under
    // the renamed key.
    EXPECT_EQ(packetsWith("RenamedPreset"), 1u);
    EXPECT_EQ(packetsWith("AddedPreset"), 0u);
}

TEST_F(OVEqualizerLineVMTest, WithoutAPhoneSaveAndReplaceSendNothing) {
    const auto line = lineFor("rock");
    line->beginEditing();
    line->saveEditingPreset("Evening");
    // Saving ended the first edit, so the replacement needs one of its own.
    line->beginEditing();
    line->replaceEditingPreset("Mine");
    EXPECT_TRUE(presets().presetRecordNamed("Evening"));
    EXPECT_TRUE(remotePackets.empty());
}

TEST_F(OVEqualizerLineVMTest, AnUnfinishedEditOutlivesItsLineModelButIsNeverWrittenToTheUserDefaults) {
    {
        // The inner scope destroys this line before the next is made, so the edit can pass between
        // them only through the shared defaults.
        const auto line = lineFor("rock");
        // While showing, the two calls differ: the named one sets the name even without an edit,
        // the plain one clears it.
        line->storeEditingPresetAsTempNamed("Unused");
        EXPECT_FALSE(defaults()->tempEqDict) << "showing: no edit to keep";
        EXPECT_EQ(defaults()->tempEqName, "Unused");
        line->storeEditingPresetAsTemp();
        EXPECT_FALSE(defaults()->tempEqName) << "showing: the name goes too";

        line->beginEditing();
        line->changeBandGain("2", -6.0f);
        line->storeEditingPresetAsTempNamed("Evening");
    }
    // The main window closed; the next line model, for whichever preset, resumes the edit.
    const auto resumed = lineFor("device01");
    ASSERT_TRUE(resumed->editingPreset());
    EXPECT_EQ(resumed->editingPreset()->presetName(), "Custom EQ");
    EXPECT_EQ(resumed->gainAtBandIndex(0), -6.0f);
    EXPECT_EQ(defaults()->tempEqName, "Evening");
    const std::string identifier = resumed->editingPreset()->presetIdentifier();

    // A restart starts from the user defaults, which hold nothing of it.
    fnd::UserDefaults::standardUserDefaults()->synchronize();
    // The synchronize call comes first so that anything of the edit in the user defaults would be
    // written out and found after the relaunch.
    home.relaunch();
    // Flattening the dictionary to text lets one search cover keys and nested values alike.
    const std::string stored =
        fnd::Value(fnd::UserDefaults::standardUserDefaults()->dictionaryRepresentation()).description();
    EXPECT_EQ(stored.find(identifier), std::string::npos);
    EXPECT_EQ(stored.find("Evening"), std::string::npos);
}

} // namespace

/*
 * Checks how presets choose, replace, restore and report their gains as the output kind changes.
 * The fixture sets up the stores with a temporary home; the tests insert records, fetch them back
 * as presets, switch the output kind and compare whole gain lists. The output kind belongs to the
 * process and not to a preset, so a switch affects every preset at once and has to be undone after
 * the test.
 */
#include "app/presets/OVEQPreset.h"

#include "app/core/OVCoreDataService.h"
#include "app/core/OVDataStore.h"
#include "app/devices/OVOrvoDeviceProfile.h"
#include "app/presets/OVCustomEQPreset.h"
#include "app/presets/OVDefaultEQPreset.h"
#include "app/presets/OVEQCustomEditPreset.h"
#include "app/presets/OVPresetStore.h"
#include "app/presets/OVPresetsStartup.h"
#include "app/settings/OVSettingsStore.h"
#include "app/settings/testsupport/TemporaryHome.h"
#include "platform/store/ManagedObject.h"
#include "platform/store/ManagedObjectContext.h"

#include <gtest/gtest.h>

namespace {

// The three differ in both bands, so a comparison shows which step a set of gains came from:
// before any edit, the first replacement or the second.
const fnd::Value kOld{{"2", 1.0}, {"5", -1.0}};
const fnd::Value kFirst{{"2", 4.0}, {"5", 4.0}};
const fnd::Value kSecond{{"2", -4.0}, {"5", -4.0}};

class OVEQPresetTest : public testing::Test {
protected:
    void SetUp() override {
        OVCoreDataService::registerDictionaryTransformer();
        OVPresetsStartup::install(std::make_shared<OVDataStore>(fnd::Bundle::withPath(home.path())));
        settings = std::make_shared<OVSettingsStore>();
        presets = settings->presetStore();
        // A fatal failure here makes googletest skip the test body, so the tests use presets
        // without checking it again.
        ASSERT_TRUE(presets);
    }
    // Runs after a failed test body too, so the next test does not start on another output.
    void TearDown() override { setDevice(DeviceProfile::internalSpeaker); }

    static void setDevice(DeviceProfile profile) {
        OVOrvoDeviceProfile::sharedDeviceProfile().setDeviceProfile(profile);
    }

    // A stored record of the type with the gain list, as the store wraps it.
    std::shared_ptr<OVEQPreset> stored(const char* identifier, OVEQPresetType type, fnd::Value gainList) {
        // The identifier serves as the name as well. Fetching the record again returns the class
        // the store picks for its type, which is why tests cast the result.
        presets->insertPresetRecord(fnd::Value{{"PresetIdentifier", identifier},
                                               {"PresetName", identifier},
                                               {"PresetType", static_cast<int64_t>(type)},
                                               {"PresetGainList", std::move(gainList)}});
        return presets->presetWithIdentifier(identifier);
    }

    // Declared first and so destroyed last, after the fixture has released its stores.
    settings::test::TemporaryHome home;
    std::shared_ptr<OVSettingsStore> settings;
    std::shared_ptr<OVPresetStore> presets;
};

TEST_F(OVEQPresetTest, ReplacingKeepsTheFirstGainsAndResetBringsThemBack) {
    // The cast is needed because resetToOriginal is not part of the OVEQPreset interface.
    auto preset = std::dynamic_pointer_cast<OVDefaultEQPreset>(
        stored("Preset_01", OVEQPresetType::factory, fnd::Value{{"CommonPresetValues", kOld}}));
    ASSERT_TRUE(preset);
    setDevice(DeviceProfile::headphone);
    EXPECT_EQ(preset->gainlist(), kOld);

    // No headphone entry exists yet, so the first replacement keeps the common gains, kOld, as the
    // headphone's history. The second finds a history entry and must leave it alone; if it kept
    // kFirst instead, a reset could no longer reach the original gains.
    preset->replaceWithPresetInfo(kFirst);
    preset->replaceWithPresetInfo(kSecond);
    // Replacing saves by itself, so nothing is left pending in the context.
    EXPECT_FALSE(settings->managedObjectContext()->hasChanges());
    // The change is the headphone's own; the common values stay for the other outputs.
    EXPECT_EQ(preset->presetGainlist(), (fnd::Value{{"CommonPresetValues", kOld}, {"headphone", kSecond}}));
    EXPECT_EQ(preset->coreDataPreset()->value("history"), (fnd::Value{{"headphone", kOld}}));
    setDevice(DeviceProfile::internalSpeaker);
    // The internal speaker has no entry of its own and still plays the untouched common one.
    EXPECT_EQ(preset->gainlist(), kOld);

    setDevice(DeviceProfile::headphone);
    preset->resetToOriginal();
    // A reset writes the kept gains under "headphone" and does not remove the entry, so the list
    // ends with two equal entries.
    EXPECT_EQ(preset->presetGainlist(), (fnd::Value{{"CommonPresetValues", kOld}, {"headphone", kOld}}));
    EXPECT_EQ(preset->coreDataPreset()->value("history"), fnd::Value::dictionary());
    // The history is empty by now, so this reset must neither change the gains nor leave unsaved
    // changes.
    preset->resetToOriginal();
    EXPECT_EQ(preset->presetGainlist(), (fnd::Value{{"CommonPresetValues", kOld}, {"headphone", kOld}}));
    EXPECT_FALSE(settings->managedObjectContext()->hasChanges());

    // Another view of the record sees the same data.
    EXPECT_EQ(presets->presetWithIdentifier("Preset_01")->presetGainlist(), preset->presetGainlist());
}

TEST_F(OVEQPresetTest, AnEmptyGainListIsReplacedUnderTheCommonKey) {
    auto preset = stored("Preset_02", OVEQPresetType::factory, fnd::Value::dictionary());
    setDevice(DeviceProfile::usbSpeaker);
    EXPECT_EQ(preset->gainlist(), fnd::Value::dictionary());
    // The list has no entry at all, so the gains go under the common key although the output is a
    // USB speaker. The history then records the empty gains that key had before.
    preset->replaceWithPresetInfo(kFirst);
    EXPECT_EQ(preset->presetGainlist(), (fnd::Value{{"CommonPresetValues", kFirst}}));
    EXPECT_EQ(std::dynamic_pointer_cast<OVStoredEQPreset>(preset)->coreDataPreset()->value("history"),
              (fnd::Value{{"CommonPresetValues", fnd::Value::dictionary()}}));
}

TEST_F(OVEQPresetTest, SaveInfoCarriesTheStoredType) {
    auto imported = stored("Custom-1", OVEQPresetType::imported, fnd::Value{{"CommonPresetValues", kOld}});
    auto user = stored("Custom-2", OVEQPresetType::user, fnd::Value{{"CommonPresetValues", kOld}});
    auto record = std::dynamic_pointer_cast<OVStoredEQPreset>(imported)->coreDataPreset();
    // A second view of the imported record through the other class: it shows the type user but
    // must still report the stored one.
    const OVCustomEQPreset asCustom(record, settings);
    const OVEQCustomEditPreset edit = OVEQCustomEditPreset::copyOfPreset(*user, "Custom EQ");

    // type is what presetType() answers and travelType what the save info carries. They differ
    // only for asCustom, which shows user (2) and travels as imported (5).
    struct Case {
        const OVEQPreset* preset;
        OVEQPresetType type;
        int travelType;
    };
    const Case cases[] = {
        {imported.get(), OVEQPresetType::imported, 5},
        {&asCustom, OVEQPresetType::user, 5},
        {user.get(), OVEQPresetType::user, 2},
        {&edit, OVEQPresetType::editing, 3},
    };
    for (const Case& c : cases) {
        const fnd::Value info = c.preset->presetSaveInfo();
        EXPECT_EQ(c.preset->presetType(), c.type) << c.preset->presetIdentifier();
        EXPECT_EQ(info["PresetType"], fnd::Value(c.travelType)) << c.preset->presetIdentifier();
        EXPECT_EQ(info["PresetDetails"], kOld);
        EXPECT_EQ(info["PresetName"], fnd::Value(c.preset->presetName()));
        EXPECT_EQ(info["PresetDisplayName"], fnd::Value(c.preset->presetName()));
        EXPECT_EQ(info["PresetIdentifier"], fnd::Value(c.preset->presetIdentifier()));
        // The count catches a key beyond the five checked above.
        EXPECT_EQ(info.size(), 5u);
    }
}

TEST_F(OVEQPresetTest, EditPresetsGetFreshIdentifiersAndEditTheEntryTheyPlay) {
    // Two entries with different gains, so the edits below show which one they reached.
    auto source =
        stored("Preset_03", OVEQPresetType::factory, fnd::Value{{"CommonPresetValues", kOld}, {"headphone", kFirst}});
    const auto first = OVEQCustomEditPreset::copyOfPreset(*source, "Custom EQ");
    const auto second = OVEQCustomEditPreset::copyOfPreset(*source, "Custom EQ");
    EXPECT_NE(first.presetIdentifier(), second.presetIdentifier());
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(first.presetIdentifier().rfind("Custom-", 0), 0u);
    EXPECT_EQ(first.presetGainlist(), source->presetGainlist());
    EXPECT_EQ(first.presetName(), "Custom EQ");
    EXPECT_FALSE(first.isfavorite());

    auto edit = first;
    setDevice(DeviceProfile::headphone);
    // The headphone has its own entry, so band "5" goes from 4.0 to 2.5 there and the common entry
    // keeps -1.0. The external speaker has none, so band "2" goes from 1.0 to -3.25 in the common
    // entry. Both new values are exact in single precision, so they compare equal to the doubles
    // expected below.
    edit.setBandGain("5", 2.5f);
    setDevice(DeviceProfile::externalSpeaker);
    edit.setBandGain("2", -3.25f);
    EXPECT_EQ(edit.presetGainlist(), (fnd::Value{{"CommonPresetValues", fnd::Value{{"2", -3.25}, {"5", -1.0}}},
                                                 {"headphone", fnd::Value{{"2", 4.0}, {"5", 2.5}}}}));
    // The output is still the external speaker, so this replaces the common entry.
    edit.setGainlist(kSecond);
    EXPECT_EQ(edit.presetGainlist()["CommonPresetValues"], kSecond);
    // Has no effect on an edit preset, so the gains set just before remain.
    edit.replaceWithPresetInfo(kFirst);
    EXPECT_EQ(edit.gainlist(), kSecond);

    // Imported gains become the common entry, so they play on every output.
    auto imported =
        OVEQCustomEditPreset::fromImportedInfo(fnd::Value{{"PresetName", "Club"}, {"PresetDetails", kFirst}});
    EXPECT_EQ(imported.presetGainlist(), (fnd::Value{{"CommonPresetValues", kFirst}}));
    // Only the identifiers matter here: importing must give a new one even when the source
    // dictionary already holds one.
    EXPECT_NE(imported.presetIdentifier(),
              OVEQCustomEditPreset::fromImportedInfo(imported.presetInfo()).presetIdentifier());
    // Without an entry to play nothing is edited.
    OVEQCustomEditPreset empty(
        fnd::Value{{"PresetIdentifier", "Custom-x"}, {"PresetGainList", fnd::Value::dictionary()}});
    // Neither the output's entry nor a common one exists, so the band is dropped and the list
    // stays empty.
    empty.setBandGain("2", 1.0f);
    EXPECT_EQ(empty.presetGainlist(), fnd::Value::dictionary());
    empty.setIsfavorite(true);
    EXPECT_TRUE(empty.isfavorite());
}

} // namespace

/*
 * Runs a view model against the fixture's preset store, defaults and panel router, and checks the
 * events its owner hears and the answers its queries give. Changes reach the model in two ways: as
 * bare notifications posted with an event number, and through preset actions that also alter the
 * stored data. The tests count on the starting state that device01 is active, the factory list is
 * jazz, device01, rock, and one user and one imported preset exist. Store records and defaults are
 * edited while a model is alive, so a model that cached its answers would fail here.
 */
#include "app/effectspanels/OVEqualizerVM.h"

#include "app/effects/OVEQPresetChangeAction.h"
#include "app/effects/OVEffectsConstants.h"
#include "app/effectspanels/OVEqualizerLineVM.h"
#include "app/effectspanels/testsupport/EqualizerVMTest.h"
#include "app/presets/OVEQPreset.h"
#include "app/presets/OVPresetStore.h"
#include "app/settings/OVDefaults.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/store/ManagedObject.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using effectspanels::test::EqualizerVMTest;
using effectspanels::test::postActionEvent;
using E = OVEqualizerVMEvent;
using List = OVEqualizerVM::PresetList;

// Adds an event log and shortcuts for changing the stored presets. The log grows through a test,
// so a test that compares it whole has to clear it first.
class OVEqualizerVMTest : public EqualizerVMTest {
protected:
    // The callback captures the fixture, which outlives a model declared in a test body.
    void listen(OVEqualizerVM& model) {
        model.setEqualizerStateChangeCallback([this](E event) { events.push_back(event); });
    }
    // Runs the change action itself instead of posting its number, so the active preset really
    // changes and the model hears of it through the action's notification.
    void apply(const char* identifier) { OVEQPresetChangeAction(presets().presetWithIdentifier(identifier)).execute(); }
    // The record is dereferenced without a check, so the identifier must be one that is stored.
    void setFavourite(const char* identifier) {
        presets().presetRecord(identifier)->setValue("isfavorite", true);
        store->save();
    }
    // A stored 0 is what makes the imported lists count; a missing value would be replaced by 1 at
    // the first count and keep them hidden.
    void showImports() { fnd::UserDefaults::standardUserDefaults()->setInteger("DidShowImportPresets", 0); }

    std::vector<E> events;
};

// Checks the whole translation from notifications to owner events, including the ones that must
// stay silent because their number, type or effect does not match.
TEST_F(OVEqualizerVMTest, ExecutedActionsAndTheEqualizersOutputChangeBecomeViewEvents) {
    OVEqualizerVM model;
    listen(model);
    struct Case {
        int64_t event;
        std::optional<E> heard;
    };
    // Four numbers have an owner event; the other five are executed actions the owner must not
    // hear of, 0 among them, which must not be taken for a missing type.
    const std::vector<Case> cases = {
        {1, E::eqStateChangeEvent},  {2, E::eqAdvanceStateChange},
        {7, E::eqPresetChangeEvent}, {13, E::eqDefaultPresetReset},
        {11, std::nullopt},          {12, std::nullopt},
        {16, std::nullopt},          {0, std::nullopt},
        {3, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event);
        // Clearing before the post ties the log to one number. Comparing whole vectors then also
        // catches an event that is delivered twice.
        events.clear();
        postActionEvent(c.event);
        EXPECT_EQ(events, c.heard ? std::vector<E>{*c.heard} : std::vector<E>{});
    }

    events.clear();
    auto& center = fnd::NotificationCenter::defaultCenter();
    center.post("OVActionExecutedNotification");
    // The type is the text "7", not the integer 7 that means a preset change above. It must not be
    // converted, so nothing is heard.
    center.post("OVActionExecutedNotification", nullptr, fnd::Value{{"OVActionEventType", "7"}});
    // The output-change notice names the effect that reloaded. Another effect's identifier, a
    // dictionary without the key and no dictionary at all must each be ignored.
    center.post(oveffects::kDeviceProfileUpdatedNotification, nullptr,
                fnd::Value{{oveffects::kEffectIdentifierKey, oveffects::kGainLiftIdentifier}});
    center.post(oveffects::kDeviceProfileUpdatedNotification, nullptr, fnd::Value{{"Other", "x"}});
    center.post(oveffects::kDeviceProfileUpdatedNotification);
    EXPECT_TRUE(events.empty());
    // The matching notice comes last and shows that the silence before it came from filtering and
    // not from a missing registration.
    center.post(oveffects::kDeviceProfileUpdatedNotification, nullptr,
                fnd::Value{{oveffects::kEffectIdentifierKey, oveffects::kEqualizerIdentifier}});
    EXPECT_EQ(events, std::vector<E>{E::eqDeviceProfileChange});
}

// Proves the order inside the handler: the edit mode is already off when the owner's callback
// runs, and it goes off even when no callback follows.
TEST_F(OVEqualizerVMTest, EveryExecutedActionLeavesBandValueEditingBeforeAnythingElseItsOwnIncluded) {
    OVEqualizerVM model;
    std::vector<bool> editingWhenHeard;
    // Records the edit mode as the owner finds it, one entry for each event heard, so the vector
    // checks both the order and the number of events.
    model.setEqualizerStateChangeCallback(
        [&](E) { editingWhenHeard.push_back(OVDefaults::sharedDefaults()->hasEQValueEditMode()); });
    // Has to run before each post, because the action before it has switched the mode off again.
    const auto editing = [] { OVDefaults::sharedDefaults()->setHasEQValueEditMode(true); };

    // Events the view model reports, ignores, or cannot read all leave the edit mode.
    for (int64_t event : {1, 7, 11, 14, 16}) {
        editing();
        postActionEvent(event);
    }
    editing();
    fnd::NotificationCenter::defaultCenter().post("OVActionExecutedNotification");
    // Five numbered events and the one without user info give 6 exits.
    EXPECT_EQ(router->exits, 6);
    // Of the five numbers only 1 and 7 reach the owner, hence two entries, both with the mode
    // already off.
    EXPECT_EQ(editingWhenHeard, (std::vector<bool>{false, false}));

    // Its own reset: the panel leaves editing, the owner hears nothing.
    presets().presetRecord("rock")->setValue("gainList", fnd::Value{{"CommonPresetValues", fnd::Value{{"2", 1.0}}}});
    editing();
    // The model passes itself as executor, so the returning notice still ends editing (6 exits
    // become 7) but is not passed on to the owner (still 2 entries).
    model.resetPreset("rock");
    EXPECT_EQ(router->exits, 7);
    EXPECT_EQ(editingWhenHeard.size(), 2u);

    // Not editing: the panel is left alone.
    postActionEvent(1);
    // The mode was left off by the reset, so event 1 finds nothing to end and the count stays at
    // 7.
    EXPECT_EQ(router->exits, 7);
}

// Follows one line model from its first use to its replacement. The model must let go of it before
// telling the owner, or an owner that reads it in the callback would get the old preset's lines.
TEST_F(OVEqualizerVMTest, APresetChangeDropsTheLineModelAndTheNextIsBuiltForTheNewPreset) {
    OVEqualizerVM model;
    // Holding this pointer keeps the old line model alive, so the new one cannot reuse its address
    // and spoil the later inequality.
    const std::shared_ptr<OVEqualizerLineVM> first = model.getLineModel();
    ASSERT_TRUE(first && first->preset());
    EXPECT_EQ(first->preset()->presetIdentifier(), "device01");
    EXPECT_EQ(model.getLineModel(), first);

    bool droppedBeforeHeard = false;
    // Looks through eqLineModel(), because getLineModel() would build a new line model and hide
    // whether the old one had been dropped.
    model.setEqualizerStateChangeCallback(
        [&](E event) { droppedBeforeHeard = event == E::eqPresetChangeEvent && model.eqLineModel() == nullptr; });
    apply("rock");
    EXPECT_TRUE(droppedBeforeHeard);
    const std::shared_ptr<OVEqualizerLineVM> second = model.getLineModel();
    EXPECT_NE(second, first);
    EXPECT_EQ(second->preset()->presetIdentifier(), "rock");

    // Other actions keep it.
    postActionEvent(1);
    // Again the plain accessor: had event 1 dropped the line model, this would answer none instead
    // of a rebuilt one.
    EXPECT_EQ(model.eqLineModel(), second);
}

// Follows the flag from missing, through the stored 1, to 0. The order matters, since the first
// imported count writes the flag.
TEST_F(OVEqualizerVMTest, ImportedPresetsCountOnlyOnceTheImportWasShown) {
    setFavourite("Custom-imported");
    OVEqualizerVM model;
    const auto defaults = fnd::UserDefaults::standardUserDefaults();
    // Must come before any count: the next line's query stores 1 where nothing was stored.
    ASSERT_TRUE(defaults->object("DidShowImportPresets").isNull());
    EXPECT_EQ(model.importedPresetCount(List::imported), 0);
    EXPECT_EQ(defaults->object("DidShowImportPresets"), fnd::Value(int64_t{1}));
    EXPECT_EQ(model.importedPresetCount(List::importedFavourite), 0);
    EXPECT_EQ(model.presetCount(List::imported), 0);
    // Makes the imported favourite the active preset while it is still hidden, so the favourite
    // test has a match that it must pass over.
    apply("Custom-imported");
    EXPECT_FALSE(model.isActivePresetFavorite()) << "a hidden imported favourite is not looked at";

    showImports();
    EXPECT_EQ(model.importedPresetCount(List::imported), 1);
    EXPECT_EQ(model.importedPresetCount(List::importedFavourite), 1);
    EXPECT_EQ(model.presetCount(List::imported), 1);
    EXPECT_TRUE(model.isActivePresetFavorite());
    EXPECT_EQ(model.importedPresets(0)->presetIdentifier(), "Custom-imported");

    // The other counts never wait for the import.
    EXPECT_EQ(model.presetCount(List::factory), 3);
    EXPECT_EQ(model.presetCount(List::user), 1);
}

// Only an entry that is a non-empty dictionary under the current output's key, here "headphone",
// makes a factory preset count as changed. rock is also a favourite, so one record serves both
// filtered lists.
TEST_F(OVEqualizerVMTest, HistoryFilteredListsKeepFactoryPresetsChangedForTheCurrentOutput) {
    OVEqualizerVM model;
    setFavourite("rock");
    const auto record = presets().presetRecord("rock");
    struct Case {
        const char* what;
        fnd::Value history;
        bool kept;
    };
    const std::vector<Case> cases = {
        {"no history", fnd::Value(), false},
        {"not a dictionary", fnd::Value("headphone"), false},
        {"another output only", fnd::Value{{"internalSpeaker", fnd::Value{{"2", 4.0}}}}, false},
        {"an empty entry", fnd::Value{{"headphone", fnd::Value::dictionary()}}, false},
        {"an entry that is no dictionary", fnd::Value{{"headphone", 4.0}}, false},
        {"changed here", fnd::Value{{"headphone", fnd::Value{{"2", 4.0}}}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Overwrites the history of the same record for each case, so nothing carries over from
        // the case before.
        record->setValue("history", c.history);
        EXPECT_EQ(model.factoryPresetDisplayList(), c.kept ? 1 : 0);
        EXPECT_EQ(model.factoryFavouriteDisplayList(), c.kept ? 1 : 0);
        const auto first = model.factoryPresetAtIndex(0);
        // rock is at index 2 of the full factory list but at index 0 once jazz and device01 are
        // filtered out, so indexes refer to the filtered list.
        EXPECT_EQ(first ? first->presetIdentifier() : "", c.kept ? "rock" : "");
        const auto favourite = model.factoryFavouriteAtIndex(0);
        EXPECT_EQ(favourite ? favourite->presetIdentifier() : "", c.kept ? "rock" : "");
        // One kept preset leaves index 1 outside the list; the unfiltered list would answer
        // device01 here.
        EXPECT_FALSE(model.factoryPresetAtIndex(1));
    }
}

// Removes or hides the sources one after another, so each expectation depends on a single
// remaining one. Unchanged factory presets are there throughout and never suffice.
TEST_F(OVEqualizerVMTest, EditablePresetsAreChangedFactoryOnesUserOnesOrShownImports) {
    OVEqualizerVM model;
    EXPECT_TRUE(model.hasEditablePresets()) << "the user's Mine";
    presets().deletePresetRecord(presets().presetRecord("Custom-mine"));
    EXPECT_FALSE(model.hasEditablePresets()) << "the imported preset is not shown yet";
    showImports();
    EXPECT_TRUE(model.hasEditablePresets());
    presets().deletePresetRecord(presets().presetRecord("Custom-imported"));
    EXPECT_FALSE(model.hasEditablePresets());
    // With no user or imported preset left, one gain stored for the current output is enough to
    // turn the answer.
    presets().presetRecord("jazz")->setValue("history", fnd::Value{{"headphone", fnd::Value{{"2", 1.0}}}});
    EXPECT_TRUE(model.hasEditablePresets());
}

// Checks order and both ends of each list through one table, empty favourite lists included.
TEST_F(OVEqualizerVMTest, ElementQueriesAnswerNoneOutsideTheirList) {
    showImports();
    setFavourite("Custom-mine");
    OVEqualizerVM model;
    using Query = std::function<std::shared_ptr<OVEQPreset>(int64_t)>;
    struct Case {
        const char* what;
        Query query;
        std::vector<std::string> identifiers;
    };
    // jazz comes first because system-specific presets precede the built-in ones in the factory
    // list.
    const std::vector<Case> cases = {
        {"factory", [&](int64_t i) { return model.factoryPresets(i); }, {"jazz", "device01", "rock"}},
        {"user", [&](int64_t i) { return model.userPresets(i); }, {"Custom-mine"}},
        {"imported", [&](int64_t i) { return model.importedPresets(i); }, {"Custom-imported"}},
        {"factory favourites", [&](int64_t i) { return model.factoryFavouritePresets(i); }, {}},
        {"user favourites", [&](int64_t i) { return model.userFavouritePresets(i); }, {"Custom-mine"}},
        {"imported favourites", [&](int64_t i) { return model.importedFavouritePresets(i); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (size_t i = 0; i < c.identifiers.size(); ++i) {
            const auto preset = c.query(static_cast<int64_t>(i));
            ASSERT_TRUE(preset);
            EXPECT_EQ(preset->presetIdentifier(), c.identifiers[i]);
        }
        // The size is the first index past the end; for an empty list this asks for index 0.
        EXPECT_FALSE(c.query(static_cast<int64_t>(c.identifiers.size())));
        EXPECT_FALSE(c.query(-1));
    }
    // The filtered lists have queries of their own, so the negative index is tried on them
    // separately.
    EXPECT_FALSE(model.factoryPresetAtIndex(-1));
    EXPECT_FALSE(model.factoryFavouriteAtIndex(-1));
}

TEST_F(OVEqualizerVMTest, APresetIsHandedOutByIdentifierOnlyWhenItIsNotTheActiveOne) {
    OVEqualizerVM model;
    EXPECT_FALSE(model.presetForIdentifierIfNotActive("device01")) << "stored, but in force";
    ASSERT_TRUE(model.presetForIdentifierIfNotActive("rock"));
    EXPECT_EQ(model.presetForIdentifierIfNotActive("rock")->presetName(), "Rock");
    EXPECT_FALSE(model.presetForIdentifierIfNotActive("missing"));
    // Swaps the roles: rock is now refused and device01 handed out, so the test follows the preset
    // in force and not a fixed one.
    apply("rock");
    EXPECT_FALSE(model.presetForIdentifierIfNotActive("rock"));
    EXPECT_TRUE(model.presetForIdentifierIfNotActive("device01"));
}

// rock and Custom-rock share the name "Rock" but differ in type and favourite flag, so a
// comparison by name would give one of them the other's answers.
TEST_F(OVEqualizerVMTest, ActivePresetTestsCompareIdentifiersNotNames) {
    // A user preset that carries a built-in preset's name, and is a favourite where the built-in one is not.
    presets().installPreset(preset("Custom-rock", "Rock", 9.0), OVEQPresetType::user);
    setFavourite("Custom-rock");
    OVEqualizerVM model;
    struct Case {
        const char* identifier;
        bool custom, favourite, systemSpecific;
    };
    const std::vector<Case> cases = {
        {"rock", false, false, false},
        {"Custom-rock", true, true, false},
        {"jazz", false, false, true},
        {"Custom-mine", true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.identifier);
        apply(c.identifier);
        // Stops the test if the preset was not applied, since the answers below would then
        // describe the previous one.
        ASSERT_EQ(activePresetIdentifier(), c.identifier);
        EXPECT_EQ(model.isActivePresetCustom(), c.custom);
        EXPECT_EQ(model.isActivePresetFavorite(), c.favourite);
        EXPECT_EQ(model.isActivePresetSystemSpecific(), c.systemSpecific);
        const auto all = presets().allPresets();
        const int64_t index = model.indexOfActivePreset();
        // An assertion, not an expectation: -1 cast to size_t would index far outside the vector.
        ASSERT_GE(index, 0);
        EXPECT_EQ(all[static_cast<size_t>(index)]->presetIdentifier(), c.identifier);
    }
}

// One model is asked before and after each stored change, so an answer kept from the first call
// would fail.
TEST_F(OVEqualizerVMTest, StateQueriesReadTheStoredEqualizerAndBandMode) {
    OVEqualizerVM model;
    EXPECT_TRUE(model.equalizerState());
    EXPECT_FALSE(model.hasAdvancedMode()) << "nothing stored: ten bands";
    OVDefaults::sharedDefaults()->setHasAdvancedEQStateWithState(true);
    EXPECT_TRUE(model.hasAdvancedMode()) << "the phone is told 31 bands when the user chose them";

    const auto profile = store->activeProfile();
    // Finds the equalizer's setting by identifier and switches off that one alone, leaving the
    // profile's other effects as they were.
    for (const auto& setting : profile->objects("settings")) {
        if (setting->value("identifier") == fnd::Value(oveffects::kEqualizerIdentifier)) {
            setting->setValue("state", false);
        }
    }
    EXPECT_FALSE(model.equalizerState());
}

// An edit leaves temporary values in the shared defaults as well as in the line model, and
// clearing has to remove both.
TEST_F(OVEqualizerVMTest, TheLineModelsEditIsAskedForAndCleared) {
    OVEqualizerVM model;
    // Asked before any line model was requested, which must count as not editing.
    EXPECT_FALSE(model.isEditingPreset());
    model.getLineModel()->beginEditing();
    EXPECT_TRUE(model.isEditingPreset());
    ASSERT_TRUE(OVDefaults::sharedDefaults()->tempEqDict);
    // Puts a name beside the gains so that the clearing of both values can be seen.
    OVDefaults::sharedDefaults()->tempEqName = "Later";
    model.clearTempPreset();
    EXPECT_FALSE(model.isEditingPreset());
    EXPECT_FALSE(OVDefaults::sharedDefaults()->tempEqDict);
    EXPECT_FALSE(OVDefaults::sharedDefaults()->tempEqName);
}

} // namespace

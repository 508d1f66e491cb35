/*
 * Runs the action against a test home whose notifications and stores can be inspected, with an
 * observer playing the equalizer panel. One test drives the numbering alone; the other starts from
 * a changed temporary profile and follows it through to the named copy. The observer has to be
 * registered before the action runs, because the preset is looked up right after the proposal is
 * posted.
 */
#include "app/effects/OVAudioProfileCreateAction.h"

#include "app/effects/OVActionEvents.h"
#include "app/effects/OVEffectsConstants.h"
#include "app/effects/OVEffectsValueAction.h"
#include "app/effects/OVOrvoProfile.h"
#include "app/effects/testsupport/ActionsTestHome.h"
#include "app/presets/OVEQCustomEditPreset.h"
#include "app/presets/OVPresetStore.h"
#include "app/settings/OVSettingsStore.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/store/ManagedObject.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class OVAudioProfileCreateActionTest : public testing::Test {
protected:
    // The equalizer panel's part: saves the curve under the proposed name.
    void saveProposedPresets() {
        // The handler inserts the preset before returning, which is what lets createCustomPreset
        // find a record under the proposed name.
        panel = fnd::NotificationCenter::defaultCenter().addObserver(
            OVActionEvents::kActionWillExecuteNotification, nullptr, nullptr, [this](const auto& notification) {
                const std::string name = notification.userInfo["OVActionEventUserInfo"].stringValue();
                proposed.push_back(name);
                home.presets().insertUserPreset(
                    name, OVEQCustomEditPreset(fnd::Value{
                              {"PresetIdentifier", OVEQCustomEditPreset::newIdentifier()},
                              {"PresetName", name},
                              {"PresetGainList", fnd::Value{{"CommonPresetValues", fnd::Value{{"2", 1.0}}}}}}));
            });
    }
    int64_t storedNumber() { return fnd::UserDefaults::standardUserDefaults()->integerForKey("kCurrentCustomPreset"); }
    std::string activeProfileName() { return home.store().activeProfile()->value("name").stringValue(); }

    effectstest::ActionsTestHome home;
    std::shared_ptr<fnd::NotificationCenter::Observation> panel;
    std::vector<std::string> proposed;
};

TEST_F(OVAudioProfileCreateActionTest, CustomPresetsAreNumberedAndAnUnusedNumberIsGivenBack) {
    OVAudioProfileCreateAction first;
    // Nobody saves yet: 1 is proposed, no record turns up and the stored number returns to 0.
    first.createCustomPreset();
    EXPECT_EQ(storedNumber(), 0);
    // Checks the type as well, so the 0 above is a stored number and not an absent key.
    EXPECT_TRUE(fnd::UserDefaults::standardUserDefaults()->object("kCurrentCustomPreset").isInteger());

    saveProposedPresets();
    OVAudioProfileCreateAction().createCustomPreset();
    OVAudioProfileCreateAction().createCustomPreset();
    EXPECT_EQ(proposed, (std::vector<std::string>{"CustomPreset 1", "CustomPreset 2"}));
    EXPECT_EQ(storedNumber(), 2);
    // The second preset was applied last, so it is the active one.
    EXPECT_EQ(home.activePresetIdentifier(),
              home.presets().presetRecordNamed("CustomPreset 2")->value("identifier").stringValue());
}

TEST_F(OVAudioProfileCreateActionTest, TheTemporaryProfileBecomesANamedProfile) {
    // An ordinary value change is what puts the temporary profile in place.
    OVEffectsValueAction(0.5f, std::string(oveffects::kPitchIdentifier)).execute();
    ASSERT_TRUE(home.shouldShowTempProfile());
    saveProposedPresets();
    // Drops what the value change posted, so the lists below hold only what the create action
    // caused.
    home.clearPosted();

    OVAudioProfileCreateAction create;
    create.setProfileName("Evening");
    create.setWithExecutor(this);
    create.execute();

    EXPECT_EQ(home.names(),
              (std::vector<std::string>{"OVActionWillExecutNotification", "OVActionExecutedNotification",
                                        "DidUpdateProfilesNotification", "DidUpdateProfilesNotification",
                                        "DidUpdateProfilesNotification", "OVActionExecutedNotification"}));
    // 7 belongs to the preset change nested in createCustomPreset and comes before the copy; 16 is
    // posted last, after activation.
    EXPECT_EQ(home.events(), (std::vector<int64_t>{7, 16}));
    // The first notification is the preset proposal, which must carry the executor set on the
    // outer action.
    EXPECT_EQ(OVActionEvents::executor(home.posted().front().userInfo), this);
    EXPECT_EQ(home.profileCount("TempProfile"), 0u);
    EXPECT_FALSE(home.shouldShowTempProfile());
    EXPECT_EQ(activeProfileName(), "Evening");
    const std::string identifier = home.store().activeProfile()->value("identifier").stringValue();
    EXPECT_NE(identifier, "Profile_01");
    // The new profile carries the change made in the temporary one.
    const OVOrvoProfile created(home.store().activeProfile());
    EXPECT_FLOAT_EQ(created.settingWithIdentifier(oveffects::kPitchIdentifier)->settingValueForKey("0").doubleValue(),
                    0.5f);

    // The same name again is another profile.
    OVAudioProfileCreateAction again;
    again.setProfileName("Evening");
    // Each run draws a fresh identifier, so the equal name does not lead back to the earlier
    // profile.
    again.execute();
    EXPECT_NE(home.store().activeProfile()->value("identifier").stringValue(), identifier);
    EXPECT_EQ(activeProfileName(), "Evening");
}

} // namespace

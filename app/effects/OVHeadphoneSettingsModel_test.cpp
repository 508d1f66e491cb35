/*
 * Checks how a headphone kind is stored for each output and found again in the list of kinds. The
 * action stores a kind for the output in use, the defaults learn that output through a hook that
 * asks the shared device profile, and the handler applies the stored kind when the profile-change
 * notification is posted. One separate test runs on the main bundle's own list.
 */
#include "app/effects/OVHeadphoneSettingsModel.h"

#include "app/devices/OVOrvoDeviceProfile.h"
#include "app/effects/OVDeviceProfileHdphTypeHandler.h"
#include "app/effects/OVEffectsEnvironment.h"
#include "app/effects/OVHeadphoneTypeChangeAction.h"
#include "app/effects/OVHeadphoneTypes.h"
#include "app/settings/OVDefaults.h"
#include "app/settings/OVSettingsEnvironment.h"
#include "app/settings/testsupport/TemporaryHome.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"

#include <gtest/gtest.h>

#include <set>

namespace {

fnd::Value entry(int64_t kind, const char* name) {
    return fnd::Value{{"ProfileIdentifier", kind}, {"ProfileName", name}};
}

class OVHeadphoneTypesTest : public testing::Test {
protected:
    void SetUp() override {
        OVEffectsEnvironment::reset();
        OVOrvoDeviceProfile::sharedDeviceProfile().setDeviceProfile(DeviceProfile::headphone);
        // The defaults keep kinds per output, so they must be told which output the shared device
        // profile has.
        OVSettingsEnvironment::setActiveDeviceProfile(
            [] { return static_cast<int64_t>(OVOrvoDeviceProfile::sharedDeviceProfile().deviceProfile()); });
    }
    void TearDown() override {
        OVSettingsEnvironment::setActiveDeviceProfile({});
        // The device profile is shared by the whole process, so it is put back for later tests.
        OVOrvoDeviceProfile::sharedDeviceProfile().setDeviceProfile(DeviceProfile::internalSpeaker);
        OVEffectsEnvironment::reset();
    }
    fnd::Value storedKinds() {
        return fnd::UserDefaults::standardUserDefaults()->object("HeadPhoneMigrationVersion_1.0");
    }

    settings::test::TemporaryHome home;
};

// Valid raw values run from 0 to 9, so 10 is the first one past the end.
TEST_F(OVHeadphoneTypesTest, RawValuesOutsideTheKindsGiveNone) {
    EXPECT_FALSE(headphoneTypeFromRawValue(-1));
    EXPECT_FALSE(headphoneTypeFromRawValue(10));
    EXPECT_EQ(headphoneTypeFromRawValue(9), OVHeadphoneTypes::eBeats);
    EXPECT_EQ(headphoneTypeFromRawValue(0), OVHeadphoneTypes::eOnEar);
}

// Kind 3 appears at positions 0 and 3, and the first one wins. Kind 0 sits at position 2, past an
// entry that is no dictionary and so has no identifier. Kind 9, eBeats, is stored but not listed,
// which gives -1.
TEST_F(OVHeadphoneTypesTest, TheActiveEntryIsTheStoredKindsUnlessTheSystemOutputIsUnusable) {
    const OVHeadphoneSettingsModel model(
        fnd::Value(fnd::Array{entry(3, "In"), "not an entry", entry(0, "On"), entry(3, "In again")}));
    EXPECT_EQ(model.profileIdentifier(1), -1);
    EXPECT_EQ(model.profileIdentifier(7), -1);
    EXPECT_EQ(model.profileName(2), "On");
    EXPECT_EQ(model.profileName(-1), "");
    // Nothing stored reads as kind 0.
    EXPECT_EQ(model.activeProfileIndex(), 2);
    OVHeadphoneTypeChangeAction(OVHeadphoneTypes::eInEar).execute();
    EXPECT_EQ(model.activeProfileIndex(), 0);
    OVHeadphoneTypeChangeAction(OVHeadphoneTypes::eBeats).execute();
    EXPECT_EQ(model.activeProfileIndex(), -1);
    EXPECT_EQ(OVHeadphoneSettingsModel(fnd::Value::array()).activeProfileIndex(), -1);

    OVHeadphoneTypeChangeAction(OVHeadphoneTypes::eOnEar).execute();
    std::optional<int64_t> systemState = 1;
    // A state of 1 hides the active entry even though kind 0 is stored and listed; 0 or no state
    // shows it again.
    OVEffectsEnvironment::setSystemwideOutputDeviceState([&] { return systemState; });
    EXPECT_EQ(model.activeProfileIndex(), -1);
    systemState = 0;
    EXPECT_EQ(model.activeProfileIndex(), 2);
    systemState.reset();
    EXPECT_EQ(model.activeProfileIndex(), 2);
}

TEST_F(OVHeadphoneTypesTest, TheHandlerAppliesTheKindStoredForEachNewOutput) {
    OVHeadphoneTypeChangeAction(OVHeadphoneTypes::eOverEar).execute();
    // An action without a kind leaves the stored 1 in place.
    OVHeadphoneTypeChangeAction(std::nullopt).execute();
    EXPECT_EQ(OVDefaults::sharedDefaults()->activeHeadphoneType(), 1);

    OVDeviceProfileHdphTypeHandler handler;
    handler.startObserving();
    EXPECT_EQ(OVDefaults::sharedDefaults()->activeHeadphoneType(), 1);

    // The profile is set first and the notification posted by hand, so the handler already sees
    // the new output. External speakers had nothing stored, which reads as 0; that 0 is now
    // written under their own key, and the headphones' 1 is untouched.
    OVOrvoDeviceProfile::sharedDeviceProfile().setDeviceProfile(DeviceProfile::externalSpeaker);
    fnd::NotificationCenter::defaultCenter().post(OVOrvoDeviceProfile::kDeviceProfileDidChangeNotification);
    EXPECT_EQ(storedKinds()["externalSpeaker"], fnd::Value(0));
    EXPECT_EQ(storedKinds()["headphone"], fnd::Value(1));

    // The internal speaker's kind is never stored by an action.
    OVOrvoDeviceProfile::sharedDeviceProfile().setDeviceProfile(DeviceProfile::internalSpeaker);
    const fnd::Value before = storedKinds();
    OVHeadphoneTypeChangeAction(OVHeadphoneTypes::eBeats).execute();
    fnd::NotificationCenter::defaultCenter().post(OVOrvoDeviceProfile::kDeviceProfileDidChangeNotification);
    EXPECT_EQ(storedKinds(), before);
}

// The list the product ships names every kind once.
TEST(OVHeadphoneProfilesResource, ListsAllTenKindsWithNames) {
    const auto bundle = fnd::Bundle::main();
    ASSERT_TRUE(bundle);
    const OVHeadphoneSettingsModel model(OVHeadphoneSettingsModel::readProfiles(*bundle));
    ASSERT_EQ(model.headphoneProfiles().size(), 10u);
    std::set<int64_t> kinds;
    for (int64_t index = 0; index < 10; ++index) {
        EXPECT_TRUE(headphoneTypeFromRawValue(model.profileIdentifier(index))) << index;
        EXPECT_FALSE(model.profileName(index).empty()) << index;
        // The set drops duplicates, so ten values left in it mean ten different kinds.
        kinds.insert(model.profileIdentifier(index));
    }
    EXPECT_EQ(kinds.size(), 10u);
}

} // namespace

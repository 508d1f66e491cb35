/*
 * Runs the equalizer against a real engine unit and a settings store in a temporary home, checking
 * the gains that reach the unit. Gains are the preset's bands while the equalizer is on, plus the
 * correction's bands while one applies. The fixture's environment hooks read its members, so a
 * test sets the correction or the switch first and then calls the equalizer to make the change
 * heard. Results are read back from the unit, the stored setting and the count of saves.
 */
#include "app/effects/OVEqualizer.h"

#include "app/core/OVCoreDataService.h"
#include "app/core/OVDataStore.h"
#include "app/devices/OVOrvoDeviceProfile.h"
#include "app/effects/OVEffectsConstants.h"
#include "app/effects/OVEffectsEnvironment.h"
#include "app/effects/OVOrvoProfile.h"
#include "app/presets/OVEQPreset.h"
#include "app/presets/OVPresetStore.h"
#include "app/presets/OVPresetsEnvironment.h"
#include "app/presets/OVPresetsStartup.h"
#include "app/presets/OVProfileStore.h"
#include "app/settings/OVSettingsStore.h"
#include "app/settings/testsupport/TemporaryHome.h"
#include "engine/effects/OrvoGraphicEQEffect.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/store/ManagedObject.h"

#include <gtest/gtest.h>

#include <any>
#include <vector>

namespace {

using namespace oveffects;

// A preset of any type whose bands every output plays.
class TestPreset : public OVEQPreset {
public:
    TestPreset(std::string identifier, OVEQPresetType type, fnd::Value bands)
        : identifier_(std::move(identifier)), type_(type), bands_(std::move(bands)) {}
    bool isfavorite() const override { return false; }
    void setIsfavorite(bool) override {}
    std::string presetIdentifier() const override { return identifier_; }
    std::string presetName() const override { return identifier_; }
    OVEQPresetType presetType() const override { return type_; }
    fnd::Value presetGainlist() const override { return fnd::Value{{"CommonPresetValues", bands_}}; }
    void replaceWithPresetInfo(const fnd::Value&) override {}
    fnd::Value presetSaveInfo() const override { return {}; }

private:
    std::string identifier_;
    OVEQPresetType type_;
    fnd::Value bands_;
};

class OVEqualizerTest : public testing::Test {
protected:
    void SetUp() override {
        OVCoreDataService::registerDictionaryTransformer();
        OVPresetsEnvironment::reset();
        OVEffectsEnvironment::reset();
        OVPresetsStartup::install(std::make_shared<OVDataStore>(fnd::Bundle::withPath(home.path())));
        store = std::make_shared<OVSettingsStore>();
        ASSERT_TRUE(store->profileStore());
        fnd::UserDefaults::standardUserDefaults()->setBool("kOrvoState", true);
        // The hooks capture the fixture by pointer and look up its members when called, so a test
        // can change the correction without setting them again.
        OVEffectsEnvironment::setSettingsStore([this] { return store; });
        OVEffectsEnvironment::setSaveSettings([this] {
            ++saves;
            store->save();
        });
        OVEffectsEnvironment::setAutoEQCorrection([this] { return correction; });
        OVEffectsEnvironment::setIsAutoEQActive([this] { return correction.has_value(); });
        OVEffectsEnvironment::setSystemVolume([] { return 0.75f; });
        store->profileStore()->insertProfile(
            fnd::Value{{"ProfileIdentifier", "Effects"},
                       {"ProfileName", "Effects"},
                       {"ProfileVersion", "9.0"},
                       {"Settings", fnd::Array{fnd::Value{{"SettingIdentifier", kEqualizerIdentifier},
                                                          {"SettingValues", fnd::Value{{"0", "device01"}}},
                                                          {"SettingState", true}}}}});
        // The profile must be inserted before it can be fetched, and the equalizer takes its
        // setting from it, so the order here is fixed.
        profile = std::make_unique<OVOrvoProfile>(store->fetchProfile("Effects"));
        equalizer = OVEqualizer::create(unit, profile->settingWithIdentifier(kEqualizerIdentifier));
    }
    void TearDown() override {
        OVEffectsEnvironment::reset();
        OVPresetsEnvironment::reset();
    }

    // Writes the stored state directly, so a test follows it with a call that makes the equalizer
    // read it.
    void switchEqualizer(bool on) {
        profile->settingWithIdentifier(kEqualizerIdentifier)->setting()->setValue("state", on);
    }
    fnd::Value sentGains() const {
        const std::any value = unit->customValueForParameterId(OVEqualizer::kBandGainsParameter);
        // The pointer form of any_cast gives null instead of throwing when no fnd::Value is held,
        // and the result is then an empty value.
        const auto* gains = std::any_cast<fnd::Value>(&value);
        return gains ? *gains : fnd::Value();
    }
    std::vector<float> correctionWithBand5(float gain) {
        // The correction is a list of 31 gains indexed by band; the zeros leave the bands other
        // than 5 unchanged.
        std::vector<float> values(31, 0.0f);
        values[5] = gain;
        return values;
    }

    // Declared first, so the home outlives the store and the equalizer declared below it.
    settings::test::TemporaryHome home;
    std::shared_ptr<OVSettingsStore> store;
    std::unique_ptr<OVOrvoProfile> profile;
    std::shared_ptr<OrvoGraphicEQEffect> unit = std::make_shared<OrvoGraphicEQEffect>();
    std::shared_ptr<OVEqualizer> equalizer;
    std::optional<std::vector<float>> correction;
    int saves = 0;
};

// With the equalizer on, band 5 becomes 3.0 - 1.5 = 1.5 and band 6 gets a zero correction. The
// keys "x" and "40" name none of the 31 corrected bands, so their gains pass through. With it off
// the preset counts as zero: band 5 is left with -1.5 and the others with 0.0, but their keys stay
// in the result.
TEST_F(OVEqualizerTest, PresetGainsCarryTheCorrectionWhileItApplies) {
    const TestPreset preset("p", OVEQPresetType::user, fnd::Value{{"5", 3.0}, {"6", 2.0}, {"x", 1.0}, {"40", 1.0}});
    struct Case {
        bool equalizerOn;
        std::optional<std::vector<float>> correction;
        fnd::Value expected;
    };
    const std::vector<Case> cases = {
        {true, correctionWithBand5(-1.5f), fnd::Value{{"5", 1.5}, {"6", 2.0}, {"x", 1.0}, {"40", 1.0}}},
        {false, correctionWithBand5(-1.5f), fnd::Value{{"5", -1.5}, {"6", 0.0}, {"x", 0.0}, {"40", 0.0}}},
        {true, std::nullopt, fnd::Value{{"5", 3.0}, {"6", 2.0}, {"x", 1.0}, {"40", 1.0}}},
        {false, std::nullopt, fnd::Value{{"5", 0.0}, {"6", 0.0}, {"x", 0.0}, {"40", 0.0}}},
    };
    for (const auto& c : cases) {
        switchEqualizer(c.equalizerOn);
        correction = c.correction;
        EXPECT_EQ(equalizer->gainValuesForPreset(preset), c.expected)
            << "on " << c.equalizerOn << " correction " << c.correction.has_value();
    }
}

// Off with a correction gives 0 - 1.5 = -1.5, without the preset's 3.0.
TEST_F(OVEqualizerTest, AnEqualizerThatIsOffKeepsPlayingOnlyForTheCorrection) {
    auto preset = std::make_shared<TestPreset>("p", OVEQPresetType::user, fnd::Value{{"5", 3.0}});
    equalizer->applyPreset(preset);
    switchEqualizer(false);
    correction = correctionWithBand5(-1.5f);
    // Muted by hand, so that the unmuted state below can only come from the reload.
    unit->setMute(true);
    equalizer->reloadSettings();
    EXPECT_FALSE(unit->isMute());
    EXPECT_EQ(sentGains(), (fnd::Value{{"5", -1.5}}));
    EXPECT_FLOAT_EQ(unit->valueForParameterId(OVEqualizer::kSystemVolumeParameter), 0.75f);

    correction.reset();
    // Without a correction the unit is muted and also sent zeros, so no old gain stays behind.
    equalizer->reloadSettings();
    EXPECT_TRUE(unit->isMute());
    EXPECT_EQ(sentGains(), (fnd::Value{{"5", 0.0}}));
}

// The hook records the calls made for an equalizer that is off. With 3.0 in the preset and 1.0 in
// the correction, band 5 gets 4.0 while on and 1.0 while off.
TEST_F(OVEqualizerTest, SwitchingTheCorrectionStartsOrStopsAnEqualizerThatIsOff) {
    std::vector<bool> directorCalls;
    OVEffectsEnvironment::setEqualizerFollowsAutoEQ([&](bool active) { directorCalls.push_back(active); });
    equalizer->applyPreset(std::make_shared<TestPreset>("p", OVEQPresetType::user, fnd::Value{{"5", 3.0}}));

    // An equalizer that is on is only reloaded.
    correction = correctionWithBand5(1.0f);
    equalizer->autoEQStateDidChange(true);
    EXPECT_TRUE(directorCalls.empty());
    EXPECT_EQ(sentGains(), (fnd::Value{{"5", 4.0}}));

    switchEqualizer(false);
    unit->setMute(true);
    equalizer->autoEQStateDidChange(true);
    EXPECT_FALSE(unit->isMute());
    EXPECT_EQ(sentGains(), (fnd::Value{{"5", 1.0}}));
    correction.reset();
    equalizer->autoEQStateDidChange(false);
    EXPECT_TRUE(unit->isMute());
    EXPECT_EQ(directorCalls, (std::vector<bool>{true, false}));
}

// Applying the systemSpecific preset marks the unit, stores the identifier under "0", makes the
// preset active and saves once. Applying the editing one clears the mark and sends its gains, but
// the setting, the active preset and the save count stay as before.
TEST_F(OVEqualizerTest, AnEditedPresetIsHeardButNotRemembered) {
    auto stored = std::make_shared<TestPreset>("Custom-1", OVEQPresetType::systemSpecific, fnd::Value{{"0", 4.0}});
    equalizer->applyPreset(stored);
    EXPECT_TRUE(unit->systemSpecificPresetIsSet());
    EXPECT_EQ(profile->settingWithIdentifier(kEqualizerIdentifier)->settingValueForKey("0"), fnd::Value("Custom-1"));
    EXPECT_EQ(store->presetStore()->activePreset(*store), stored);
    EXPECT_EQ(saves, 1);

    auto edited = std::make_shared<TestPreset>("Custom-2", OVEQPresetType::editing, fnd::Value{{"0", -4.0}});
    equalizer->applyPreset(edited);
    EXPECT_FALSE(unit->systemSpecificPresetIsSet());
    EXPECT_EQ(sentGains(), (fnd::Value{{"0", -4.0}}));
    EXPECT_EQ(equalizer->eqPreset(), edited);
    EXPECT_EQ(profile->settingWithIdentifier(kEqualizerIdentifier)->settingValueForKey("0"), fnd::Value("Custom-1"));
    EXPECT_EQ(store->presetStore()->activePreset(*store), stored);
    EXPECT_EQ(saves, 1);
}

// The unit's clip limits agree with the equalizer's range of -12 to 12: 24 becomes 12, -13 becomes
// -12 and 7.5 passes.
TEST_F(OVEqualizerTest, TheUnitClipsBandsToTheModelsBounds) {
    EXPECT_FLOAT_EQ(equalizer->minimumValue(), -12.0f);
    EXPECT_FLOAT_EQ(equalizer->maximumValue(), 12.0f);
    EXPECT_FLOAT_EQ(unit->clipGainValues(24.0f), 12.0f);
    EXPECT_FLOAT_EQ(unit->clipGainValues(-13.0f), -12.0f);
    EXPECT_FLOAT_EQ(unit->clipGainValues(7.5f), 7.5f);
    EXPECT_FALSE(unit->shouldSupport3DIndepedentBass());
}

TEST_F(OVEqualizerTest, AnOutputChangeLetsTheCorrectionFollowBeforeReloading) {
    std::vector<std::string> steps;
    OVEffectsEnvironment::setEqualizerDeviceProfileChanged([&] {
        steps.push_back("environment");
        correction = correctionWithBand5(2.0f);
    });
    equalizer->applyPreset(std::make_shared<TestPreset>("p", OVEQPresetType::user, fnd::Value{{"5", 1.0}}));
    OVOrvoDeviceProfile::sharedDeviceProfile().setDeviceProfile(DeviceProfile::internalSpeaker);
    OVOrvoDeviceProfile::sharedDeviceProfile().updateDeviceProfile(DeviceProfile::headphone);
    // Puts the shared profile back for later tests; the single step recorded shows that
    // setDeviceProfile, unlike updateDeviceProfile, does not run the hook.
    OVOrvoDeviceProfile::sharedDeviceProfile().setDeviceProfile(DeviceProfile::internalSpeaker);
    EXPECT_EQ(steps, std::vector<std::string>{"environment"});
    // The hook's correction is in the sum, 1.0 + 2.0 = 3.0; a reload that ran before the hook
    // would have sent 1.0.
    EXPECT_EQ(sentGains(), (fnd::Value{{"5", 3.0}}));
}

} // namespace

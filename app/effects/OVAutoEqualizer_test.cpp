/*
 * Checks the correction in three layers: the table parser on plain text, the object on a settings
 * store and data folder in a temporary home, and the switch on a whole audio system. The fixture
 * starts with the headphone output in use and counts director steps. Observers of the property
 * notification count how often a change is announced.
 */
#include "app/effects/OVAutoEqualizer.h"

#include "app/effects/OVEqualizer.h"
#include "app/effects/OrvoAudioSystem.h"
#include "app/effects/OrvoEffectslist.h"
#include "app/effects/testsupport/ActionsTestHome.h"

#include "app/core/OVCoreDataService.h"
#include "app/core/OVDataStore.h"
#include "app/devices/OVOrvoDeviceProfile.h"
#include "app/effects/OVEffectsConstants.h"
#include "app/effects/OVEffectsEnvironment.h"
#include "app/effects/OVOrvoProfile.h"
#include "app/presets/OVPresetsEnvironment.h"
#include "app/presets/OVPresetsStartup.h"
#include "app/presets/OVProfileStore.h"
#include "app/settings/OVDefaults.h"
#include "app/settings/OVSettingsStore.h"
#include "app/settings/testsupport/TemporaryHome.h"
#include "engine/units/OrvoEffect.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/store/ManagedObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace oveffects;

// A data file's text: a header, the marker, then one line per value with the value as the last field.
std::string table(const std::vector<float>& values, const std::string& lineEnd = "") {
    std::string text = "model\tfoo\n# 31 Band #\n";
    // The index comes first, so a parser taking the first field would give other values.
    // std::to_string writes six decimals, enough for the whole numbers used here to come back
    // exactly.
    for (size_t i = 0; i < values.size(); ++i) {
        text += std::to_string(i) + "\t" + std::to_string(values[i]) + lineEnd + "\n";
    }
    // Parsing must stop after the 31st value, or this line would make a full table fail.
    return text + "trailing\tnot a number\n";
}

std::vector<float> ascendingFrom(float first) {
    std::vector<float> values;
    for (int i = 0; i < 31; ++i) {
        values.push_back(first + static_cast<float>(i));
    }
    return values;
}

TEST(OVAutoEqualizerTableTest, ReadsTheLastFieldOfTheThirtyOneLinesAfterTheMarker) {
    auto values = ascendingFrom(-3.0f);
    // Swapping the ends, 27 first and -3 last, shows that parsing keeps the order of the file.
    std::swap(values[0], values[30]);
    const auto parsed = OVAutoEqualizer::parseCorrectionTable(table(values));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(*parsed, values);
    // Sorted, index 15 holds -3 + 15 = 12; in the next check it holds -19.5 + 15 = -4.5, and the
    // magnitude drops the sign.
    EXPECT_FLOAT_EQ(OVAutoEqualizer::medianMagnitude(*parsed), 12.0f);
    EXPECT_FLOAT_EQ(OVAutoEqualizer::medianMagnitude(ascendingFrom(-19.5f)), 4.5f);

    // Anything short of a full table counts as no table.
    const std::vector<std::string> broken = {
        "no marker\n1\n2\n",
        table(std::vector<float>(30, 1.0f)),
        table(std::vector<float>(31, 1.0f), "\r"),
        table(std::vector<float>(31, 1.0f), " dB"),
        "# 31 Band #\n" + std::string(31 * 2, '\n'),
    };
    for (const auto& text : broken) {
        EXPECT_FALSE(OVAutoEqualizer::parseCorrectionTable(text)) << text;
    }
}

class OVAutoEqualizerTest : public testing::Test {
protected:
    void SetUp() override {
        OVCoreDataService::registerDictionaryTransformer();
        OVPresetsEnvironment::reset();
        OVEffectsEnvironment::reset();
        OVPresetsStartup::install(std::make_shared<OVDataStore>(fnd::Bundle::withPath(home.path())));
        store = std::make_shared<OVSettingsStore>();
        ASSERT_TRUE(store->profileStore());
        OVEffectsEnvironment::setSettingsStore([this] { return store; });
        // Counts how often the pre-amplifier and effect states would be re-applied, in place of a
        // director.
        OVEffectsEnvironment::setApplyPreampGainAndEffectStates([this] { ++directorSteps; });
        // "Missing" is listed but has no file, while "Unlisted" below gets a file but no listing.
        OVEffectsEnvironment::setHeadphoneModels([] { return std::vector<std::string>{"Studio One", "Missing"}; });
        // Only usbSpeaker has an entry of its own, so the headphone output chosen below starts
        // without state or model.
        store->profileStore()->insertProfile(fnd::Value{
            {"ProfileIdentifier", "Profile_01"},
            {"ProfileName", "Default"},
            {"ProfileVersion", "9.0"},
            {"Settings",
             fnd::Array{fnd::Value{
                 {"SettingIdentifier", kAutoEQIdentifier},
                 {"SettingValues", fnd::Value{{"usbSpeaker", fnd::Value{{"SettingState", true}, {"model_id", "x"}}}}},
                 {"SettingState", true}}}}});
        OVOrvoDeviceProfile::sharedDeviceProfile().setDeviceProfile(DeviceProfile::headphone);
        folder = OVDefaults::sharedDefaults()->applicationSupportFolder() + "/o3dheadphoneeq";
        ASSERT_TRUE(fnd::FileSystem::createDirectories(folder));
        write("Studio One", table(ascendingFrom(-3.0f)));
        write("Unlisted", table(ascendingFrom(-3.0f)));
    }
    // The shared device profile and the environments outlive the test, and callbacks set above
    // capture this fixture, so they are reset before it goes away.
    void TearDown() override {
        OVOrvoDeviceProfile::sharedDeviceProfile().setDeviceProfile(DeviceProfile::internalSpeaker);
        OVEffectsEnvironment::reset();
        OVPresetsEnvironment::reset();
    }

    void write(const std::string& model, const std::string& text) {
        std::ofstream(folder + "/" + model + ".tsv") << text;
    }
    // Goes through the active profile, so it reads the temporary profile once a user change has
    // taken one.
    fnd::Value stored() const {
        return OVOrvoProfile(store->activeProfile())
            .settingWithIdentifier(kAutoEQIdentifier)
            ->setting()
            ->value("valuesDict");
    }

    settings::test::TemporaryHome home;
    std::shared_ptr<OVSettingsStore> store;
    std::string folder;
    int directorSteps = 0;
};

TEST_F(OVAutoEqualizerTest, ChoosingAHeadphoneSwitchesOnOnlyTheCurrentOutput) {
    OVAutoEqualizer autoEQ;
    ASSERT_TRUE(autoEQ.effectSetting());
    // The stored true belongs to usbSpeaker; headphone has no entry, and that counts as off.
    EXPECT_FALSE(autoEQ.isAutoEQActive());
    int announced = 0;
    auto observation = fnd::NotificationCenter::defaultCenter().addObserver(
        OVAutoEqualizer::kPropertyDidUpdateNotification, &autoEQ, nullptr, [&](const auto&) { ++announced; });

    autoEQ.setActiveHeadphone("Studio One");
    // Once for the temporary profile it took first (which it then works on), once for the choice.
    EXPECT_EQ(announced, 2);
    EXPECT_EQ(store->activeProfile()->value("identifier"), fnd::Value("TempProfile"));
    EXPECT_TRUE(autoEQ.isAutoEQActive());
    EXPECT_EQ(autoEQ.activeHeadphone(), "Studio One");
    const fnd::Value off{{"SettingState", false}, {"model_id", ""}};
    // headphone gets the choice, usbSpeaker keeps its old entry, and the three outputs without one
    // are filled in as off.
    EXPECT_EQ(stored(), (fnd::Value{{"headphone", fnd::Value{{"SettingState", true}, {"model_id", "Studio One"}}},
                                    {"usbSpeaker", fnd::Value{{"SettingState", true}, {"model_id", "x"}}},
                                    {"internalSpeaker", off},
                                    {"externalSpeaker", off},
                                    {"bluetoothSpeaker", off}}));
}

TEST_F(OVAutoEqualizerTest, OnlyAKnownModelsFullTableGivesValuesAndAMedian) {
    OVAutoEqualizer autoEQ;
    autoEQ.setActiveHeadphone("Studio One");
    autoEQ.setIsAutoEqActiveWithState(true);
    // The temporary profile's reload, then the switch.
    EXPECT_EQ(directorSteps, 2);
    EXPECT_EQ(autoEQ.autoeqValues(), ascendingFrom(-3.0f));
    EXPECT_FLOAT_EQ(autoEQ.medianValue(), 12.0f);

    // A file too large to be a table, an unlisted model, a path outside the folder and a missing file all give no
    // values and no median, while the stored state stays on.
    std::string large = table(ascendingFrom(-3.0f));
    // The text still starts with a full table, so only the size limit can refuse it.
    large += std::string(OVAutoEqualizer::kMaximumFileSize, '#');
    write("Studio One", large);
    for (const char* model : {"Studio One", "Unlisted", "../o3dheadphoneeq/Studio One", "Missing"}) {
        autoEQ.setActiveHeadphone(model);
        // The choice is stored without reading its table, so the checks need this call.
        autoEQ.generateAutoEqValues();
        EXPECT_TRUE(autoEQ.autoeqValues().empty()) << model;
        EXPECT_FLOAT_EQ(autoEQ.medianValue(), 0.0f) << model;
        EXPECT_TRUE(autoEQ.isAutoEQActive());
    }

    autoEQ.setIsAutoEqActiveWithState(false);
    EXPECT_FALSE(autoEQ.isAutoEQActive());
    // Switching off writes only the state; the model of the loop's last round stays stored.
    EXPECT_EQ(stored()["headphone"]["model_id"], fnd::Value("Missing"));
}

TEST_F(OVAutoEqualizerTest, ThePreampFactorNeedsTheMasterSwitch) {
    OVAutoEqualizer autoEQ;
    autoEQ.setActiveHeadphone("Studio One");
    autoEQ.setIsAutoEqActiveWithState(true);
    auto defaults = fnd::UserDefaults::standardUserDefaults();
    // The key starts out absent, and the first query both answers off and stores false.
    ASSERT_TRUE(defaults->object("kOrvoState").isNull());
    EXPECT_FALSE(autoEQ.shouldApplyAutoEQ());
    EXPECT_EQ(defaults->object("kOrvoState"), fnd::Value(false));
    EXPECT_FLOAT_EQ(autoEQ.getAutoEQPreamp(), 1.0f);

    defaults->setBool("kOrvoState", true);
    EXPECT_TRUE(autoEQ.shouldApplyAutoEQ());
    // 10^0.6 + 1 is about 4.98; the tolerance covers the difference between float and double
    // arithmetic.
    EXPECT_NEAR(autoEQ.getAutoEQPreamp(), std::pow(10.0, 12.0 / 20.0) + 1.0, 1e-5);

    // Another output has its own state: the correction and factor follow a device-profile change.
    OVOrvoDeviceProfile::sharedDeviceProfile().updateDeviceProfile(DeviceProfile::internalSpeaker);
    // The choice made for headphone seeded internalSpeaker as off, so the correction stops
    // although the master switch is still on.
    EXPECT_FALSE(autoEQ.isAutoEQActive());
    EXPECT_TRUE(autoEQ.autoeqValues().empty());
    EXPECT_FLOAT_EQ(autoEQ.getAutoEQPreamp(), 1.0f);
    // One step from taking the temporary profile, one from the switch and one from the change of
    // output.
    EXPECT_EQ(directorSteps, 3);
}

TEST_F(OVAutoEqualizerTest, OnlyTheUsersOwnSwitchTakesATemporaryProfile) {
    OVAutoEqualizer autoEQ;
    int announced = 0;
    auto observation = fnd::NotificationCenter::defaultCenter().addObserver(
        OVAutoEqualizer::kPropertyDidUpdateNotification, &autoEQ, nullptr, [&](const auto&) { ++announced; });
    // Not a user action: the state is written straight into Profile_01.
    autoEQ.updateIsAutoEqActiveWithState(true, false);
    EXPECT_EQ(store->activeProfile()->value("identifier"), fnd::Value("Profile_01"));
    EXPECT_EQ(announced, 1);
    // A user action: the temporary profile is taken while the state is still on, and only then is
    // it switched off there.
    autoEQ.updateIsAutoEqActiveWithState(false, true);
    EXPECT_EQ(store->activeProfile()->value("identifier"), fnd::Value("TempProfile"));
    EXPECT_FALSE(autoEQ.isAutoEQActive());
    // The saved profile keeps the state it had before the user's switch.
    EXPECT_EQ(OVOrvoProfile(store->fetchProfile("Profile_01"))
                  .settingWithIdentifier(kAutoEQIdentifier)
                  ->settingValueForKey("SettingState", "headphone"),
              fnd::Value(true));
}

} // namespace

namespace {

// The switch reaches the equalizer of the list in use: one the user has off runs for the correction alone.
TEST(OVAutoEqualizerSwitch, AnEqualizerThatIsOffFollowsTheCorrection) {
    effectstest::ActionsTestHome home;
    std::vector<bool> followed;
    OVEffectsEnvironment::setEqualizerFollowsAutoEQ([&](bool active) { followed.push_back(active); });
    OrvoAudioSystem& system = home.audioSystem();
    // What the director installs: the equalizer asks the automatic equalizer whether it is needed.
    OVEffectsEnvironment::setIsAutoEQActive([&] { return system.autoEQSetting()->isAutoEQActive(); });
    auto& equalizer = *system.activeList().equalizerEffect();
    // The user's state is off and the effect muted, so an unmuted effect below can only be due to
    // the correction.
    equalizer.effectSetting()->setting()->setValue("state", false);
    equalizer.effect()->setMute(true);

    system.autoEQSetting()->setIsAutoEqActiveWithState(true);
    EXPECT_FALSE(equalizer.effect()->isMute());
    // Without the correction the user's own state counts again, and that is off.
    system.autoEQSetting()->setIsAutoEqActiveWithState(false);
    EXPECT_TRUE(equalizer.effect()->isMute());
    EXPECT_EQ(followed, (std::vector<bool>{true, false}));
}

} // namespace

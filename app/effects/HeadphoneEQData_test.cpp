/*
 * Takes the packaged headphone correction tables from the bundle into a temporary home, reads them
 * back as text, and checks them first as parsed tables and then as loaded by the automatic
 * equalizer. The fixture holds the bundle, the model names and the data folder for the tests, and
 * resets the process-wide environments before and after each one. A test has to run the install
 * service before it reads a table, because the home starts out fresh.
 */
#include "app/core/OVCoreDataService.h"
#include "app/core/OVDataStore.h"
#include "app/devices/OVOrvoDeviceProfile.h"
#include "app/effects/OVAutoEqualizer.h"
#include "app/effects/OVEffectsConstants.h"
#include "app/effects/OVEffectsEnvironment.h"
#include "app/presets/OVHeadphoneEQInstallService.h"
#include "app/presets/OVPresetsEnvironment.h"
#include "app/presets/OVPresetsStartup.h"
#include "app/presets/OVProfileStore.h"
#include "app/settings/OVDefaults.h"
#include "app/settings/OVSettingsStore.h"
#include "app/settings/testsupport/TemporaryHome.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace oveffects;

// The program's own headphone data, as the build packs it, installed into a fresh home and read by the automatic
// equalizer.
class HeadphoneEQDataTest : public testing::Test {
protected:
    void SetUp() override {
        OVCoreDataService::registerDictionaryTransformer();
        OVPresetsEnvironment::reset();
        OVEffectsEnvironment::reset();
        models = OVHeadphoneEQInstallService::headphoneModelNames(shipped);
        // An empty list has to stop the test here: the loop over the models would pass without
        // checking a single table, and models.back() needs at least one element.
        ASSERT_FALSE(models.empty());
        // The callback reads a member of this fixture through `this`, so it must not outlive the
        // test; TearDown resets the environment for that reason.
        OVEffectsEnvironment::setHeadphoneModels([this] { return models; });
        folder = OVDefaults::sharedDefaults()->applicationSupportFolder() + "/" + OVAutoEqualizer::kDataFolderName;
    }
    void TearDown() override {
        // The device profile is shared by the whole process, so the headphone profile set by a
        // test would otherwise carry over into the next one.
        OVOrvoDeviceProfile::sharedDeviceProfile().setDeviceProfile(DeviceProfile::internalSpeaker);
        OVEffectsEnvironment::reset();
        OVPresetsEnvironment::reset();
    }

    // Captured before the home replaces the main bundle.
    std::shared_ptr<const fnd::Bundle> shipped = fnd::Bundle::main();
    settings::test::TemporaryHome home;
    std::vector<std::string> models;
    std::string folder;
};

TEST_F(HeadphoneEQDataTest, EveryListedModelUnpacksAsAFullTableWithinEightDecibels) {
    ASSERT_TRUE(OVHeadphoneEQInstallService(shipped).installIfNeeded());
    for (const std::string& model : models) {
        SCOPED_TRACE(model);
        auto text = fnd::FileSystem::readText(folder + "/" + model + ".tsv");
        ASSERT_TRUE(text);
        const auto values = OVAutoEqualizer::parseCorrectionTable(*text);
        ASSERT_TRUE(values);
        // Both limits are inclusive, so 8.0 passes and 8.1 fails. A value out of range is reported
        // and the loop goes on to the next model, while a missing or unparsable table ends the
        // test.
        EXPECT_TRUE(std::all_of(values->begin(), values->end(), [](float v) { return v >= -8.0f && v <= 8.0f; }));
    }
    // Installed once: the next launch leaves it.
    EXPECT_FALSE(OVHeadphoneEQInstallService(shipped).installIfNeeded());
}

TEST_F(HeadphoneEQDataTest, TheAutomaticEqualizerReadsAnInstalledModel) {
    ASSERT_TRUE(OVHeadphoneEQInstallService(shipped).installIfNeeded());
    OVPresetsStartup::install(std::make_shared<OVDataStore>(fnd::Bundle::withPath(home.path())));
    auto store = std::make_shared<OVSettingsStore>();
    ASSERT_TRUE(store->profileStore());
    OVEffectsEnvironment::setSettingsStore([store] { return store; });
    store->profileStore()->insertProfile(
        fnd::Value{{"ProfileIdentifier", "Profile_01"},
                   {"ProfileVersion", "9.0"},
                   {"Settings", fnd::Array{fnd::Value{{"SettingIdentifier", kAutoEQIdentifier},
                                                      {"SettingValues", fnd::Value::dictionary()},
                                                      {"SettingState", true}}}}});
    OVOrvoDeviceProfile::sharedDeviceProfile().setDeviceProfile(DeviceProfile::headphone);

    const std::string model = models.back();
    // Parsed straight from the installed file, so the equalizer's own loading is compared with a
    // separate reading of the same table.
    const auto expected =
        OVAutoEqualizer::parseCorrectionTable(*fnd::FileSystem::readText(folder + "/" + model + ".tsv"));
    ASSERT_TRUE(expected);
    OVAutoEqualizer autoEQ;
    autoEQ.setActiveHeadphone(model);
    autoEQ.generateAutoEqValues();
    EXPECT_EQ(autoEQ.autoeqValues(), *expected);
    EXPECT_FLOAT_EQ(autoEQ.medianValue(), OVAutoEqualizer::medianMagnitude(*expected));
    // Rules out a table of zeros, which could satisfy both comparisons above.
    EXPECT_GT(autoEQ.medianValue(), 0.0f);
}

} // namespace

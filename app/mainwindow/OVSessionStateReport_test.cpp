/*
 * Checks that the session report names the active preset from the preset store when no source
 * supplies that name. Report and expectation both draw on the store that ActionsTestHome sets up.
 */
#include "app/mainwindow/OVSessionStateReport.h"

#include "app/effects/testsupport/ActionsTestHome.h"
#include "app/presets/OVEQPreset.h"
#include "app/presets/OVPresetStore.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Every fact but the active preset comes from a fixed source, so the report reads the preset from the store.
OVSessionStateReport::Sources fixedSourcesButThePreset() {
    OVSessionStateReport::Sources sources;
    sources.systemWideEnabled = [] { return true; };
    sources.volumeLevel = [] { return 1.0; };
    sources.controlledBoostOn = [] { return false; };
    // An empty optional is the answer for an equalizer panel that does not exist.
    sources.eqSliderValue = [] { return std::optional<float>(); };
    sources.systemVolume = [] { return 0.5; };
    sources.headphoneType = [] { return std::string("Generic"); };
    sources.activeEffects = [] { return std::vector<OVSessionStateReport::ActiveEffect>{}; };
    sources.equalizerOn = [] { return true; };
    // activePresetName stays unset here, and an unset source is what sends the report to the real
    // model.
    return sources;
}

TEST(OVSessionStateReportTest, TheActivePresetIsTheStoresActivePresetsName) {
    effectstest::ActionsTestHome home;
    const auto active = home.presets().activePreset(home.store());
    ASSERT_TRUE(active);
    // With an empty name, a report that found no preset could still match below.
    ASSERT_FALSE(active->presetName().empty());

    const fnd::Dictionary values =
        OVSessionStateReport::dictionary(OVSessionStateReport::sessionState(fixedSourcesButThePreset()));
    ASSERT_TRUE(values.count("Active Preset"));
    EXPECT_EQ(values.at("Active Preset").stringValue(), active->presetName());
}

} // namespace

/*
 * Renders the open preset list over the equalizer panel and compares it with one stored picture
 * for each filter tab. Every round builds its own world, marks two favourites, shows the panel,
 * opens the list and picks a tab through the list's action method. The order matters: favourites
 * are saved before the panel appears, and a tab can be picked only once the list exists.
 */
#include "app/eqpanels/OVEqPresetViewController.h"

#include "app/effects/OVEffectsEnvironment.h"
#include "app/eqpanels/OVEqualizerViewController.h"
#include "app/eqpanels/testsupport/EqualizerPanelWorld.h"
#include "app/presets/OVEQPreset.h"
#include "app/presets/OVPresetStore.h"
#include "app/settings/OVSettingsStore.h"

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Window.h"
#include "platform/ui/testsupport/SnapshotComparison.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using eqpanelstest::EqualizerPanelWorld;

// Without the directory macro the result is a bare relative name, such as "presetlist-all.png".
std::string reference(const std::string& name) {
#ifdef ORVO_EQPANELS_SNAPSHOTS
    return std::string(ORVO_EQPANELS_SNAPSHOTS) + "/" + name + ".png";
#else
    return name + ".png";
#endif
}

// Text and SVG rendering differ a little between library versions.
constexpr ui::test::SnapshotTolerance kTolerance{24, 1800};

// The open list over the panel under each tab: everything, the user's presets, the favourites (the factory "Rock"
// and the user's "Mine").
TEST(PresetListSnapshotTest, TheListKeepsItsLooksUnderEachTab) {
    struct State {
        const char* name;
        std::function<void(OVEqPresetViewController&)> choose;
    };
    const std::vector<State> states = {
        {"presetlist-all", [](OVEqPresetViewController& list) { list.selectPresetFilterShowAll(nullptr); }},
        {"presetlist-my", [](OVEqPresetViewController& list) { list.selectPresetFilterUserPresets(nullptr); }},
        {"presetlist-favourites",
         [](OVEqPresetViewController& list) { list.selectPresetFilterFavoritePresets(nullptr); }},
    };
    for (const State& state : states) {
        SCOPED_TRACE(state.name);
        EqualizerPanelWorld world;
        // Starting from All gives the list the same opening state in each round, whatever tab was
        // stored before.
        fnd::UserDefaults::standardUserDefaults()->setInteger("ActiveEQPresetTab", 0);
        auto& presets = *OVEffectsEnvironment::currentSettingsStore()->presetStore();
        for (const char* identifier : {"rock", "Custom-mine"}) {
            presets.presetWithIdentifier(identifier)->setIsfavorite(true);
        }
        OVEffectsEnvironment::currentSettingsStore()->save();
        auto panel = world.showPanel();
        ASSERT_TRUE(panel);
        world.movePanelAlone();
        panel->togglePresetList();
        ASSERT_TRUE(panel->presetListVC());
        state.choose(*panel->presetListVC());
        // World time and one pass of the main run loop go by before rendering, so work started by
        // the tab change can finish before the picture is taken.
        world.advance(1.0);
        fnd::RunLoop::main().runOnce();
        EXPECT_TRUE(ui::test::matchesSnapshot(world.renderPanelAlone(), reference(state.name), kTolerance));
    }
}

} // namespace

#include "app/effectsui/OV3DSurroundViewController.h"
#include "app/effectsui/testsupport/SurroundPanelStates.h"
#include "app/effectsui/testsupport/SurroundPanelWorld.h"

#include "platform/ui/Window.h"
#include "platform/ui/testsupport/SnapshotComparison.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using effectsuitest::SurroundPanelWorld;

std::string reference(const std::string& name) {
#ifdef ORVO_EFFECTSUI_SNAPSHOTS
    return std::string(ORVO_EFFECTSUI_SNAPSHOTS) + "/" + name + ".png";
#else
    return name + ".png";
#endif
}

// Text and SVG rendering differ a little between library versions: some hundreds of the 800 × 557 pixels may.
constexpr ui::test::SnapshotTolerance kTolerance{24, 2400};

// The looks the panel must keep: both layouts with and without the centre, 3D off, the woofer's full-bass slider
// enabled and disabled, the device volume-control notice and the first-launch balloons.
TEST(SurroundPanelSnapshotTest, ThePanelKeepsItsLooks) {
    for (const effectsuitest::SurroundPanelState& state : effectsuitest::surroundPanelStates()) {
        SCOPED_TRACE(state.name);
        SurroundPanelWorld world;
        state.prepare(world);
        auto panel = world.showPanel();
        world.render();
        world.advance(1.0);
        EXPECT_TRUE(ui::test::matchesSnapshot(world.render(), reference(state.name), kTolerance));
    }
}

} // namespace

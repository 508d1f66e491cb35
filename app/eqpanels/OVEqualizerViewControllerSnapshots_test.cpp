#include "app/eqpanels/OVEqualizerViewController.h"
#include "app/eqpanels/testsupport/EqualizerPanelWorld.h"

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Window.h"
#include "platform/ui/testsupport/SnapshotComparison.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using eqpanelstest::EqualizerPanelWorld;

std::string reference(const std::string& name) {
#ifdef ORVO_EQPANELS_SNAPSHOTS
    return std::string(ORVO_EQPANELS_SNAPSHOTS) + "/" + name + ".png";
#else
    return name + ".png";
#endif
}

// Text and SVG rendering differ a little between library versions: some hundreds of the 800 × 387 pixels may.
constexpr ui::test::SnapshotTolerance kTolerance{24, 1800};

// The looks the panel must keep: 10 and 31 bands, the hover box with the ghost knob, an edit, a computer's own preset,
// the equalizer off, the Auto-EQ row off, open and without matches, and the level slider's ghost range.
TEST(EqualizerPanelSnapshotTest, ThePanelKeepsItsLooks) {
    for (const eqpanelstest::EqualizerPanelState& state : eqpanelstest::equalizerPanelStates()) {
        SCOPED_TRACE(state.name);
        EqualizerPanelWorld world;
        state.prepare(world);
        auto panel = world.showPanel();
        ASSERT_TRUE(panel);
        world.movePanelAlone();
        state.shown(world, *panel);
        world.advance(1.0);
        fnd::RunLoop::main().runOnce();
        EXPECT_TRUE(ui::test::matchesSnapshot(world.renderPanelAlone(), reference(state.name), kTolerance));
    }
}

} // namespace

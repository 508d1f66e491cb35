// Every look the gallery shows, compared with its reference picture: the main window with the volume column in each
// access state, output notice and tap-capture state.

#include "app/volumepanel/tools/VolumePanelLooks.h"

#include "platform/ui/Window.h"
#include "platform/ui/testsupport/SnapshotComparison.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string reference(const std::string& name) {
#ifdef ORVO_VOLUMEPANEL_SNAPSHOTS
    return std::string(ORVO_VOLUMEPANEL_SNAPSHOTS) + "/" + name + ".png";
#else
    return name + ".png";
#endif
}

// Text and SVG rendering differ a little between library versions: up to one pixel in a hundred may.
ui::test::SnapshotTolerance toleranceFor(const ui::Window& window) {
    const auto size = window.frame().size;
    return {24, size_t(size.width * size.height / 100)};
}

TEST(VolumePanelSnapshotTest, TheColumnKeepsItsLookInEveryState) {
    for (const volumepaneltest::VolumePanelLook& look : volumepaneltest::volumePanelLooks()) {
        SCOPED_TRACE(look.name);
        volumepaneltest::VolumeColumnLooksWorld world;
        world.begin();
        ui::Window* window = world.showColumn(look.access, look.tap, look.output);
        ASSERT_NE(window, nullptr) << "the router made no volume column";
        EXPECT_TRUE(ui::test::matchesSnapshot(*window, reference(look.name), toleranceFor(*window)));
    }
}

} // namespace

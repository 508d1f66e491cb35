// Every look the gallery shows, compared with its reference picture: the per-application list with a playing and a
// muted row and in its looked-at-only state, the balance slider at its ends, its middle and dimmed, and the tap list.

#include "app/volumeviews/tools/VolumeViewsLooks.h"

#include "platform/ui/Window.h"
#include "platform/ui/testsupport/SnapshotComparison.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string reference(const std::string& name) {
#ifdef ORVO_VOLUMEVIEWS_SNAPSHOTS
    return std::string(ORVO_VOLUMEVIEWS_SNAPSHOTS) + "/" + name + ".png";
#else
    return name + ".png";
#endif
}

// Text and SVG rendering differ a little between library versions: up to one pixel in a hundred may.
ui::test::SnapshotTolerance toleranceFor(const ui::Window& window) {
    const auto size = window.frame().size;
    return {24, size_t(size.width * size.height / 100)};
}

TEST(VolumeViewsSnapshotTest, TheListsAndTheBalanceSliderKeepTheirLooks) {
    for (const volumeviewstest::VolumeViewsLook& look : volumeviewstest::volumeViewsLooks()) {
        SCOPED_TRACE(look.name);
        volumeviewstest::VolumeViewsLooksWorld world;
        world.begin();
        std::string why;
        ui::Window* window = look.show(world, &why);
        ASSERT_NE(window, nullptr) << why;
        EXPECT_TRUE(ui::test::matchesSnapshot(*window, reference(look.name), toleranceFor(*window)));
    }
}

} // namespace

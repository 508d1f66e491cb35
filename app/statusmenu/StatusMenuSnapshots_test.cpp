// Every look the gallery shows, compared with its reference picture: the status menu collapsed, with each section
// open, in per-application mode in the menu and the pop-over, under the effects-off cover, with the content-source
// row, with a buffering mini player and with the headphone notice.

#include "app/statusmenu/tools/StatusMenuLooks.h"

#include "platform/ui/Window.h"
#include "platform/ui/testsupport/SnapshotComparison.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string reference(const std::string& name) {
#ifdef ORVO_STATUSMENU_SNAPSHOTS
    return std::string(ORVO_STATUSMENU_SNAPSHOTS) + "/" + name + ".png";
#else
    return name + ".png";
#endif
}

// Text and SVG rendering differ a little between library versions: up to one pixel in a hundred may.
ui::test::SnapshotTolerance toleranceFor(const ui::Window& window) {
    const auto size = window.frame().size;
    return {24, size_t(size.width * size.height / 100)};
}

TEST(StatusMenuSnapshotTest, TheMenuKeepsItsLookInEveryState) {
    for (const statusmenutest::StatusMenuLook& look : statusmenutest::statusMenuLooks()) {
        SCOPED_TRACE(look.name);
        statusmenutest::StatusMenuLooksWorld world;
        ui::Window* window = look.show(world);
        ASSERT_NE(window, nullptr) << "no status view was shown";
        EXPECT_TRUE(ui::test::matchesSnapshot(*window, reference(look.name), toleranceFor(*window)));
    }
}

} // namespace

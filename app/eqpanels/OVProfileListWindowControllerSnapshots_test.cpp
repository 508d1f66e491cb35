#include "app/eqpanels/testsupport/ProfileWindowsWorld.h"

#include "platform/ui/Window.h"
#include "platform/ui/testsupport/SnapshotComparison.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string reference(const std::string& name) {
#ifdef ORVO_EQPANELS_SNAPSHOTS
    return std::string(ORVO_EQPANELS_SNAPSHOTS) + "/" + name + ".png";
#else
    return name + ".png";
#endif
}

// Text rendering differs a little between library versions; the windows are small.
constexpr ui::test::SnapshotTolerance kTolerance{24, 400};

// The drop-downs of the profile title: the list with one profile and unsaved settings (the save bar), with several
// (the edit bar, a row being renamed), and the save options with Overwrite allowed and refused.
TEST(ProfileWindowsSnapshotTest, TheDropDownsKeepTheirLooks) {
    for (const eqpanelstest::ProfileWindowsState& state : eqpanelstest::profileWindowsStates()) {
        SCOPED_TRACE(state.name);
        eqpanelstest::ProfileWindowsWorld world;
        ui::Window& window = state.show(world);
        world.advance(1.0);
        EXPECT_TRUE(ui::test::matchesSnapshot(eqpanelstest::ProfileWindowsWorld::render(window), reference(state.name),
                                              kTolerance));
    }
}

} // namespace

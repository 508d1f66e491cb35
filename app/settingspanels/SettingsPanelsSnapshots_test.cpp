// Every look the gallery shows, compared with its reference picture: the settings page on each of its tabs and the
// About page, laid into the main window by the router.

#include "app/settingspanels/tools/SettingsPanelsLooks.h"

#include "platform/ui/Window.h"
#include "platform/ui/testsupport/SnapshotComparison.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string reference(const std::string& name) {
#ifdef ORVO_SETTINGSPANELS_SNAPSHOTS
    return std::string(ORVO_SETTINGSPANELS_SNAPSHOTS) + "/" + name + ".png";
#else
    return name + ".png";
#endif
}

// Text and SVG rendering differ a little between library versions: up to one pixel in a hundred may.
ui::test::SnapshotTolerance toleranceFor(const ui::Window& window) {
    const auto size = window.frame().size;
    return {24, size_t(size.width * size.height / 100)};
}

TEST(SettingsPanelsSnapshotTest, TheSettingsTabsAndTheAboutPageKeepTheirLooks) {
    for (const settingspanelstest::SettingsLook& look : settingspanelstest::settingsLooks()) {
        SCOPED_TRACE(look.name);
        settingspanelstest::SettingsLooksWorld world;
        world.begin();
        std::string why;
        ui::Window* window = look.show(world, &why);
        ASSERT_NE(window, nullptr) << why;
        EXPECT_TRUE(ui::test::matchesSnapshot(*window, reference(look.name), toleranceFor(*window)));
    }
}

} // namespace

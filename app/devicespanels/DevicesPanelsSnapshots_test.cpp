#include "app/devicespanels/testsupport/DevicesPanelsStates.h"

#include "platform/ui/Window.h"
#include "platform/ui/testsupport/SnapshotComparison.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

std::string reference(const std::string &name) {
#ifdef ORVO_DEVICESPANELS_SNAPSHOTS
  return std::string(ORVO_DEVICESPANELS_SNAPSHOTS) + "/" + name + ".png";
#else
  return name + ".png";
#endif
}

// Text and SVG rendering differ a little between library versions: up to one
// pixel in a hundred of a window may.
ui::test::SnapshotTolerance toleranceFor(const ui::Window &window) {
  const auto size = window.frame().size;
  return {24, size_t(size.width * size.height / 100)};
}

// Every look the gallery shows: the install flow's screens, the component
// windows, the help pop-over, the capture question and the permission window,
// the headphone pop-over's tabs and the carousel on each kind of output.
TEST(DevicesPanelsSnapshotTest, TheDeviceWindowsKeepTheirLooks) {
  for (const devicespanelstest::DevicesPanelsState &state :
       devicespanelstest::devicesPanelsStates()) {
    SCOPED_TRACE(state.name);
    std::string why;
    const std::unique_ptr<devicespanelstest::ShownLook> look = state.show(&why);
    ASSERT_TRUE(look) << why;
    ui::Window &window = look->render();
    EXPECT_TRUE(ui::test::matchesSnapshot(window, reference(state.name),
                                          toleranceFor(window)));
  }
}

} // namespace

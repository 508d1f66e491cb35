// Writes every look of the device windows as PNG files for a person to look at,
// on the headless window server: each state of
// `devicespanelstest::devicesPanelsStates()` (the list the snapshot test
// compares too) in a fresh world, its window drawn alone. Usage:
// orvo_devicespanels_gallery <folder>

#include "app/devicespanels/testsupport/DevicesPanelsStates.h"

#include "platform/ui/Window.h"
#include "platform/ui/testsupport/GalleryLook.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  bool written = true;
  for (const devicespanelstest::DevicesPanelsState &state :
       devicespanelstest::devicesPanelsStates()) {
    std::string why;
    const std::unique_ptr<devicespanelstest::ShownLook> look = state.show(&why);
    if (!look) {
      std::fprintf(stderr, "%s: %s\n", state.name.c_str(), why.c_str());
      written = false;
      continue;
    }
    const std::filesystem::path png = folder / (state.name + ".png");
    if (!ui::test::GalleryLook::write(look->render(), png.string())) {
      written = false;
    }
  }
  return written ? 0 : 1;
}

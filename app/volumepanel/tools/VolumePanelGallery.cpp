// Writes every look of the volume column as PNG files for a person to look at, on the headless window server: each
// look of `volumepaneltest::volumePanelLooks()` (the list the snapshot test compares too) in a fresh world, the
// main window drawn. Usage: orvo_volumepanel_gallery <folder>

#include "app/volumepanel/tools/VolumePanelLooks.h"
#include "platform/ui/testsupport/GalleryLook.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    // The worlds report what goes wrong through the test library's assertions; they are printed, not fatal.
    ::testing::InitGoogleTest();
    const std::filesystem::path folder = argv[1];
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    bool written = true;
    for (const volumepaneltest::VolumePanelLook& look : volumepaneltest::volumePanelLooks()) {
        volumepaneltest::VolumeColumnLooksWorld world;
        world.begin();
        ui::Window* window = world.showColumn(look.access, look.tap, look.output);
        if (!window) {
            std::fprintf(stderr, "%s: the router made no volume column\n", look.name.c_str());
            written = false;
            continue;
        }
        const std::filesystem::path png = folder / (look.name + ".png");
        if (!ui::test::GalleryLook::write(*window, png.string())) {
            written = false;
        }
    }
    return written ? 0 : 1;
}

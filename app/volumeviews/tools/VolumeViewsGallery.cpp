// Writes every look of the volume views as PNG files for a person to look at, on the headless window server: each
// look of `volumeviewstest::volumeViewsLooks()` (the list the snapshot test compares too) in a fresh world, drawn alone
// in its window. Usage: orvo_volumeviews_gallery <folder>

#include "app/volumeviews/tools/VolumeViewsLooks.h"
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
    for (const volumeviewstest::VolumeViewsLook& look : volumeviewstest::volumeViewsLooks()) {
        volumeviewstest::VolumeViewsLooksWorld world;
        world.begin();
        std::string why;
        ui::Window* window = look.show(world, &why);
        if (!window) {
            std::fprintf(stderr, "%s: %s\n", look.name.c_str(), why.c_str());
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

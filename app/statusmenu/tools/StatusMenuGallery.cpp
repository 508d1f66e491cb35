// Writes every look of the status menu as PNG files for a person to look at, on the headless window server: each
// look of `statusmenutest::statusMenuLooks()` (the list the snapshot test compares too) in a fresh world.
// Usage: orvo_statusmenu_gallery <folder>

#include "app/statusmenu/tools/StatusMenuLooks.h"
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
    for (const statusmenutest::StatusMenuLook& look : statusmenutest::statusMenuLooks()) {
        statusmenutest::StatusMenuLooksWorld world;
        ui::Window* window = look.show(world);
        if (!window) {
            std::fprintf(stderr, "%s: no status view was shown\n", look.name.c_str());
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

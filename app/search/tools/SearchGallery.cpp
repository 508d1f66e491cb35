// Writes every look of the search pop-over as PNG files for a person to look at, on the headless window server:
// each look of `searchtest::searchLooks()` in a fresh world.
// Usage: orvo_search_gallery <folder>

#include "app/search/tools/SearchLooks.h"
#include "platform/ui/testsupport/GalleryLook.h"

#include <cstdio>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    bool written = true;
    for (const searchtest::SearchLook& look : searchtest::searchLooks()) {
        searchtest::SearchLooksWorld world;
        ui::Window* window = look.show(world);
        if (!window) {
            std::fprintf(stderr, "%s: nothing was shown\n", look.name.c_str());
            written = false;
            continue;
        }
        window->display();
        const std::filesystem::path png = folder / (look.name + ".png");
        if (!ui::test::GalleryLook::write(*window, png.string())) {
            written = false;
        }
    }
    return written ? 0 : 1;
}

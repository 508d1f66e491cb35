// Writes every look of the music player's views as PNG files for a person to look at, on the headless window server:
// each look of `musicviewstest::musicPlayerLooks()` in a fresh world.
// Usage: orvo_musicplayer_gallery <folder>

#include "app/musicviews/tools/MusicPlayerLooks.h"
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
    for (const musicviewstest::MusicPlayerLook& look : musicviewstest::musicPlayerLooks()) {
        musicviewstest::MusicPlayerLooksWorld world;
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

// Writes the equalizer panel in its looks as PNG files for a person to look at, on the headless window server: every
// state of `eqpanelstest::equalizerPanelStates()` (the test world's list, which the snapshot tests compare too), each
// in a fresh world, the panel drawn alone at its size the way the panel's snapshot tests draw it.
// Usage: orvo_eqpanels_gallery <folder>

#include "app/eqpanels/OVEqualizerViewController.h"
#include "app/eqpanels/testsupport/EqualizerPanelWorld.h"

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Window.h"

#include <cstdio>
#include <filesystem>
#include <memory>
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
    for (const eqpanelstest::EqualizerPanelState& state : eqpanelstest::equalizerPanelStates()) {
        eqpanelstest::EqualizerPanelWorld world;
        state.prepare(world);
        const std::shared_ptr<OVEqualizerViewController> panel = world.showPanel();
        if (!panel) {
            std::fprintf(stderr, "%s: the router laid no equalizer panel in\n", state.name.c_str());
            written = false;
            continue;
        }
        // As the snapshot tests take them: the panel in its own window, then a second for the 0.2 s slides and the
        // delayed steps that follow an action.
        world.movePanelAlone();
        state.shown(world, *panel);
        world.advance(1.0);
        fnd::RunLoop::main().runOnce();
        const std::filesystem::path png = folder / (state.name + ".png");
        if (!world.renderPanelAlone().writePNG(png.string())) {
            std::fprintf(stderr, "could not write %s\n", png.c_str());
            written = false;
        }
    }
    return written ? 0 : 1;
}

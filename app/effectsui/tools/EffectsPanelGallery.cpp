// Writes the effects panel in its looks, the surround cell of the status menu and the title bar's pre-amp pop-over
// as PNG files for a person to look at, on the headless window server.
// Usage: orvo_effectsui_gallery <folder>

#include "app/controls/OVButtonBackgroundView.h"
#include "app/controls/OVCustomImageView.h"
#include "app/effects/OVPreampGain.h"
#include "app/effects/OrvoAudioSystem.h"
#include "app/effectspanels/OVPreampGainVM.h"
#include "app/effectsui/OVEffectsViewController.h"
#include "app/effectsui/OVPreAmpPopOverVC.h"
#include "app/effectsui/OVSurroundingEffectTableCellView.h"
#include "app/effectsui/testsupport/EffectsPanelStates.h"
#include "app/effectsui/testsupport/EffectsPanelWorld.h"

#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/ui/testsupport/GalleryLook.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace {

using effectsuitest::EffectsPanelWorld;

bool write(ui::Window& window, const std::filesystem::path& path) {
    // Drawn here, just before the picture is taken, so that whatever the caller changed last is in
    // it.
    window.display();
    return ui::test::GalleryLook::write(window, path.string());
}

// A view on its own in a borderless window of its size.
bool writeView(const std::shared_ptr<ui::View>& view, const std::filesystem::path& path) {
    // The window takes its size from the view's frame, so the view must have its final size before
    // it comes here.
    auto window = std::make_shared<ui::Window>(ui::Rect{{0, 0}, view->frame().size}, ui::Window::kBorderless);
    window->setContentView(view);
    window->orderFront();
    const bool written = write(*window, path);
    window->orderOut();
    return written;
}

bool writeController(const std::shared_ptr<ui::ViewController>& controller, ui::Size size,
                     const std::filesystem::path& path) {
    // Unlike writeView, the size is the caller's: the frame of the controller's view is not
    // consulted.
    auto window = std::make_shared<ui::Window>(ui::Rect{{0, 0}, size}, ui::Window::kBorderless);
    window->setContentViewController(controller);
    window->orderFront();
    const bool written = write(*window, path);
    window->orderOut();
    // Parts the controller from the window while both still exist; the caller keeps its own
    // pointer to the controller.
    window->setContentViewController(nullptr);
    return written;
}

bool writeSurroundCells(const std::filesystem::path& folder) {
    // Declared first, so it is destroyed last and outlives both cells.
    EffectsPanelWorld world;
    auto plain = OVSurroundingEffectTableCellView::makeCell();
    bool written = writeView(plain, folder / "surround-cell.png");
    auto notice = OVSurroundingEffectTableCellView::makeCell();
    for (ui::View* view : {static_cast<ui::View*>(notice->headphoneDisconnNormalButton.get()),
                           static_cast<ui::View*>(notice->headphoneDisconnActiveButton.get()),
                           static_cast<ui::View*>(notice->headphoneDisconnText1.get()),
                           static_cast<ui::View*>(notice->headphoneDisconnText2.get())}) {
        // A part the cell does not have is passed over, and the picture is still written without
        // it.
        if (view) {
            view->setHidden(false);
        }
    }
    // The call stands left of && so that a failed first picture does not keep the second from
    // being written; the result is true only when both succeeded.
    written = writeView(notice, folder / "surround-cell-notice.png") && written;
    return written;
}

bool writePreAmpPopOvers(const std::filesystem::path& folder) {
    bool written = true;
    {
        // Each look has a world in a block of its own: the gain set here is gone with it before
        // the second world is made.
        EffectsPanelWorld world;
        // Set before the model is built and shown, so the pop-over opens on -2.5, the value its
        // file name carries.
        world.effects().audioSystem().preampGainConfig()->setGainLevel(-2.5f);
        auto model = std::make_shared<OVPreampGainVM>(OVEffectsPanelsServices{});
        auto popOver = std::make_shared<OVPreAmpPopOverVC>(OVPreAmpPopOverVC::kNibName, model);
        written = writeController(popOver, OVPreAmpPopOverVC::kContentSize, folder / "preamp-popover-minus-2.5.png");
    }
    {
        EffectsPanelWorld world;
        OVEffectsPanelsServices none;
        // The service is present but yields a null audio system, which gives the look without a
        // pre-amplifier. The first look leaves its services as default-constructed instead.
        none.audioSystem = [] { return static_cast<OrvoAudioSystem*>(nullptr); };
        auto model = std::make_shared<OVPreampGainVM>(none);
        auto popOver = std::make_shared<OVPreAmpPopOverVC>(OVPreAmpPopOverVC::kNibName, model);
        written = writeController(popOver, OVPreAmpPopOverVC::kContentSize, folder / "preamp-popover-no-preamp.png") &&
                  written;
    }
    return written;
}

} // namespace

// Exits with 2 on a wrong argument count, 1 when at least one picture failed and 0 when all were
// written.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::error_code error;
    // The overload with an error code does not throw, and a folder that already exists is no
    // error.
    std::filesystem::create_directories(folder, error);
    bool written = true;
    for (const effectsuitest::PanelState& state : effectsuitest::panelStates()) {
        // A fresh world for each state keeps one look's settings out of the next. The order
        // matters: prepare sets the world up before the panel exists, shown acts once it is on
        // screen, and only then does the clock move on a second, so that timed changes from either
        // can run before drawing.
        EffectsPanelWorld world;
        state.prepare(world);
        auto panel = world.showPanel();
        state.shown(world);
        world.advance(1.0);
        world.render();
        // The state's name becomes the file name, so two states of one name would share a path.
        written = write(world.window(), folder / (state.name + ".png")) && written;
    }
    written = writeSurroundCells(folder) && written;
    written = writePreAmpPopOvers(folder) && written;
    return written ? 0 : 1;
}

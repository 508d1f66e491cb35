// Writes the 3D surround panel in its looks, its full-bass slider, rings and callout, the browser-extension
// pop-over and the surround-type notice as PNG files for a person to look at, on the headless window server.
// Usage: orvo_surroundpanel_gallery <folder>

#include "app/effectsui/OV3DSurroundViewController.h"
#include "app/effectsui/OVCirclesBackgroundView.h"
#include "app/effectsui/OVExperienceView.h"
#include "app/effectsui/OVFullBassSlider.h"
#include "app/effectsui/OVSurroundExtensionUIController.h"
#include "app/effectsui/OVSurroundTypeSwitchNotificationController.h"
#include "app/effectsui/testsupport/EffectsPanelWorld.h"
#include "app/effectsui/testsupport/SurroundPanelStates.h"
#include "app/effectsui/testsupport/SurroundPanelWorld.h"
#include "app/mainwindow/OVMainContentRouting.h"
#include "app/mainwindow/OVMainWindowStartup.h"
#include "app/mainwindow/OVRouter.h"

#include "platform/foundation/RunLoop.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Color.h"
#include "platform/ui/Nib.h"
#include "platform/ui/Popover.h"
#include "platform/ui/StatusBar.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/ui/testsupport/GalleryLook.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace {

using effectsuitest::EffectsPanelWorld;
using effectsuitest::SurroundPanelWorld;

bool write(ui::Window& window, const std::filesystem::path& path) {
    // Drawn here, just before the picture is taken, so that whatever the caller changed last is in
    // it.
    window.display();
    return ui::test::GalleryLook::write(window, path.string());
}

// Lets queued main-thread work (a pop-over's showing, a notice's slide) run.
void drain() {
    // Work run in one pass may queue more, which a later pass picks up. The count is fixed, so
    // work that keeps queuing itself cannot hold the program here.
    for (int pass = 0; pass < 5; ++pass) {
        fnd::RunLoop::main().runOnce();
    }
}

// A view on its own in a borderless window of `size` with that background.
bool writeView(const std::shared_ptr<ui::View>& view, ui::Size size, ui::Color background,
               const std::filesystem::path& path) {
    auto window = std::make_shared<ui::Window>(ui::Rect{{0, 0}, size}, ui::Window::kBorderless);
    window->setBackgroundColor(background);
    // Added to the window's own content view rather than replacing it, so the view keeps its
    // frame's offset and the background shows around it. A slider at (10, 5) of 200 by 20 in a 220
    // by 30 window has margins of 10 at the sides and 5 above and below.
    window->contentView()->addSubview(view);
    window->makeKeyAndOrderFront();
    const bool written = write(*window, path);
    window->orderOut();
    return written;
}

bool writeFullBassSliders(const std::filesystem::path& folder) {
    EffectsPanelWorld world;
    const ui::Color panel = ui::Color::rgb(0.13671875, 0.1328125, 0.1328125);
    bool written = true;
    for (const bool enabled : {true, false}) {
        auto slider = std::make_shared<OVFullBassSlider>(ui::Rect(10, 5, 200, 20));
        // Both sliders stand at the same value, so the two pictures differ only by the enabled
        // state.
        slider->setDoubleValue(0.6);
        slider->setEnabled(enabled);
        written = writeView(slider, {220, 30}, panel,
                            folder / (enabled ? "full-bass-enabled.png" : "full-bass-disabled.png")) &&
                  written;
    }
    return written;
}

bool writeRingsAndCallout(const std::filesystem::path& folder) {
    EffectsPanelWorld world;
    // The rings fill the 300 by 200 window exactly, while the callout below, 200 by 120 at (20,
    // 20), leaves 80 beside it and 60 on the far vertical side for the background.
    auto rings = std::make_shared<OVCirclesBackgroundView>(ui::Rect(0, 0, 300, 200));
    rings->setWantsLayer(true);
    bool written =
        writeView(rings, {300, 200}, OVCirclesBackgroundView::viewBackgroundColor(), folder / "rings-300.png");
    auto callout = std::make_shared<OVExperienceView>(ui::Rect(20, 20, 200, 120));
    callout->setBackgroundColor(ui::Color::rgb(0.16796875, 0.3359375, 0.6640625));
    written = writeView(callout, {300, 200}, ui::Color::rgb(0.1, 0.1, 0.11), folder / "callout.png") && written;
    return written;
}

// As the title bar's menu item with tag 8 opens it, over the main window under the real router.
bool writeExtensionPopover(const std::filesystem::path& folder) {
    EffectsPanelWorld world;
    ui::StatusBar bar{false};
    // Startup, the pop-over's class and the router with its status bar are all in place before the
    // pop-over is asked for, since the request goes through the shared routing and the result is
    // read back from the router.
    OVMainWindowStartup::install();
    OVSurroundExtensionUIController::registerClass();
    std::shared_ptr<OVRouter> router = OVRouter::install();
    router->setStatusBar(&bar);
    OVMainContentRouting::shared().showSurroundExtensionCommunicationWindowAt({0, 0}, 0);
    // The showing is queued on the main run loop, so the router is asked for the controller only
    // after the queue has run.
    drain();
    // Null when the router holds no controller or one of another type; the look then counts as
    // failed, with a message, and the cleanup below still runs.
    auto shown = std::dynamic_pointer_cast<OVSurroundExtensionUIController>(router->surroundExtensionCommunicationWC());
    bool written = false;
    if (shown && shown->popover() && shown->popover()->window()) {
        ui::Window& window = *shown->popover()->window();
        // This window was opened by the pop-over and not by writeView, so its layout is settled
        // here before the picture.
        window.contentView()->layoutSubtreeIfNeeded();
        written = write(window, folder / "surround-extension-popover.png");
        shown->closePopover();
    } else {
        std::fprintf(stderr, "the extension pop-over did not open\n");
    }
    // Lets the closing of the pop-over finish before the main window under it is closed.
    drain();
    if (auto window = router->getAppWindow()) {
        window->performClose();
    }
    // The registries are reached through static calls and are not part of this function's world,
    // so the class and nib entries are taken back by hand before the next look is made.
    ui::ClassRegistry::registerClass(OVSurroundExtensionUIController::kClassName, nullptr);
    ui::Nib::unregisterNib(OVSurroundExtensionUIController::kNibName);
    return written;
}

bool writeSurroundTypeNotice(const std::filesystem::path& folder) {
    EffectsPanelWorld world;
    auto notice = std::make_shared<OVSurroundTypeSwitchNotificationController>(nullptr, nullptr);
    notice->showNotice();
    // The slide has to be started from the queue before the clock moves; advanced first, the 0.3
    // seconds would pass with no slide under way.
    drain();
    world.advance(0.3);
    // Without a window the && stops before the dereference and the look counts as failed.
    const bool written = notice->window() && write(*notice->window(), folder / "surround-type-switch-notice.png");
    // Dismissed the way its close button does it, then drained, so that queued closing work runs
    // while the world still exists.
    notice->closeButtonAction(nullptr);
    drain();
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
    std::filesystem::create_directories(folder, error);
    bool written = true;
    for (const effectsuitest::SurroundPanelState& state : effectsuitest::surroundPanelStates()) {
        // One world per state, prepared before the panel is made, so the panel opens already in
        // that state and nothing carries over to the next.
        SurroundPanelWorld world;
        state.prepare(world);
        auto panel = world.showPanel();
        world.advance(1.0);
        world.render();
        written = write(world.window(), folder / (state.name + ".png")) && written;
    }
    // Each writer is called before && looks at the earlier result, so one failure does not hide
    // the remaining pictures.
    written = writeFullBassSliders(folder) && written;
    written = writeRingsAndCallout(folder) && written;
    written = writeExtensionPopover(folder) && written;
    written = writeSurroundTypeNotice(folder) && written;
    return written ? 0 : 1;
}

/*
 * Places a drop-down window at once, but leaves bringing it to the front and taking the keyboard
 * to the animation group's completion, where the controller, its window and `stillShown` are
 * checked again. Without a window the whole call does nothing, `shown` included.
 */
#include "app/eqpanels/OVDropDownWindowFadeIn.h"

#include "app/controls/OVOverlayView.h"

#include "platform/ui/AnimationContext.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowController.h"

#include <utility>

void OVDropDownWindowFadeIn(ui::WindowController& controller, OVOverlayView* overlay, double x, double y, double width,
                            double duration, std::function<bool(ui::WindowController&)> stillShown,
                            std::function<void(ui::WindowController&)> shown) {
    const auto& w = controller.window();
    if (!w) {
        return;
    }
    const ui::Size size = w->frame().size;
    // `y` becomes the window's top edge, as frames start at the bottom left: x 100, width 212, y
    // 500 and a 300 by 200 window give the origin {56, 300}.
    w->setFrame({x + width / 2 - size.width / 2, y - size.height, size.width, size.height}, false);
    if (overlay) {
        overlay->ov_addEventMonitors();
    }
    w->setAlphaValue(0);
    // Held weakly, so the pending completion does not keep a released controller alive.
    std::weak_ptr<ui::WindowController> weak = controller.weak_from_this();
    ui::AnimationContext::runAnimationGroup(
        [&w, duration](ui::AnimationContext& context) {
            context.setDuration(duration);
            w->setAlphaValue(1); // on the window itself: not animated
        },
        [weak, stillShown = std::move(stillShown), shown = std::move(shown)] {
            const auto controller = weak.lock();
            if (!controller || !controller->window() || !stillShown(*controller)) {
                return;
            }
            controller->window()->makeKeyAndOrderFront();
            ui::Application::shared().activateIgnoringOtherApps(true);
            if (shown) {
                shown(*controller);
            }
        });
}

/*
 * Animates a window's alpha or frame from its present value to the requested one, passing each
 * step to the window's ordinary setter. If the window is already gone, the request does nothing.
 */
#include "platform/ui/WindowAnimator.h"

#include "platform/ui/PropertyAnimation.h"
#include "platform/ui/Window.h"

namespace ui {

void WindowAnimator::setAlphaValue(double alpha) {
    auto window = window_.lock();
    if (!window) {
        return;
    }
    // The callback captures a weak pointer, since a shared one would keep the window alive for as
    // long as the animation holds the callback.
    std::weak_ptr<Window> weak = window;
    PropertyAnimation::animate(window.get(), "alphaValue", window->alphaValue(), alpha,
                               [weak](const AnimationValue& value) {
                                   auto w = weak.lock();
                                   if (w) {
                                       w->setAlphaValue(std::get<double>(value));
                                   }
                                   // Reports whether the window still existed for this step.
                                   return w != nullptr;
                               });
}

void WindowAnimator::setFrame(const Rect& frame) {
    auto window = window_.lock();
    if (!window) {
        return;
    }
    std::weak_ptr<Window> weak = window;
    PropertyAnimation::animate(window.get(), "frame", window->frame(), frame, [weak](const AnimationValue& value) {
        auto w = weak.lock();
        if (w) {
            w->setFrame(std::get<Rect>(value));
        }
        return w != nullptr;
    });
}

} // namespace ui

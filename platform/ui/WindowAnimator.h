#pragma once

#include "platform/ui/Rect.h"

#include <memory>

namespace ui {

class Window;

// window->animator().setAlphaValue(1): the window's alpha or frame moves to the value over the current animation
// context's duration.
class WindowAnimator {
public:
    explicit WindowAnimator(std::shared_ptr<Window> window) : window_(std::move(window)) {}

    void setAlphaValue(double alpha);
    void setFrame(const Rect& frame);

private:
    std::weak_ptr<Window> window_;
};

} // namespace ui

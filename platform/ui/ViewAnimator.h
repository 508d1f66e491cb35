#pragma once

#include "platform/ui/Rect.h"

#include <memory>

namespace ui {

class View;

// view->animator().setAlphaValue(0): the view's alpha, frame or origin moves to the value over the current animation
// context's duration, set anew at every frame.
class ViewAnimator {
public:
    explicit ViewAnimator(std::shared_ptr<View> view) : view_(std::move(view)) {}

    void setAlphaValue(double alpha);
    void setFrame(const Rect& frame);
    void setFrameOrigin(Point origin);
    void setFrameSize(Size size);

private:
    std::weak_ptr<View> view_;
};

} // namespace ui

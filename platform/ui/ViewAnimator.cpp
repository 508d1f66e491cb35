/*
 * Starts animations of a view's alpha, frame, origin or size from its present value to the given
 * one. The setters pass that start value and a matching View setter to one shared template, whose
 * callback applies each intermediate value. The callback holds the view weakly, so a running
 * animation does not keep it alive.
 */
#include "platform/ui/ViewAnimator.h"

#include "platform/ui/PropertyAnimation.h"
#include "platform/ui/View.h"

namespace ui {
namespace {

template <typename T, typename Set>
void animate(const std::weak_ptr<View>& weak, const char* property, T from, T to, Set set) {
    auto view = weak.lock();
    if (!view) {
        return;
    }
    PropertyAnimation::animate(view.get(), property, from, to, [weak, set](const AnimationValue& value) {
        auto v = weak.lock();
        // The view may be destroyed between two steps; the setter is then skipped and false
        // returned.
        if (!v) {
            return false;
        }
        set(*v, std::get<T>(value));
        return true;
    });
}

} // namespace

void ViewAnimator::setAlphaValue(double alpha) {
    auto view = view_.lock();
    if (view) {
        animate(view_, "alphaValue", view->alphaValue(), alpha, [](View& v, double a) { v.setAlphaValue(a); });
    }
}

void ViewAnimator::setFrame(const Rect& frame) {
    auto view = view_.lock();
    if (view) {
        // An origin or size animation still running would overwrite its half of the frame this one
        // sets.
        PropertyAnimation::stop(view.get(), "frameOrigin");
        PropertyAnimation::stop(view.get(), "frameSize");
        animate(view_, "frame", view->frame(), frame, [](View& v, const Rect& r) { v.setFrame(r); });
    }
}

void ViewAnimator::setFrameOrigin(Point origin) {
    auto view = view_.lock();
    if (view) {
        animate(view_, "frameOrigin", view->frame().origin, origin, [](View& v, Point p) { v.setFrameOrigin(p); });
    }
}

void ViewAnimator::setFrameSize(Size size) {
    auto view = view_.lock();
    if (view) {
        animate(view_, "frameSize", view->frame().size, size, [](View& v, Size s) { v.setFrameSize(s); });
    }
}

} // namespace ui

/*
 * Animates a constraint's constant from its present value to a new one, without the animator or
 * the frame callback keeping the constraint alive.
 */
#include "platform/ui/ConstraintAnimator.h"

#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/PropertyAnimation.h"

namespace ui {

void ConstraintAnimator::setConstant(double constant) {
    auto constraint = constraint_.lock();
    if (!constraint) {
        return;
    }
    std::weak_ptr<LayoutConstraint> weak = constraint;
    PropertyAnimation::animate(constraint.get(), "constant", constraint->constant(), constant,
                               [weak](const AnimationValue& value) {
                                   // The constraint can die between frames, so each call locks it
                                   // afresh and returns false once it is gone.
                                   auto c = weak.lock();
                                   if (!c) {
                                       return false;
                                   }
                                   c->setConstant(std::get<double>(value));
                                   return true;
                               });
}

} // namespace ui

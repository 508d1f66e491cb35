/*
 * Presents the current Transaction as an animation context. The one context object holds no values
 * of its own: its getters and setters forward to Transaction's static functions, so what they read
 * and change depends on which group is open at the time of the call. A reference to the context
 * therefore must not be taken for a snapshot of one group.
 */
#include "platform/ui/AnimationContext.h"

#include "platform/ui/Transaction.h"

namespace ui {

AnimationContext& AnimationContext::currentContext() {
    static AnimationContext context;
    return context;
}

void AnimationContext::runAnimationGroup(const std::function<void(AnimationContext&)>& changes,
                                         std::function<void()> completionHandler) {
    beginGrouping();
    if (completionHandler) {
        // Set after the group begins, so it belongs to this group and not to an enclosing one, and
        // before the changes start their animations.
        currentContext().setCompletionHandler(std::move(completionHandler));
    }
    if (changes) {
        changes(currentContext());
    }
    endGrouping();
}

void AnimationContext::beginGrouping() {
    Transaction::begin();
}

void AnimationContext::endGrouping() {
    Transaction::commit();
}

double AnimationContext::duration() const {
    return Transaction::animationDuration();
}

void AnimationContext::setDuration(double duration) {
    Transaction::setAnimationDuration(duration);
}

std::optional<TimingFunction> AnimationContext::timingFunction() const {
    return Transaction::animationTimingFunction();
}

void AnimationContext::setTimingFunction(std::optional<TimingFunction> timing) {
    Transaction::setAnimationTimingFunction(timing);
}

bool AnimationContext::allowsImplicitAnimation() const {
    return Transaction::allowsImplicitAnimation();
}

void AnimationContext::setAllowsImplicitAnimation(bool allows) {
    Transaction::setAllowsImplicitAnimation(allows);
}

void AnimationContext::setCompletionHandler(std::function<void()> completion) {
    Transaction::setCompletionBlock(std::move(completion));
}

TimingFunction AnimationContext::effectiveTimingFunction() const {
    return timingFunction().value_or(TimingFunction::easeInEaseOut());
}

} // namespace ui

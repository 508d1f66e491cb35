#pragma once

#include "platform/ui/TimingFunction.h"

#include <functional>
#include <optional>

namespace ui {

// Animation groups for views and windows: inside runAnimationGroup (or beginGrouping…endGrouping) the animator
// proxies of views, windows and constraints animate over the group's duration and timing, and the completion
// handler runs once all of them, and the layer animations started in the group, have ended. A group is also a layer
// transaction (Transaction); view-backing layers animate implicitly only when allowsImplicitAnimation is set. Outside
// any group the current context has the default duration, 0.25 s.
class AnimationContext {
public:
    static AnimationContext& currentContext();
    static void runAnimationGroup(const std::function<void(AnimationContext&)>& changes,
                                  std::function<void()> completionHandler = {});
    static void beginGrouping();
    static void endGrouping();

    double duration() const;
    void setDuration(double duration);
    // None: the standard ease in and out.
    std::optional<TimingFunction> timingFunction() const;
    void setTimingFunction(std::optional<TimingFunction> timing);
    bool allowsImplicitAnimation() const;
    void setAllowsImplicitAnimation(bool allows);
    void setCompletionHandler(std::function<void()> completion);

    // The curve animator proxies use: the context's, else ease in and out.
    TimingFunction effectiveTimingFunction() const;

private:
    AnimationContext() = default;
};

} // namespace ui

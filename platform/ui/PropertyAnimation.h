#pragma once

#include "platform/ui/AnimationValue.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace ui {

// Animates a plain property (a view's alpha or frame, a window's alpha, a constraint's constant) by setting it at
// every frame, over the current animation context's duration and timing; the animator proxies use it. The value
// passes through `apply`, which answers false once its target is gone. A new animation of the same target and
// property takes over from where the running one is.
class PropertyAnimation {
public:
    using Apply = std::function<bool(const AnimationValue&)>;

    static void animate(const void* target, std::string property, AnimationValue from, AnimationValue to, Apply apply);
    static bool isAnimating(const void* target, std::string_view property);
    // Stops where it is; the property keeps its current value.
    static void stop(const void* target, std::string_view property);
    static size_t runningCount();
};

} // namespace ui

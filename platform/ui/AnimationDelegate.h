#pragma once

namespace ui {

class Animation;

// Told when a layer animation starts and when it stops: finished, or removed before its end.
class AnimationDelegate {
public:
    virtual ~AnimationDelegate() = default;
    virtual void animationDidStart(const Animation&) {}
    virtual void animationDidStop(const Animation&, bool /*finished*/) {}
};

} // namespace ui

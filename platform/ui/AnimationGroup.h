#pragma once

#include "platform/ui/Animation.h"

#include <memory>
#include <vector>

namespace ui {

// Layer animations that run together on one timeline: the group's duration, repetition and fill apply to all of
// them, and each member's begin time is an offset into the group.
class AnimationGroup : public Animation {
public:
    static std::shared_ptr<AnimationGroup> animationGroup() { return std::make_shared<AnimationGroup>(); }

    std::shared_ptr<Animation> copy() const override;
    const std::vector<std::shared_ptr<Animation>>& animations() const { return animations_; }
    void setAnimations(std::vector<std::shared_ptr<Animation>> animations) { animations_ = std::move(animations); }

    void forEachActive(double localTime,
                       const std::function<void(const Animation&, double localTime)>& visit) const override;

private:
    std::vector<std::shared_ptr<Animation>> animations_;
};

} // namespace ui

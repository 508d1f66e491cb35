/*
 * Plays member animations on their group's time: the group's own repetition and reversal shape the
 * time first, and each member then measures from its begin time within that.
 */
#include "platform/ui/AnimationGroup.h"

namespace ui {

std::shared_ptr<Animation> AnimationGroup::copy() const {
    auto group = std::make_shared<AnimationGroup>(*this);
    // The copied vector still shares its members with the original, so each is replaced by its own
    // copy.
    for (auto& member : group->animations_) {
        member = member->copy();
    }
    return group;
}

void AnimationGroup::forEachActive(double localTime,
                                   const std::function<void(const Animation&, double localTime)>& visit) const {
    std::optional<double> u = iterationTime(localTime);
    if (!u) {
        return;
    }
    for (const auto& member : animations_) {
        member->forEachActive(*u - member->beginTime(), visit);
    }
}

} // namespace ui

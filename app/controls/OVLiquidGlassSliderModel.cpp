/*
 * Stores the slider's state and calls the subscribers after each set, even when the value is
 * unchanged.
 */
#include "app/controls/OVLiquidGlassSliderModel.h"

#include <algorithm>

OVLiquidGlassSliderModel::Subscription OVLiquidGlassSliderModel::subscribe(std::function<void()> changed) {
    // The caller gets the owning pointer and the list keeps a weak one, so dropping the token ends
    // the subscription.
    auto token = std::make_shared<std::function<void()>>(std::move(changed));
    subscribers_.push_back(token);
    return token;
}

void OVLiquidGlassSliderModel::publish() {
    std::erase_if(subscribers_, [](const auto& weak) { return weak.expired(); });
    const auto current = subscribers_; // a subscriber may subscribe or let go while told
    for (const auto& weak : current) {
        // The lock keeps a callback alive while it runs, even if it drops its own token.
        if (auto subscriber = weak.lock()) {
            (*subscriber)();
        }
    }
}

void OVLiquidGlassSliderModel::setValue(double value) {
    value_ = value;
    publish();
}

void OVLiquidGlassSliderModel::setDeactiveState(bool inactive) {
    deactiveState_ = inactive;
    publish();
}

void OVLiquidGlassSliderModel::setEnabled(bool enabled) {
    isEnabled_ = enabled;
    publish();
}

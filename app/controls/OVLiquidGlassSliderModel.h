#pragma once

#include <functional>
#include <memory>
#include <vector>

// The value and state a wrapped slider publishes: every change is announced to the subscribers, synchronously, on
// the thread that makes it. A subscription lasts as long as its token.
class OVLiquidGlassSliderModel {
public:
    using Subscription = std::shared_ptr<std::function<void()>>;

    virtual ~OVLiquidGlassSliderModel() = default;

    [[nodiscard]] Subscription subscribe(std::function<void()> changed);

    double value() const { return value_; }
    void setValue(double value);
    bool deactiveState() const { return deactiveState_; }
    void setDeactiveState(bool inactive);
    bool isEnabled() const { return isEnabled_; }
    void setEnabled(bool enabled);

protected:
    void publish();

private:
    double value_ = 0.0;
    bool deactiveState_ = false;
    bool isEnabled_ = true;
    std::vector<std::weak_ptr<std::function<void()>>> subscribers_;
};

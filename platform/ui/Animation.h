#pragma once

#include "platform/ui/AnimationValue.h"
#include "platform/ui/TimingFunction.h"

#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>

namespace ui {

class AnimationDelegate;

// A layer animation of one key path ("opacity", "position", "bounds", "transform.rotation.z", "strokeEnd" …) from,
// to or by a value: duration, timing, repeat count (kRepeatForever, or the largest float, repeats without end),
// repeat duration, autoreverses, cumulative, additive, fill mode and removal on completion. Layers copy an animation
// when it is added, so changing it afterwards does not change what runs. Times are seconds on the run loop's clock.
class Animation {
public:
    enum class FillMode { Removed, Forwards, Backwards, Both };
    static constexpr float kRepeatForever = std::numeric_limits<float>::infinity();
    static constexpr double kDefaultDuration = 0.25;

    static std::shared_ptr<Animation> animationWithKeyPath(std::string keyPath);
    Animation() = default;
    explicit Animation(std::string keyPath) : keyPath_(std::move(keyPath)) {}
    virtual ~Animation() = default;
    virtual std::shared_ptr<Animation> copy() const;

    const std::string& keyPath() const { return keyPath_; }
    void setKeyPath(std::string keyPath) { keyPath_ = std::move(keyPath); }
    const AnimationValue& fromValue() const { return from_; }
    void setFromValue(AnimationValue value) { from_ = std::move(value); }
    const AnimationValue& toValue() const { return to_; }
    void setToValue(AnimationValue value) { to_ = std::move(value); }
    const AnimationValue& byValue() const { return by_; }
    void setByValue(AnimationValue value) { by_ = std::move(value); }

    // Zero means kDefaultDuration.
    double duration() const { return duration_; }
    void setDuration(double duration) { duration_ = duration; }
    // When the animation starts, on the run loop's clock; zero means when it is added.
    double beginTime() const { return beginTime_; }
    void setBeginTime(double time) { beginTime_ = time; }
    float repeatCount() const { return repeatCount_; }
    void setRepeatCount(float count) { repeatCount_ = count; }
    double repeatDuration() const { return repeatDuration_; }
    void setRepeatDuration(double duration) { repeatDuration_ = duration; }
    bool autoreverses() const { return autoreverses_; }
    void setAutoreverses(bool autoreverses) { autoreverses_ = autoreverses; }
    // Each repetition starts where the one before ended.
    bool isCumulative() const { return cumulative_; }
    void setCumulative(bool cumulative) { cumulative_ = cumulative; }
    // The animated value is added to the property's own.
    bool isAdditive() const { return additive_; }
    void setAdditive(bool additive) { additive_ = additive; }
    FillMode fillMode() const { return fillMode_; }
    void setFillMode(FillMode mode) { fillMode_ = mode; }
    bool isRemovedOnCompletion() const { return removedOnCompletion_; }
    void setRemovedOnCompletion(bool removed) { removedOnCompletion_ = removed; }
    // None: even pace.
    const std::optional<TimingFunction>& timingFunction() const { return timing_; }
    void setTimingFunction(std::optional<TimingFunction> timing) { timing_ = timing; }
    std::shared_ptr<AnimationDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<AnimationDelegate> delegate) { delegate_ = std::move(delegate); }

    // The time from start to end of all repetitions; infinity for an animation that repeats forever.
    double activeDuration() const;
    bool repeatsForever() const;
    // Calls `visit` with each single-key-path animation in effect at `localTime` (seconds since this animation's
    // begin) and that animation's own local time: this one, or a group's members.
    virtual void forEachActive(double localTime,
                               const std::function<void(const Animation&, double localTime)>& visit) const;
    // The value at `localTime` given the property's value `base` without this animation; none when the animation has
    // no effect then (before its start or after its end without the matching fill mode).
    std::optional<AnimationValue> valueAt(double localTime, const AnimationValue& base) const;

protected:
    // The time within the current repetition, mirrored while reversing; none outside the active time.
    std::optional<double> iterationTime(double localTime, double* iteration = nullptr) const;
    double effectiveDuration() const { return duration_ > 0.0 ? duration_ : kDefaultDuration; }

private:
    std::string keyPath_;
    AnimationValue from_;
    AnimationValue to_;
    AnimationValue by_;
    double duration_ = 0.0;
    double beginTime_ = 0.0;
    float repeatCount_ = 0.0f;
    double repeatDuration_ = 0.0;
    bool autoreverses_ = false;
    bool cumulative_ = false;
    bool additive_ = false;
    FillMode fillMode_ = FillMode::Removed;
    bool removedOnCompletion_ = true;
    std::optional<TimingFunction> timing_;
    std::weak_ptr<AnimationDelegate> delegate_;
};

} // namespace ui

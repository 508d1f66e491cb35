/*
 * Works out what an animation contributes at a given moment. iterationTime folds the local time
 * into one repetition, and valueAt turns that into progress, eases it and interpolates between two
 * end values. An empty result from iterationTime means no effect, and both valueAt and
 * forEachActive rely on it. Nothing is stored between calls, so times may be asked for in whatever
 * order.
 */
#include "platform/ui/Animation.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace ui {

std::shared_ptr<Animation> Animation::animationWithKeyPath(std::string keyPath) {
    return std::make_shared<Animation>(std::move(keyPath));
}

std::shared_ptr<Animation> Animation::copy() const {
    return std::make_shared<Animation>(*this);
}

bool Animation::repeatsForever() const {
    // A positive repeat duration bounds the run even when the count is infinite.
    return repeatDuration_ <= 0.0 && (std::isinf(repeatCount_) || repeatCount_ >= FLT_MAX);
}

// A repeat duration wins over the count, and a count of zero plays once. A duration of 0.5 with
// autoreverse and a count of 3 gives a period of 1.0 and a total of 3.0.
double Animation::activeDuration() const {
    double period = effectiveDuration() * (autoreverses_ ? 2.0 : 1.0);
    if (repeatDuration_ > 0.0) {
        return repeatDuration_;
    }
    if (repeatsForever()) {
        return std::numeric_limits<double>::infinity();
    }
    return (repeatCount_ > 0.0f ? repeatCount_ : 1.0) * period;
}

std::optional<double> Animation::iterationTime(double localTime, double* iteration) const {
    const double total = activeDuration();
    const double d = effectiveDuration();
    const double period = d * (autoreverses_ ? 2.0 : 1.0);
    bool backwards = fillMode_ == FillMode::Backwards || fillMode_ == FillMode::Both;
    bool forwards = fillMode_ == FillMode::Forwards || fillMode_ == FillMode::Both;
    if (localTime < 0.0) {
        if (!backwards) {
            return std::nullopt;
        }
        localTime = 0.0;
    }
    double it, u;
    if (localTime >= total) {
        if (!forwards) {
            return std::nullopt;
        }
        // The end state: the end of the last (perhaps partial) repetition.
        it = std::max(0.0, std::ceil(total / period) - 1.0);
        // With a period of 1 and a total of 2.5 this gives repetition 2 at 0.5. A total of 2 gives
        // repetition 1 at its full length, not repetition 2 at zero, so a forward fill holds the
        // end value.
        u = total - it * period;
    } else {
        it = std::floor(localTime / period);
        u = localTime - it * period;
    }
    if (iteration) {
        *iteration = it;
    }
    // The second half of the period runs back: with d = 1, a u of 1.5 becomes 0.5.
    if (autoreverses_ && u > d) {
        u = 2.0 * d - u;
    }
    return u;
}

void Animation::forEachActive(double localTime,
                              const std::function<void(const Animation&, double localTime)>& visit) const {
    if (iterationTime(localTime)) {
        visit(*this, localTime);
    }
}

std::optional<AnimationValue> Animation::valueAt(double localTime, const AnimationValue& base) const {
    double iteration = 0.0;
    std::optional<double> u = iterationTime(localTime, &iteration);
    if (!u) {
        return std::nullopt;
    }
    double progress = std::clamp(*u / effectiveDuration(), 0.0, 1.0);
    double eased = timing_ ? timing_->valueAt(progress) : progress;
    bool from = hasValue(from_), to = hasValue(to_), by = hasValue(by_);
    // An end that is not given falls back to the property's own value, so a lone from value runs
    // towards the base and a lone to value starts at it. With both from and to set, by is ignored.
    AnimationValue start = base, end = base;
    if (from && to) {
        start = from_;
        end = to_;
    } else if (from && by) {
        start = from_;
        end = addValues(from_, by_);
    } else if (by && to) {
        start = subtractValues(to_, by_);
        end = to_;
    } else if (from) {
        start = from_;
    } else if (to) {
        end = to_;
    } else if (by) {
        end = addValues(base, by_);
    }
    AnimationValue value = interpolateValues(start, end, eased);
    // Adds one full change per finished repetition: from 0 to 10, halfway through repetition 2,
    // gives 5 + 20 = 25.
    if (cumulative_ && iteration > 0.0) {
        value = addValues(value, scaleValue(subtractValues(end, start), iteration));
    }
    if (additive_) {
        value = addValues(base, value);
    }
    return value;
}

} // namespace ui

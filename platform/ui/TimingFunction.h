#pragma once

#include "platform/ui/Point.h"

#include <string_view>

namespace ui {

// The pace of an animation: a cubic Bézier from (0, 0) to (1, 1) through two control points, mapping elapsed time to
// progress. The named curves are the platform's.
class TimingFunction {
public:
    static constexpr const char* kLinear = "linear";
    static constexpr const char* kEaseIn = "easeIn";
    static constexpr const char* kEaseOut = "easeOut";
    static constexpr const char* kEaseInEaseOut = "easeInEaseOut";
    static constexpr const char* kDefault = "default";

    TimingFunction(double x1, double y1, double x2, double y2) : c1_(x1, y1), c2_(x2, y2) {}
    // One of the names above; an unknown name gives the linear curve.
    static TimingFunction named(std::string_view name);
    static TimingFunction linear() { return {0.0, 0.0, 1.0, 1.0}; }
    static TimingFunction easeIn() { return {0.42, 0.0, 1.0, 1.0}; }
    static TimingFunction easeOut() { return {0.0, 0.0, 0.58, 1.0}; }
    static TimingFunction easeInEaseOut() { return {0.42, 0.0, 0.58, 1.0}; }
    static TimingFunction defaultTiming() { return {0.25, 0.1, 0.25, 1.0}; }

    Point controlPoint1() const { return c1_; }
    Point controlPoint2() const { return c2_; }
    // Progress (0…1) at elapsed fraction t (0…1).
    double valueAt(double t) const;

    bool operator==(const TimingFunction&) const = default;

private:
    Point c1_;
    Point c2_;
};

} // namespace ui

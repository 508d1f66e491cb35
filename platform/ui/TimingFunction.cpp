/*
 * Maps elapsed time to progress by solving the curve's x for the parameter u, then evaluating y at
 * that u. Newton's method runs first and bisection finishes whatever it leaves unsolved.
 */
#include "platform/ui/TimingFunction.h"

#include <algorithm>
#include <cmath>

namespace ui {

TimingFunction TimingFunction::named(std::string_view name) {
    if (name == kEaseIn) {
        return easeIn();
    }
    if (name == kEaseOut) {
        return easeOut();
    }
    if (name == kEaseInEaseOut) {
        return easeInEaseOut();
    }
    if (name == kDefault) {
        return defaultTiming();
    }
    return linear();
}

double TimingFunction::valueAt(double t) const {
    t = std::clamp(t, 0.0, 1.0);
    // With both control points on the diagonal, x and y are the same polynomial, so progress
    // equals time.
    if (c1_.x == c1_.y && c2_.x == c2_.y) {
        return t; // the straight line
    }
    // Bézier coordinate for parameter u: 3(1−u)²u·p1 + 3(1−u)u²·p2 + u³.
    auto curve = [](double p1, double p2, double u) {
        double v = 1.0 - u;
        return 3.0 * v * v * u * p1 + 3.0 * v * u * u * p2 + u * u * u;
    };
    auto slope = [](double p1, double p2, double u) {
        double v = 1.0 - u;
        return 3.0 * v * v * p1 + 6.0 * v * u * (p2 - p1) + 3.0 * u * u * (1.0 - p2);
    };
    // Find u with x(u) = t: Newton's method, falling back to bisection where the slope is flat.
    double u = t;
    for (int i = 0; i < 8; ++i) {
        double error = curve(c1_.x, c2_.x, u) - t;
        if (std::fabs(error) < 1e-7) {
            return curve(c1_.y, c2_.y, u);
        }
        double d = slope(c1_.x, c2_.x, u);
        if (std::fabs(d) < 1e-6) {
            break;
        }
        // For easeIn at t = 0.5, x(0.5) is 0.6575 and the slope 1.185, so u moves to about 0.367.
        u = std::clamp(u - error / d, 0.0, 1.0);
    }
    // Also reached when eight Newton steps were not enough. Halving relies on x rising with u, as
    // it does for control x values within 0…1.
    double lo = 0.0, hi = 1.0;
    u = t;
    for (int i = 0; i < 60; ++i) {
        double x = curve(c1_.x, c2_.x, u);
        if (std::fabs(x - t) < 1e-9) {
            break;
        }
        (x < t ? lo : hi) = u;
        u = (lo + hi) / 2.0;
    }
    return curve(c1_.y, c2_.y, u);
}

} // namespace ui

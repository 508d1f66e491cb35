#pragma once

#include "platform/ui/AffineTransform.h"
#include "platform/ui/Color.h"
#include "platform/ui/Point.h"
#include "platform/ui/Rect.h"
#include "platform/ui/Size.h"

#include <variant>

namespace ui {

// What an animated property holds: nothing (no value given), a number, a point, a size, a rectangle, a colour or a
// transform. Values of different kinds never mix: interpolating between them jumps to the end value.
using AnimationValue = std::variant<std::monostate, double, Point, Size, Rect, Color, AffineTransform>;

inline bool hasValue(const AnimationValue& v) {
    return !std::holds_alternative<std::monostate>(v);
}

// from + (to − from)·t, component by component; transforms go through scale, rotation and translation so that a
// turn interpolates as a turn.
AnimationValue interpolateValues(const AnimationValue& from, const AnimationValue& to, double t);
AnimationValue addValues(const AnimationValue& a, const AnimationValue& b);
AnimationValue subtractValues(const AnimationValue& a, const AnimationValue& b);
AnimationValue scaleValue(const AnimationValue& v, double factor);

// A transform taken apart: translation, scale along x and y, and rotation in radians (counter-clockwise, y up).
struct TransformParts {
    double tx = 0.0, ty = 0.0, sx = 1.0, sy = 1.0, angle = 0.0;
};
TransformParts decompose(const AffineTransform& t);
AffineTransform compose(const TransformParts& parts);

} // namespace ui

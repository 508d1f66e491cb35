/*
 * Does arithmetic on animated values of whatever kind they hold. Interpolating, adding,
 * subtracting and scaling pass a scalar operation to one helper, which applies it to the matching
 * components of two values of one kind and rebuilds that kind. Transforms take other routes:
 * interpolating and scaling take them apart and put them together again, while adding and
 * subtracting multiply matrices.
 */
#include "platform/ui/AnimationValue.h"

#include <cmath>

namespace ui {
namespace {

double mix(double a, double b, double t) {
    return a + (b - a) * t;
}

// Applies `op` component-wise to two values of one kind; a value of another kind gives `fallback`.
template <typename Op>
AnimationValue combine(const AnimationValue& a, const AnimationValue& b, Op op, const AnimationValue& fallback) {
    if (a.index() != b.index()) {
        return fallback;
    }
    if (auto* x = std::get_if<double>(&a)) {
        return op(*x, std::get<double>(b));
    }
    if (auto* p = std::get_if<Point>(&a)) {
        const Point& q = std::get<Point>(b);
        return Point(op(p->x, q.x), op(p->y, q.y));
    }
    if (auto* s = std::get_if<Size>(&a)) {
        const Size& u = std::get<Size>(b);
        return Size(op(s->width, u.width), op(s->height, u.height));
    }
    if (auto* r = std::get_if<Rect>(&a)) {
        const Rect& u = std::get<Rect>(b);
        return Rect(op(r->minX(), u.minX()), op(r->minY(), u.minY()), op(r->width(), u.width()),
                    op(r->height(), u.height()));
    }
    if (auto* c = std::get_if<Color>(&a)) {
        const Color& d = std::get<Color>(b);
        return Color::rgb(op(c->redComponent(), d.redComponent()), op(c->greenComponent(), d.greenComponent()),
                          op(c->blueComponent(), d.blueComponent()), op(c->alphaComponent(), d.alphaComponent()));
    }
    if (auto* t = std::get_if<AffineTransform>(&a)) {
        // Angles mix as plain numbers, with no search for the shorter way round: halfway from 170°
        // to −170° is 0°.
        TransformParts x = decompose(*t), y = decompose(std::get<AffineTransform>(b));
        return compose({op(x.tx, y.tx), op(x.ty, y.ty), op(x.sx, y.sx), op(x.sy, y.sy), op(x.angle, y.angle)});
    }
    return fallback;
}

} // namespace

TransformParts decompose(const AffineTransform& t) {
    TransformParts parts;
    parts.tx = t.tx;
    parts.ty = t.ty;
    parts.sx = std::hypot(t.a, t.b);
    parts.angle = std::atan2(t.b, t.a);
    // The determinant carries the sign, so a mirrored transform (a = 1, d = −1) gets sy = −1. With
    // an x scale of zero there is nothing to divide by, and the plain length is used. Skew has no
    // part of its own and is lost.
    parts.sy = parts.sx != 0.0 ? (t.a * t.d - t.b * t.c) / parts.sx : std::hypot(t.c, t.d);
    return parts;
}

AffineTransform compose(const TransformParts& p) {
    double c = std::cos(p.angle), s = std::sin(p.angle);
    return {p.sx * c, p.sx * s, -p.sy * s, p.sy * c, p.tx, p.ty};
}

AnimationValue interpolateValues(const AnimationValue& from, const AnimationValue& to, double t) {
    // For kinds that differ, `from` holds until t reaches 1 and `to` applies from there on.
    return combine(
        from, to, [t](double a, double b) { return mix(a, b, t); }, t < 1.0 ? from : to);
}

AnimationValue addValues(const AnimationValue& a, const AnimationValue& b) {
    if (auto* x = std::get_if<AffineTransform>(&a); x && std::holds_alternative<AffineTransform>(b)) {
        return *x * std::get<AffineTransform>(b);
    }
    return combine(
        a, b, [](double x, double y) { return x + y; }, a);
}

AnimationValue subtractValues(const AnimationValue& a, const AnimationValue& b) {
    if (auto* x = std::get_if<AffineTransform>(&a); x && std::holds_alternative<AffineTransform>(b)) {
        // Multiplying by the inverse makes this the opposite of addValues: adding `b` to the
        // result leads back to `a` when `b` can be inverted.
        return *x * std::get<AffineTransform>(b).inverted();
    }
    return combine(
        a, b, [](double x, double y) { return x - y; }, a);
}

AnimationValue scaleValue(const AnimationValue& v, double factor) {
    if (auto* t = std::get_if<AffineTransform>(&v)) {
        TransformParts p = decompose(*t);
        // Offsets and angles grow by the factor, scales by its power: with factor 3 an offset of 5
        // becomes 15 and a scale of 2 becomes 8.
        return compose(
            {p.tx * factor, p.ty * factor, std::pow(p.sx, factor), std::pow(p.sy, factor), p.angle * factor});
    }
    return combine(
        v, v, [factor](double x, double) { return x * factor; }, v);
}

} // namespace ui

/*
 * Converts between window system pixels and points for monitors of differing scales. The
 * constructor settles two values the conversions share: the smallest scale, which divides monitor
 * origins, and the primary's bottom edge, from which y is flipped. Callers first choose an output
 * by largest overlap, then convert the whole rectangle through it.
 */
#include "platform/ui/ScreenLayout.h"

#include <algorithm>
#include <cmath>

namespace ui {
namespace {

// Length shared by two spans, 0 when they are apart or only touch: 0 to 10 and 5 to 20 share 5.
double overlap(double a0, double a1, double b0, double b1) {
    return std::max(0.0, std::min(a1, b1) - std::max(a0, b0));
}

} // namespace

ScreenLayout::ScreenLayout(std::vector<Output> outputs) : outputs_(std::move(outputs)) {
    for (Output& o : outputs_) {
        // Zero, negative and NaN scales become 1, so later divisions have a positive divisor.
        o.scale = o.scale > 0 ? o.scale : 1.0;
    }
    if (outputs_.empty()) {
        return;
    }
    unit_ = std::min_element(outputs_.begin(), outputs_.end(), [](const Output& a, const Output& b) {
                return a.scale < b.scale;
            })->scale;
    const Output& primary = outputs_.front();
    bottom_ = primary.bounds.y / unit_ + primary.bounds.height / primary.scale;
}

// The monitor's origin is divided by the smallest scale, the distance into it by its own. With
// origin 640, scale 2 and smallest scale 1, pixel 700 gives 640 + 60 / 2 = 670.
double ScreenLayout::pointX(double x, size_t output) const {
    const Output& o = outputs_[output];
    return o.bounds.x / unit_ + (x - o.bounds.x) / o.scale;
}

double ScreenLayout::pointTop(double y, size_t output) const {
    const Output& o = outputs_[output];
    return o.bounds.y / unit_ + (y - o.bounds.y) / o.scale;
}

Rect ScreenLayout::frame(size_t output) const {
    return toPoints(outputs_[output].bounds, output);
}

Rect ScreenLayout::visibleFrame(size_t output) const {
    return toPoints(outputs_[output].usable, output);
}

// The strict comparison below keeps the first of equals, and leaves 0 when nothing overlaps or
// there are no outputs.
size_t ScreenLayout::outputForPixels(const PixelRect& r) const {
    size_t best = 0;
    double bestArea = 0;
    for (size_t i = 0; i < outputs_.size(); ++i) {
        const PixelRect& b = outputs_[i].bounds;
        double area = overlap(r.x, r.x + r.width, b.x, b.x + b.width) * overlap(r.y, r.y + r.height, b.y, b.y + b.height);
        if (area > bestArea) {
            bestArea = area;
            best = i;
        }
    }
    return best;
}

size_t ScreenLayout::outputForPoints(const Rect& r) const {
    size_t best = 0;
    double bestArea = 0;
    for (size_t i = 0; i < outputs_.size(); ++i) {
        Rect f = frame(i);
        double area = overlap(r.minX(), r.maxX(), f.minX(), f.maxX()) * overlap(r.minY(), r.maxY(), f.minY(), f.maxY());
        if (area > bestArea) {
            bestArea = area;
            best = i;
        }
    }
    return best;
}

Rect ScreenLayout::toPoints(const PixelRect& r, size_t output) const {
    if (output >= outputs_.size()) {
        // Without such an output a pixel counts as a point and only y flips: y 10 with height 20
        // gives -30.
        return {double(r.x), double(-r.y - r.height), double(r.width), double(r.height)};
    }
    double scale = outputs_[output].scale;
    double height = r.height / scale;
    return {pointX(r.x, output), bottom_ - pointTop(r.y, output) - height, r.width / scale, height};
}

// Undoes toPoints, apart from rounding each value to the nearest whole pixel.
ScreenLayout::PixelRect ScreenLayout::toPixels(const Rect& f, size_t output) const {
    if (output >= outputs_.size()) {
        return {int(std::lround(f.minX())), int(std::lround(-f.maxY())), int(std::lround(f.width())),
                int(std::lround(f.height()))};
    }
    const Output& o = outputs_[output];
    double top = bottom_ - f.maxY();
    return {static_cast<int>(std::lround(o.bounds.x + (f.minX() - o.bounds.x / unit_) * o.scale)),
            static_cast<int>(std::lround(o.bounds.y + (top - o.bounds.y / unit_) * o.scale)),
            static_cast<int>(std::lround(f.width() * o.scale)), static_cast<int>(std::lround(f.height() * o.scale))};
}

Point ScreenLayout::pointAt(int x, int y) const {
    if (outputs_.empty()) {
        return {double(x), double(-y)};
    }
    // One pixel square, because an empty rectangle has no area to overlap with.
    size_t output = outputForPixels({x, y, 1, 1});
    return {pointX(x, output), bottom_ - pointTop(y, output)};
}

} // namespace ui

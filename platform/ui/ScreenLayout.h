#pragma once

#include "platform/ui/Rect.h"

#include <string>
#include <vector>

namespace ui {

// Where the desktop's monitors lie in points when each has a scale of its own. The window system places monitors in
// pixels, top-left origin; points have their origin at the primary monitor's bottom-left and grow upward. A monitor
// keeps its pixel origin divided by the smallest scale of all, and its size is its own pixels over its own scale:
// monitors of one scale then meet exactly as their pixels do, and a monitor of a larger scale takes less room than its
// pixels, leaving a gap beside it but never overlapping another. A rectangle converts through one monitor: the one
// it lies on most, as a window takes that monitor's scale.
class ScreenLayout {
public:
    // Pixels, top-left origin.
    struct PixelRect {
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
        bool operator==(const PixelRect&) const = default;
    };
    struct Output {
        PixelRect bounds;
        PixelRect usable; // without panels and docks
        double scale = 1.0;
        std::string name;
    };

    ScreenLayout() = default;
    // The first output is the primary one.
    explicit ScreenLayout(std::vector<Output> outputs);

    const std::vector<Output>& outputs() const { return outputs_; }
    bool empty() const { return outputs_.empty(); }

    Rect frame(size_t output) const;
    Rect visibleFrame(size_t output) const;

    // The output a rectangle lies on most (the first of equals), else the primary one.
    size_t outputForPixels(const PixelRect& rect) const;
    size_t outputForPoints(const Rect& rect) const;

    // Through the given output: its origin maps as a position on it, its size by its scale.
    Rect toPoints(const PixelRect& rect, size_t output) const;
    PixelRect toPixels(const Rect& rect, size_t output) const;
    // A position on the desktop, through the output that holds it (the primary one when none does).
    Point pointAt(int x, int y) const;

private:
    double pointX(double x, size_t output) const;
    double pointTop(double y, size_t output) const;

    std::vector<Output> outputs_;
    double unit_ = 1.0;   // the smallest scale: pixels per point of monitor origins
    double bottom_ = 0.0; // the primary's bottom edge, top-left origin, in points
};

} // namespace ui

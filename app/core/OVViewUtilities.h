#pragma once

#include "platform/ui/AttributedString.h"
#include "platform/ui/BezierPath.h"
#include "platform/ui/Font.h"
#include "platform/ui/Point.h"

#include <string>

namespace ui {
class View;
} // namespace ui

// Small view, path and text helpers that several panels share.

// Makes the view fill its superview edge to edge with constraints ("H:|-0-[contentView]-0-|", then
// "V:|-0-[contentView]-0-|"), its autoresizing mask no longer translated. The view must already be a subview: one
// without a superview is left as it is and the mistake is logged.
void pinContentViewEdges(ui::View& view);

// A new path with the same elements in the same order, points untransformed: moves, lines, cubic curves (end
// point and both control points) and closes. The stroke settings stay behind, as a layer's path has none.
ui::BezierPath bezierPathCGPath(const ui::BezierPath& path);

// The on-screen tutorials' text: black, in `font` (the product's tutorial font, OVFont::tutorialFont, which lives
// above this layer), natural alignment, no extra line spacing and lines at most 18 points high, over the whole text.
ui::AttributedString tutorialAttributedString(const std::string& text, const ui::Font& font);
inline constexpr double kTutorialMaximumLineHeight = 18.0;

// Appends the quadratic curve from the path's current point to `end` bent towards `control`, as the cubic curve
// with the same shape (control points start + 2/3 (control - start) and end + 2/3 (control - end)). A path with no
// current point has no start: nothing is appended and the mistake is logged.
void addQuadCurve(ui::BezierPath& path, ui::Point end, ui::Point control);

/*
 * Draws a callout bubble and takes the mouse presses that land on it. drawRect clips to the
 * outline that calloutPath builds and then fills the full bounds, so the clip alone gives the
 * bubble its shape. calloutPath depends on nothing but the bounds passed in, so it can be called
 * without a view.
 */
#include "app/effectsui/OVExperienceView.h"

#include "platform/ui/Event.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Window.h"

namespace {

constexpr double kInset = 1;
constexpr double kCorner = 20;
// The pointer juts 10 points out of the right edge, 25 points below the top, 20 points tall.
constexpr double kPointerDepth = 10;
constexpr double kPointerTop = 15;
constexpr double kPointerTip = 25;
constexpr double kPointerBottom = 35;

} // namespace

OVExperienceView::OVExperienceView(ui::Rect frame) : ui::View(frame) {}

ui::BezierPath OVExperienceView::calloutPath(const ui::Rect& bounds) {
    const ui::Rect r = bounds.insetBy(kInset, kInset);
    const double minX = r.minX(), minY = r.minY(), maxX = r.maxX(), maxY = r.maxY();
    // The pointer's depth comes off the inset width: bounds 102 wide give a maxX of 101 and an
    // edge of 91, where the box ends.
    const double edge = maxX - kPointerDepth;
    ui::BezierPath path;
    path.moveTo({edge, maxY - kPointerTop});
    path.lineTo({maxX, maxY - kPointerTip});
    path.lineTo({edge, maxY - kPointerBottom});
    path.lineTo({edge, minY + kCorner});
    // Both control points sit on the square corner, which pulls the curve closer to it than a
    // quarter circle of radius 20 would run.
    path.curveTo({edge - kCorner, minY}, {edge, minY}, {edge, minY});
    path.lineTo({minX + kCorner, minY});
    path.curveTo({minX, minY + kCorner}, {minX, minY}, {minX, minY});
    path.lineTo({minX, maxY - kCorner});
    path.curveTo({minX + kCorner, maxY}, {minX, maxY}, {minX, maxY});
    path.lineTo({edge - kCorner, maxY});
    path.curveTo({edge, maxY - kCorner}, {edge, maxY}, {edge, maxY});
    path.lineTo({edge, maxY - kPointerTop});
    path.closePath();
    return path;
}

void OVExperienceView::drawRect(const ui::Rect& dirtyRect) {
    ui::View::drawRect(dirtyRect);
    ui::GraphicsContext* context = ui::GraphicsContext::current();
    if (!context) {
        return;
    }
    // The clip and the fill colour are context state; the restore below keeps both off whatever is
    // drawn next.
    ui::GraphicsContext::saveGraphicsState();
    calloutPath(bounds()).addClip();
    backgroundColor_.setFill();
    context->fillRect(bounds(), context->compositingOperation());
    ui::GraphicsContext::restoreGraphicsState();
}

void OVExperienceView::mouseDown(const ui::Event& event) {
    // The press goes no further down the chain; only the window may take it, to move itself.
    if (ui::Window* w = window(); w && w->canMoveByDragAt(event.locationInWindow())) {
        w->mouseDown(event);
    }
}

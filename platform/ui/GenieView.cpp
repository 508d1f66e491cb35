/*
 * Draws the strips of a genie transition and marks for redraw what each new set touches. Strips
 * arrive in the superview's coordinates and are shifted by the overlay's own origin before marking
 * or drawing.
 */
#include "platform/ui/GenieView.h"

#include "platform/ui/CompositingOperation.h"
#include "platform/ui/Image.h"

namespace ui {

GenieView::GenieView(Rect frame, std::shared_ptr<Image> picture, GenieEdge edge)
    : View(frame), picture_(std::move(picture)), edge_(edge) {}

void GenieView::setStrips(std::vector<GenieTransition::Strip> strips) {
    // Must be read before the swap, or the places the old strips leave would not be redrawn.
    Rect before = stripBounds();
    strips_ = std::move(strips);
    Rect dirty = before.unionWith(stripBounds()).offsetBy(-frame().minX(), -frame().minY());
    if (!dirty.isEmpty()) {
        // Anti-aliased edges and the seam overlap reach into the next pixel.
        setNeedsDisplayInRect(dirty.insetBy(-1 - kSeamOverlap, -1 - kSeamOverlap));
    }
}

Rect GenieView::stripBounds() const {
    Rect all;
    for (const auto& strip : strips_) {
        all = all.unionWith(strip.destination);
    }
    return all;
}

Rect GenieView::drawnRect(const GenieTransition::Strip& strip) const {
    Rect r = strip.destination.offsetBy(-frame().minX(), -frame().minY());
    // Returned without the overlap, since growing a strip of no depth would make it visible.
    if (r.isEmpty()) {
        return r;
    }
    bool vertical = edge_ == GenieEdge::Top || edge_ == GenieEdge::Bottom;
    return vertical ? r.insetBy(0, -kSeamOverlap) : r.insetBy(-kSeamOverlap, 0);
}

void GenieView::drawRect(const Rect& dirtyRect) {
    if (!picture_) {
        return;
    }
    for (const auto& strip : strips_) {
        Rect dst = drawnRect(strip);
        // Skips strips outside the dirty part, using the grown rectangle so that overlaps count.
        if (dst.isEmpty() || !dst.intersects(dirtyRect)) {
            continue;
        }
        picture_->drawInRect(dst, strip.source, CompositingOperation::SourceOver, 1.0);
    }
}

} // namespace ui

/*
 * Clips the stock image drawing to a rounded rectangle.
 */
#include "app/browser/OVCustomAlbumArt.h"

#include "platform/ui/BezierPath.h"
#include "platform/ui/GraphicsContext.h"

OVCustomAlbumArt::OVCustomAlbumArt(ui::Rect frame) : ui::ImageView(frame) {}

void OVCustomAlbumArt::setCornerRadius(double radius) {
    cornerRadius_ = radius;
    setNeedsDisplay(true);
}

void OVCustomAlbumArt::drawRect(const ui::Rect& dirtyRect) {
    ui::GraphicsContext::saveGraphicsState();
    // The clip becomes part of the graphics state, so it is set after the save and undone by the
    // restore.
    ui::BezierPath::roundedRect(bounds(), cornerRadius_, cornerRadius_).addClip();
    ui::ImageView::drawRect(dirtyRect);
    ui::GraphicsContext::restoreGraphicsState();
}

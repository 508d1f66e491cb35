/*
 * Fills the view with one dark colour inside a rounded clip.
 */
#include "app/eqpanels/OVPresetBackgroundView.h"

#include "platform/ui/BezierPath.h"
#include "platform/ui/Color.h"
#include "platform/ui/GraphicsContext.h"

OVPresetBackgroundView::OVPresetBackgroundView(ui::Rect frame) : ui::View(frame) {}

void OVPresetBackgroundView::drawRect(const ui::Rect& dirtyRect) {
    ui::View::drawRect(dirtyRect);
    ui::GraphicsContext::saveGraphicsState();
    ui::BezierPath::roundedRect(bounds(), kCornerRadius, kCornerRadius).addClip();
    ui::Color::rgb(0.1796875, 0.19140625, 0.22265625).set();
    // The filled rectangle is the full bounds; the clip alone keeps the corners clear. Restoring
    // the state afterwards keeps clip and colour from reaching later drawing.
    ui::GraphicsContext::rectFillUsingOperation(bounds(), ui::GraphicsContext::currentCompositingOperation());
    ui::GraphicsContext::restoreGraphicsState();
}

/*
 * Paints a filled rectangle with a rounded border on top, using the colours and radius its owner
 * set.
 */
#include "app/controls/OVCustomStrokeView.h"

#include "platform/ui/BezierPath.h"
#include "platform/ui/GraphicsContext.h"

OVCustomStrokeView::OVCustomStrokeView(ui::Rect frame) : ui::View(frame) {}

void OVCustomStrokeView::drawRect(const ui::Rect&) {
    backgroundColor_.setFill();
    // Filled before the clip is added, so the colour also reaches the corners outside the curve.
    ui::GraphicsContext::rectFillUsingOperation(bounds(), ui::GraphicsContext::currentCompositingOperation());
    ui::BezierPath border = ui::BezierPath::roundedRect(bounds(), cornerRadius_, cornerRadius_);
    border.setLineWidth(2.0);
    border.addClip();
    strokeColor_.setStroke();
    border.stroke();
}

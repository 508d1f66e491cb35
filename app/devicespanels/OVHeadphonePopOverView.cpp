#include "app/devicespanels/OVHeadphonePopOverView.h"

#include "platform/ui/BezierPath.h"
#include "platform/ui/GraphicsContext.h"

OVHeadphonePopOverView::OVHeadphonePopOverView(ui::Rect frame) : ui::View(frame) {}

void OVHeadphonePopOverView::drawRect(const ui::Rect& dirtyRect) {
    ui::View::drawRect(dirtyRect);
    ui::GraphicsContext::saveGraphicsState();
    ui::BezierPath::roundedRect(bounds(), kCornerRadius, kCornerRadius).setClip();
    bgColor.set();
    ui::GraphicsContext::rectFillUsingOperation(bounds(), ui::GraphicsContext::currentCompositingOperation());
    ui::GraphicsContext::restoreGraphicsState();
}

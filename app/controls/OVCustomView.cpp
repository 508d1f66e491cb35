#include "app/controls/OVCustomView.h"

#include "app/controls/OVSharedColors.h"

#include "platform/ui/BezierPath.h"
#include "platform/ui/GraphicsContext.h"

OVCustomView::OVCustomView(ui::Rect frame) : ui::View(frame), backGroundColor_(themeColor2E3139()) {}

void OVCustomView::setBackGroundColor(ui::Color color) {
    backGroundColor_ = color;
    setNeedsDisplay(true);
}

void OVCustomView::drawRect(const ui::Rect& dirtyRect) {
    // The clip stays for the base drawing too; the view's state is its own to restore.
    ui::GraphicsContext::saveGraphicsState();
    ui::BezierPath::roundedRect(bounds(), kCornerRadius, kCornerRadius).addClip();
    backGroundColor_.setFill();
    ui::BezierPath::fillRect(bounds());
    ui::View::drawRect(dirtyRect);
    ui::GraphicsContext::restoreGraphicsState();
}

#include "app/controls/OVCustomView.h"

#include "app/controls/OVSharedColors.h"

#include "platform/ui/BezierPath.h"

OVCustomView::OVCustomView(ui::Rect frame) : ui::View(frame), backGroundColor_(themeColor2E3139()) {}

void OVCustomView::setBackGroundColor(ui::Color color) {
    backGroundColor_ = color;
    setNeedsDisplay(true);
}

void OVCustomView::drawRect(const ui::Rect&) {
    backGroundColor_.setFill();
    ui::BezierPath::fillRect(bounds());
}

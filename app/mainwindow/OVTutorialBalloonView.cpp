/*
 * Measures, lays out and draws a tutorial balloon whose size follows from its text, its optional
 * OK button and the edge its arrow leaves from. `setArrow` is the centre: it stores the edge and
 * offset, resizes the view, then places the label and button inside `boxRect`, the bounds less the
 * arrow's strip. `drawRect` works from the same stored edge and offset, so a changed arrow must go
 * through `setArrow` to keep size, layout and drawing in agreement. The view is flipped, so y
 * grows downwards throughout and `minY` is the top.
 */
#include "app/mainwindow/OVTutorialBalloonView.h"

#include "platform/ui/Action.h"
#include "platform/ui/BezierPath.h"
#include "platform/ui/GraphicsContext.h"

#include <algorithm>
#include <cmath>

OVTutorialBalloonView::OVTutorialBalloonView(ui::AttributedString text, bool withOKButton) {
    infoLabel_ = ui::TextField::wrappingLabelWithString("");
    // A selectable label turns into an editing box with a focus ring under a click; a tip is only read.
    infoLabel_->setSelectable(false);
    infoLabel_->setAttributedStringValue(std::move(text));
    infoLabel_->setDrawsBackground(false);
    addSubview(infoLabel_);
    if (withOKButton) {
        okButton_ = ui::Button::buttonWithTitle("OK", this,
                                                ui::Action("okButtonClick:", &OVTutorialBalloonView::okButtonClick));
        // Return presses the button as well as a click.
        okButton_->setKeyEquivalent("\r");
        addSubview(okButton_);
    }
    // Gives the balloon a valid size and layout from the start, before a caller picks the real
    // edge and offset.
    setArrow(ArrowEdge::top, 0);
}

ui::Size OVTutorialBalloonView::textSize() const {
    // The width limit makes long text wrap; the height limit is so large that it never cuts the
    // measurement short.
    const ui::Rect bounds = infoLabel_->attributedStringValue().boundingRect(
        {kMaximumTextWidth, 1e6}, ui::AttributedString::kUsesLineFragmentOrigin);
    // Rounding up and adding a little slack keeps fractional text sizes from landing in a frame
    // that is too small: 100.3 wide becomes 105.
    return {std::ceil(bounds.width()) + 4, std::ceil(bounds.height()) + 2};
}

ui::Size OVTutorialBalloonView::fittingSizeWithArrowOn(ArrowEdge edge) const {
    const ui::Size text = textSize();
    double width = text.width + 2 * kPadding;
    double height = text.height + 2 * kPadding;
    // Text of 104 by 32 needs a 128 by 56 box. With the button the width stays 128, since the
    // button needs just 88, and the height becomes 56 + 24 + 6 = 86; a top arrow then makes the
    // view 96 high.
    if (okButton_) {
        width = std::max(width, kOKButtonWidth + 2 * kPadding);
        height += kOKButtonHeight + kPadding / 2;
    }
    const bool vertical = edge == ArrowEdge::top || edge == ArrowEdge::bottom;
    return vertical ? ui::Size{width, height + kArrowLength} : ui::Size{width + kArrowLength, height};
}

void OVTutorialBalloonView::setArrow(ArrowEdge edge, double arrowOffset) {
    arrowEdge_ = edge;
    arrowOffset_ = arrowOffset;
    // The edge and the frame size must both be set before `boxRect` is called, because it derives
    // the box from them.
    setFrameSize(fittingSizeWithArrowOn(edge));
    const ui::Rect box = boxRect();
    const ui::Size text = textSize();
    infoLabel_->setFrame({box.minX() + kPadding, box.minY() + kPadding, text.width, text.height});
    if (okButton_) {
        okButton_->setFrame({box.maxX() - kPadding - kOKButtonWidth, box.maxY() - kPadding / 2 - kOKButtonHeight,
                             kOKButtonWidth, kOKButtonHeight});
    }
    setNeedsDisplayInRect(bounds());
}

ui::Rect OVTutorialBalloonView::boxRect() const {
    ui::Rect box = bounds();
    switch (arrowEdge_) {
    case ArrowEdge::top:
        return {box.minX(), box.minY() + kArrowLength, box.width(), box.height() - kArrowLength};
    case ArrowEdge::bottom:
        return {box.minX(), box.minY(), box.width(), box.height() - kArrowLength};
    case ArrowEdge::left:
        return {box.minX() + kArrowLength, box.minY(), box.width() - kArrowLength, box.height()};
    case ArrowEdge::right:
        return {box.minX(), box.minY(), box.width() - kArrowLength, box.height()};
    }
    return box;
}

ui::Point OVTutorialBalloonView::arrowTip() const {
    const ui::Rect box = bounds();
    switch (arrowEdge_) {
    case ArrowEdge::top:
        return {arrowOffset_, box.minY()};
    case ArrowEdge::bottom:
        return {arrowOffset_, box.maxY()};
    case ArrowEdge::left:
        return {box.minX(), arrowOffset_};
    case ArrowEdge::right:
        return {box.maxX(), arrowOffset_};
    }
    return {};
}

void OVTutorialBalloonView::drawRect(const ui::Rect&) {
    // The half-point inset centres the one-point outline inside the view's edge, so the stroke
    // isn't cut off by the bounds.
    const ui::Rect box = boxRect().insetBy(0.5, 0.5);
    ui::BezierPath path = ui::BezierPath::roundedRect(box, kCornerRadius, kCornerRadius);
    // The arrow's base stays clear of the rounded corners, whatever the tip's offset.
    const ui::Point tip = arrowTip();
    const double half = kArrowWidth / 2;
    ui::BezierPath arrow;
    if (arrowEdge_ == ArrowEdge::top || arrowEdge_ == ArrowEdge::bottom) {
        const double base = arrowEdge_ == ArrowEdge::top ? box.minY() + 1 : box.maxY() - 1;
        // Only the base is clamped, the tip stays put. In a box 128 wide, an offset of 5 puts the
        // base's centre at 0.5 + 8 + 10 = 18.5, which gives a slanted arrow.
        const double x = std::clamp(tip.x, box.minX() + kCornerRadius + half, box.maxX() - kCornerRadius - half);
        arrow.moveTo({x - half, base});
        arrow.lineTo(tip);
        arrow.lineTo({x + half, base});
    } else {
        const double base = arrowEdge_ == ArrowEdge::left ? box.minX() + 1 : box.maxX() - 1;
        const double y = std::clamp(tip.y, box.minY() + kCornerRadius + half, box.maxY() - kCornerRadius - half);
        arrow.moveTo({base, y - half});
        arrow.lineTo(tip);
        arrow.lineTo({base, y + half});
    }
    arrow.closePath();
    strokeColor.setStroke();
    path.setLineWidth(1);
    path.stroke();
    arrow.setLineWidth(1);
    arrow.stroke();
    // Filling after both strokes paints over the line between box and arrow, whose base reaches
    // one point into the box, so the two read as one shape.
    fillColor.setFill();
    path.fill();
    arrow.fill();
}

void OVTutorialBalloonView::okButtonClick(ui::ActionTarget*) {
    // The controller that showed the balloon may be gone (a newer one took its place): the balloon ends itself.
    auto keep = shared_from_this();
    // Removal can drop the window's reference to the balloon, so `keep` must outlive the callback
    // below.
    removeFromSuperview();
    if (okPressed) {
        okPressed();
    }
}

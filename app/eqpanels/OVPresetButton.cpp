/*
 * Draws the button's face, picture and title by hand, in that order, under one rounded clip, so
 * whatever overflows the face is cut off. The title's place depends on whether there is a picture.
 */
#include "app/eqpanels/OVPresetButton.h"

#include "platform/ui/BezierPath.h"
#include "platform/ui/CompositingOperation.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"

OVPresetButton::OVPresetButton(ui::Rect frame) : ui::Button(frame) {}

void OVPresetButton::setAttributedTitle(ui::AttributedString title) {
    ui::Button::setAttributedTitle(std::move(title));
    setNeedsDisplay(true);
}

void OVPresetButton::drawRect(const ui::Rect&) {
    ui::GraphicsContext::saveGraphicsState();
    const ui::Rect b = bounds();
    const ui::BezierPath face = ui::BezierPath::roundedRect(b, cornerRadius_, cornerRadius_);
    face.addClip();
    // Without a colour of its own the face takes whatever the context is filling with.
    if (backgroundColor_) {
        backgroundColor_->set();
    }
    face.fill();

    const ui::AttributedString title = attributedTitle();
    const double titleHeight = title.size().height;
    double x = b.minX();
    if (const std::shared_ptr<ui::Image> picture = image()) {
        const ui::Size size = picture->size();
        picture->drawInRect({xOffset_, (b.height() - size.height) / 2, size.width, size.height}, {},
                            ui::CompositingOperation::SourceOver, 1.0, true);
        // With the default offsets a picture 20 wide puts the title at 20 + 5 + 16 = 41, leaving
        // it 119 of a 160 wide button.
        x = size.width + xOffset_ + offset_;
    }
    // A title 16 high in a button 30 high starts at (30 - 16) / 2 - 2 = 5.
    title.drawInRect({x, b.minY() + (b.height() - titleHeight) / 2 - 2, b.width() - x, titleHeight});
    ui::GraphicsContext::restoreGraphicsState();
}

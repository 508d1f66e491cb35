/*
 * Runs the base image drawing, covers it with a rounded plate and paints the picture centred on
 * top, keeping the clip inside a saved graphics state.
 */
#include "app/controls/OVCustomImageView.h"

#include "app/controls/OVColorPalette.h"

#include "platform/ui/BezierPath.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"

OVCustomImageView::OVCustomImageView(ui::Rect frame) : ui::ImageView(frame), backgroundColor_(color373F4B()) {}

void OVCustomImageView::drawRect(const ui::Rect& dirtyRect) {
    ui::ImageView::drawRect(dirtyRect);
    ui::GraphicsContext::saveGraphicsState();
    ui::BezierPath::roundedRect(bounds(), cornerRadius_, cornerRadius_).addClip();
    backgroundColor_.setFill();
    ui::GraphicsContext::rectFillUsingOperation(bounds(), ui::GraphicsContext::currentCompositingOperation());
    if (auto picture = image()) {
        ui::Size size = picture->size();
        // In a width of 100, an image 20 wide starts at 40; one 120 wide starts at -10 and loses
        // 10 on each side.
        ui::Rect at((bounds().width() - size.width) * 0.5, (bounds().height() - size.height) * 0.5, size.width,
                    size.height);
        picture->drawInRect(at);
    }
    ui::GraphicsContext::restoreGraphicsState();
}

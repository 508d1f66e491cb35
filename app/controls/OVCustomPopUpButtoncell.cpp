/*
 * Paints the title area in order: rounded clip, optional background behind the arrow, arrow
 * picture, title. Picture and title are measured back from the right edge, and a missing picture
 * counts as zero wide.
 */
#include "app/controls/OVCustomPopUpButtoncell.h"

#include "platform/ui/BezierPath.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"

#include <cmath>

void OVCustomPopUpButtoncell::drawTitleWithFrame(const ui::Rect& frame, ui::View*) {
    const double w = frame.size.width, h = frame.size.height;
    ui::BezierPath::roundedRect(frame, cornerRadius_, cornerRadius_).addClip();
    auto image = ui::Image::named(displayedImageName());
    ui::Size imageSize = image ? image->size() : ui::Size{};
    if (backgroundColor_) {
        backgroundColor_->setFill();
        // The rectangle is as wide as the whole frame and runs past its right edge, where the clip
        // ends it.
        ui::GraphicsContext::rectFillUsingOperation({w - imageSize.width - 4, frame.origin.y, w, h},
                                                    ui::GraphicsContext::currentCompositingOperation());
    }
    if (image) {
        // Rounded to whole points: in a 120 by 24 frame, a 9 by 5 picture goes to (107, 10), from
        // y = 9.5.
        image->drawInRect({std::round(w - imageSize.width - 4), std::round((h - imageSize.height) / 2), imageSize.width,
                           imageSize.height});
    }
    // Only the width and height place image and title; a title too wide starts left of the frame and is clipped.
    ui::AttributedString title = attributedTitle();
    ui::Size titleSize = title.size();
    title.drawInRect({w - imageSize.width - 12 - titleSize.width, (h - titleSize.height) / 2, w, h});
}

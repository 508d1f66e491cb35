/*
 * Clips to a rounded path and stretches the image over the bounds, aspect ratio ignored. The saved
 * state is restored so the clip ends with this call.
 */
#include "app/controls/OVRoundedImageView.h"

#include "platform/ui/BezierPath.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"

OVRoundedImageView::OVRoundedImageView(ui::Rect frame) : ui::ImageView(frame) {}

void OVRoundedImageView::drawRect(const ui::Rect&) {
    ui::GraphicsContext::saveGraphicsState();
    ui::BezierPath::roundedRect(bounds(), cornerRadius_, cornerRadius_).addClip();
    if (auto picture = image()) {
        picture->drawInRect(bounds());
    }
    ui::GraphicsContext::restoreGraphicsState();
}

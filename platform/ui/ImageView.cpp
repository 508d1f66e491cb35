/*
 * Places an image within the view's bounds and draws it there, turned, tinted or faded as the
 * view's state asks. The image itself lives in the cell, while alignment, scaling, rotation and
 * tint are held here, and changing one of them asks for a redraw. Drawing takes its rectangle from
 * the same calculation callers can query, and applies rotation only to the context, so that
 * rectangle never reflects the turn.
 */
#include "platform/ui/ImageView.h"

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"

namespace ui {

ImageView::ImageView(Rect frame) : Control(frame) {}

std::shared_ptr<ImageView> ImageView::imageViewWithImage(std::shared_ptr<Image> image) {
    auto view = std::make_shared<ImageView>();
    view->setImage(std::move(image));
    // The image has to be set first, since the intrinsic size comes from it.
    view->sizeToFit();
    return view;
}

void ImageView::setImage(std::shared_ptr<Image> image) {
    cell()->setImage(std::move(image));
}

void ImageView::setImageAlignment(ImageAlignment alignment) {
    alignment_ = alignment;
    setNeedsDisplay(true);
}

void ImageView::setImageScaling(ImageScaling scaling) {
    scaling_ = scaling;
    setNeedsDisplay(true);
}

void ImageView::setRotation(double degrees) {
    rotation_ = degrees;
    setNeedsDisplay(true);
}

void ImageView::setContentTintColor(std::optional<Color> color) {
    tint_ = color;
    setNeedsDisplay(true);
}

Size ImageView::intrinsicContentSize() const {
    return image() ? image()->size() : Size(kNoIntrinsicMetric, kNoIntrinsicMetric);
}

// Starts from the centred position and moves only the axis the alignment names. A 40 by 20 image
// in a 100 by 50 view starts at (30, 15); Right changes x to 60 and leaves y alone. Without an
// image the rectangle is empty.
Rect ImageView::imageRect() const {
    const auto& picture = image();
    if (!picture) {
        return {};
    }
    Rect b = bounds();
    Size size = Cell::scaledImageSize(picture->size(), b.size, scaling_);
    double x = b.midX() - size.width / 2;
    double top = b.midY() - size.height / 2;
    switch (alignment_) {
    case ImageAlignment::Left:
    case ImageAlignment::TopLeft:
    case ImageAlignment::BottomLeft:
        x = b.minX();
        break;
    case ImageAlignment::Right:
    case ImageAlignment::TopRight:
    case ImageAlignment::BottomRight:
        x = b.maxX() - size.width;
        break;
    // Center, Top and Bottom keep the centred x.
    default:
        break;
    }
    bool atTop = alignment_ == ImageAlignment::Top || alignment_ == ImageAlignment::TopLeft ||
                 alignment_ == ImageAlignment::TopRight;
    bool atBottom = alignment_ == ImageAlignment::Bottom || alignment_ == ImageAlignment::BottomLeft ||
                    alignment_ == ImageAlignment::BottomRight;
    // The view is flipped: the top is the small y.
    if (atTop) {
        top = b.minY();
    } else if (atBottom) {
        top = b.maxY() - size.height;
    }
    return {x, top, size.width, size.height};
}

void ImageView::drawRect(const Rect&) {
    const auto& picture = image();
    auto* context = GraphicsContext::current();
    if (!picture || !context) {
        return;
    }
    Rect r = imageRect();
    context->save();
    if (rotation_ != 0.0) {
        // Moving the origin to the image's centre and back makes the rotation turn about that
        // centre instead of the view's corner.
        context->translate(r.midX(), r.midY());
        // Counter-clockwise on screen; the flipped axis turns the other way.
        context->rotate(isFlipped() ? -rotation_ : rotation_);
        context->translate(-r.midX(), -r.midY());
    }
    // A disabled view draws its image at half strength.
    double fraction = isEnabled() ? 1.0 : 0.5;
    if (picture->isTemplate()) {
        picture->tintedWithColor(tint_.value_or(Color::labelColor()))
            ->drawInRect(r, {}, CompositingOperation::SourceOver, fraction, true);
    } else {
        picture->drawInRect(r, {}, CompositingOperation::SourceOver, fraction, true);
    }
    context->restore();
}

} // namespace ui

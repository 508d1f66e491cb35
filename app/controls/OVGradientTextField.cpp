/*
 * Draws text filled with a three-colour gradient. The text is first rendered alone into an
 * off-screen canvas, the image of that canvas becomes a clip mask, and the gradient is painted
 * through it. The setters only store values and ask for a redraw.
 */
#include "app/controls/OVGradientTextField.h"

#include "platform/ui/CairoCanvas.h"
#include "platform/ui/Gradient.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"

#include <limits>

OVGradientTextField::OVGradientTextField(ui::Rect frame) : ui::View(frame) {}

void OVGradientTextField::setAttributedStringValue(ui::AttributedString value) {
    attributedStringValue_ = std::move(value);
    setNeedsDisplay(true);
}

void OVGradientTextField::setGradientColors(ui::Color first, ui::Color second, ui::Color third) {
    gradientColor1_ = first;
    gradientColor2_ = second;
    gradientColor3_ = third;
    setNeedsDisplay(true);
}

ui::Rect OVGradientTextField::textRect() const {
    constexpr double unlimited = std::numeric_limits<double>::max();
    const ui::Size text = attributedStringValue_
                              .boundingRect({unlimited, unlimited}, ui::AttributedString::kUsesLineFragmentOrigin |
                                                                        ui::AttributedString::kUsesFontLeading)
                              .size;
    const ui::Rect b = bounds();
    // Text larger than the view overhangs equally on both sides: 140 wide in a view of 100 starts
    // at -20.
    return {(b.width() - text.width) * 0.5, (b.height() - text.height) * 0.5, text.width, text.height};
}

void OVGradientTextField::drawRect(const ui::Rect& dirtyRect) {
    ui::View::drawRect(dirtyRect);
    ui::GraphicsContext* context = ui::GraphicsContext::current();
    if (!context || attributedStringValue_.string().empty()) {
        return; // an empty mask shows nothing of the gradient
    }
    const ui::Rect b = bounds();
    const ui::Rect text = textRect();

    // The mask is drawn the way a snapshot of this view is, so it lands upright in the view's own space.
    ui::CairoCanvas maskCanvas(b.size, context->canvas().scaleFactor());
    {
        ui::GraphicsContext maskContext(maskCanvas, isFlipped());
        // The mask's context is current only within this block, so the drawing after it goes to
        // the view's own context again.
        ui::GraphicsContext::Scope scope(maskContext);
        if (isFlipped()) {
            maskCanvas.setTransform(ui::AffineTransform::translation(-b.minX(), -b.minY()));
        } else {
            // Turns y upside down for a view that counts upwards: in a view 30 high with its
            // origin at 0, y = 30 lands on row 0.
            maskCanvas.setTransform({1, 0, 0, -1, -b.minX(), b.maxY()});
        }
        attributedStringValue_.drawInRect(text);
    }
    const std::shared_ptr<ui::Image> mask = maskCanvas.makeImage();

    // Saved so that the mask clip ends with this drawing.
    ui::GraphicsContext::saveGraphicsState();
    context->clipToMask(b, *mask);
    // The gradient spans the text's rectangle, not the whole view, so short text still shows the
    // full range of colours.
    ui::Gradient::withColorsAndLocations(
        {{gradientColor1_, kLocation1}, {gradientColor2_, kLocation2}, {gradientColor3_, kLocation3}})
        ->drawInRect(text, 0);
    ui::GraphicsContext::restoreGraphicsState();
}

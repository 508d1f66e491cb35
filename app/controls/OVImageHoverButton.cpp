#include "app/controls/OVImageHoverButton.h"

#include "platform/ui/GraphicsContext.h"

double OVImageHoverButton::drawingAlpha() const {
    if (!mouseHover()) {
        return 1.0;
    }
    return isHighlighted() ? 0.75 : 0.9;
}

void OVImageHoverButton::drawRect(const ui::Rect& dirtyRect) {
    // Drawn in a group at the opacity rather than by setting the view's alpha, which would only show a frame late.
    auto* context = ui::GraphicsContext::current();
    if (context) {
        context->beginTransparencyLayer(drawingAlpha());
    }
    OVAbstractHoverButton::drawRect(dirtyRect);
    if (context) {
        context->endTransparencyLayer();
    }
}

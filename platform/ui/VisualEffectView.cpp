/*
 * Paints a translucent material by filling the view's bounds with a tint chosen from the material.
 * The setters store their value and request a redraw; drawRect then combines the material, state,
 * blending mode and the accessibility setting into either an opaque fill, a blur followed by a
 * tint, or a denser tint alone.
 */
#include "platform/ui/VisualEffectView.h"

#include "platform/ui/Application.h"
#include "platform/ui/BezierPath.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Window.h"

#include <algorithm>

namespace ui {

Color VisualEffectView::tintForMaterial(Material material) {
    switch (material) {
    case Material::Light:
    case Material::MediumLight:
    case Material::Selection:
        return Color::white(0.92, 0.7);
    case Material::UltraDark:
    case Material::HUDWindow:
    case Material::FullScreenUI:
        return Color::white(0.08, 0.8);
    case Material::Menu:
    case Material::Popover:
    case Material::ToolTip:
        return Color::white(0.16, 0.75);
    case Material::Titlebar:
    case Material::HeaderView:
    case Material::Sidebar:
        return Color::white(0.2, 0.7);
    // Materials with no case above share this tint, among them Dark and the initial
    // AppearanceBased.
    default:
        return Color::white(0.12, 0.72);
    }
}

void VisualEffectView::setMaterial(Material material) {
    material_ = material;
    setNeedsDisplay(true);
}

void VisualEffectView::setBlendingMode(BlendingMode mode) {
    blending_ = mode;
    setNeedsDisplay(true);
}

void VisualEffectView::setState(State state) {
    state_ = state;
    setNeedsDisplay(true);
}

void VisualEffectView::drawRect(const Rect&) {
    GraphicsContext* context = GraphicsContext::current();
    if (!context) {
        return;
    }
    Color tint = tintForMaterial(material_);
    auto application = Application::sharedPointer();
    // Without an application object the setting counts as off, so the view can also be drawn
    // standalone.
    bool reduced = application && application->accessibilityDisplayShouldReduceTransparency();
    bool inactive = state_ == State::Inactive;
    BezierPath area = BezierPath::rect(bounds());
    // Tested before the blending mode, so an opaque result overrides either mode and skips the
    // blur.
    if (reduced || inactive) {
        context->setFillColor(tint.withAlphaComponent(1.0));
    } else if (blending_ == BlendingMode::WithinWindow) {
        // The filter must run before the fill; afterwards it would blur the tint as well.
        context->filterBackdrop(area, kSaturation, kBlurRadius);
        context->setFillColor(tint);
    } else {
        // Adds 0.2 to the alpha, capped at 1: 0.72 becomes 0.92, while 0.8 reaches full opacity.
        context->setFillColor(tint.withAlphaComponent(std::min(1.0, tint.alphaComponent() + 0.2)));
    }
    context->fillPath(area);
}

} // namespace ui

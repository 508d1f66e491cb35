/*
 * Adds a live blur to the custom background by way of the layer's background filters. The setters
 * only store a value and ask for a redraw; drawRect then brings the layer into line with the
 * settings, so the filters change at the next drawing pass and not at the call.
 */
#include "app/controls/OVBlurredBackgroundView.h"

#include "platform/ui/Layer.h"

#include <vector>

OVBlurredBackgroundView::OVBlurredBackgroundView(ui::Rect frame) : OVCustomBackgroundView(frame) {}

void OVBlurredBackgroundView::setUseBlurredBackground(bool blurs) {
    useBlurredBackground_ = blurs;
    setNeedsDisplay(true);
}

void OVBlurredBackgroundView::setSaturationFactor(double factor) {
    saturationFactor_ = factor;
    setNeedsDisplay(true);
}

void OVBlurredBackgroundView::setBlurRadius(double radius) {
    blurRadius_ = radius;
    setNeedsDisplay(true);
}

void OVBlurredBackgroundView::drawRect(const ui::Rect& dirtyRect) {
    OVCustomBackgroundView::drawRect(dirtyRect);
    if (useBlurredBackground_) {
        // The layer is used below without a null check, so it has to be requested first.
        setWantsLayer(true);
        ui::Layer* backing = layer();
        // Masking with the same corner radius as the background keeps the blur inside the rounded
        // shape.
        backing->setMasksToBounds(true);
        backing->setCornerRadius(cornerRadius());
        applyBackgroundFilters();
    } else if (ui::Layer* backing = layer(); backing && !backing->backgroundFilters().empty()) {
        backing->setBackgroundFilters({});
    }
}

void OVBlurredBackgroundView::applyBackgroundFilters() {
    // The order counts: the comparison below covers the whole list, and saturation is applied
    // before the blur.
    std::vector<ui::LayerFilter> filters{ui::LayerFilter::colorControls(saturationFactor_),
                                         ui::LayerFilter::gaussianBlur(blurRadius_)};
    ui::Layer* backing = layer();
    if (backing->backgroundFilters() != filters) {
        backing->setBackgroundFilters(std::move(filters));
    }
}

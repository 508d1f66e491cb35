#pragma once

#include "platform/ui/Appearance.h"
#include "platform/ui/VisualEffectView.h"

// A glass plate that renders itself and everything in it in the dark appearance, whatever its window's.
class OVCustomLiquidGlassView : public ui::VisualEffectView {
public:
    using ui::VisualEffectView::VisualEffectView;

    std::string effectiveAppearance() const override { return ui::Appearance::kDarkAqua; }
};

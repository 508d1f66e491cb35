#pragma once

#include "app/controls/OVCustomBackgroundView.h"

// The background under the player while the music library is open: it also desaturates and blurs what lies behind
// it, through its layer's background filters (colour controls first, then the blur).
class OVBlurredBackgroundView : public OVCustomBackgroundView {
public:
    explicit OVBlurredBackgroundView(ui::Rect frame = {});

    bool useBlurredBackground() const { return useBlurredBackground_; }
    void setUseBlurredBackground(bool blurs);
    double saturationFactor() const { return saturationFactor_; }
    void setSaturationFactor(double factor);
    double blurRadius() const { return blurRadius_; }
    void setBlurRadius(double radius);

    void drawRect(const ui::Rect& dirtyRect) override;

private:
    // The layer's filters are replaced only when they differ from the settings, so a drawing pass does not mark the
    // layer dirty again and again.
    void applyBackgroundFilters();

    bool useBlurredBackground_ = false;
    double saturationFactor_ = 0.5;
    double blurRadius_ = 8.0;
};

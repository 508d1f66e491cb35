#pragma once

// What a tile reports to the panel that shows it. Every report carries the tile's index in the panel (its
// controls' tag). Main thread only.
class OVEffectsButtonActionDelegate {
public:
    virtual ~OVEffectsButtonActionDelegate() = default;
    virtual void effectButtonClicked(int index) = 0;
    virtual void effectSliderChanged(int index, float value) = 0;
    // A mainly vertical scroll over the tile; the panel turns it into a knob step.
    virtual void effectSliderScrolled(int index, double verticalDelta) = 0;
    // The pitch tile's precision slider moved, to this fraction in hundredths.
    virtual void pitchPrecisionChanged(float value) = 0;
};

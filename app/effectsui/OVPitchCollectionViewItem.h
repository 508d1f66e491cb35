#pragma once

#include "app/effectsui/OVEffectsCollectionViewItem.h"

#include <memory>
#include <string>

namespace ui {
class LayoutConstraint;
class TextField;
} // namespace ui

class OVVerticalSlider;

// The pitch tile: the inherited knob, a tick knob from -12 to 12, sets whole semitones; an upright precision slider
// from 0 to 0.99 sets the fraction added to them, in hundredths; a text shows the pitch with two decimals. A
// negative pitch splits as the pitch setters combine it: the whole part truncated toward zero and the fraction of
// its magnitude (-2.25 is -2 and 0.25). Main thread only.
class OVPitchCollectionViewItem : public OVEffectsCollectionViewItem {
public:
    static constexpr const char* kNibName = "OVPitchCollectionViewItem";
    static constexpr double kNibSliderLeading = 8;
    static constexpr double kNewerSliderLeading = 12;
    static constexpr float kPrecisionMaximum = 0.99f;
    static constexpr double kKnobWidth = 72;

    OVPitchCollectionViewItem();
    ~OVPitchCollectionViewItem() override;

    static void registerNib();

    // Outlets, set by the nib.
    std::shared_ptr<OVVerticalSlider> verticalSlider;
    std::shared_ptr<ui::TextField> pitchText;
    std::shared_ptr<ui::LayoutConstraint> verticalSliderLeadingConstraint;

    // Keeps the precision slider hidden while set: the pitch is at an end of its range.
    bool hidePrecisionSlider = false;

    // "%.2f" of the pitch.
    static std::string pitchTextForValue(float pitch);
    // A precision slider position in hundredths, halves away from zero (0.456 gives 0.46).
    static float roundedPrecision(float value);

    // The value text and the precision slider's visibility for a pitch; at or past an end of the range the slider
    // hides.
    void showPitchText(float pitch, float minimum, float maximum);
    // The precision slider's position for a pitch: the fraction of its magnitude, or its own minimum at an end.
    void showPitchPrecision(float pitch, float minimum, float maximum);

    void viewDidLoad() override;
    void updateEffectState(bool isSelected, const std::string& imageName) override;
    void pitchSliderAction(OVVerticalSlider* sender);
};

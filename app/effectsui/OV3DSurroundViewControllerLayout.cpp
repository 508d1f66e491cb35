// The speaker groups' style and their layout for the surround mode and the centre support.

#include "app/effectsui/OV3DSurroundViewController.h"

#include "app/controls/OVAdaptiveSlider.h"
#include "app/controls/OVCustomBackgroundView.h"

#include "platform/ui/Action.h"
#include "platform/ui/Layer.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/TextField.h"

#include <utility>

namespace {

using Group = OV3DSurroundViewController::Group;

// One row of the setup table in configureSpeakerGroups. The name is passed to localized(), so this
// English text is also what the translation is looked up by.
struct GroupStyle {
    Group group;
    const char* name;
    ui::Action action;
};

// Swaps a group between its two forms: slider, name and framed read-out, or the second name label
// alone. Groups without that label simply lose their name when levels are hidden.
void setHidden(const OV3DSurroundViewController::SpeakerGroup& g, bool levelsShown) {
    g.volumeSlider->setHidden(!levelsShown);
    g.volumeControlLabel->setHidden(!levelsShown);
    g.volumeLabelView->setHidden(!levelsShown);
    if (g.hiddenLabel) {
        g.hiddenLabel->setHidden(levelsShown);
    }
}

} // namespace

// Works from its arguments alone. The mode changes just the first number, and centre support
// changes all three: a supported centre gives 100, 56, 258 in spatial surround and 124, 56, 258
// otherwise; without a centre it is 107 or 115, then 39, 221.
OV3DSurroundViewController::CenterLayout OV3DSurroundViewController::centerLayoutFor(bool centerSupported,
                                                                                     int64_t surroundMode) {
    const bool spatial = surroundMode == 1;
    if (centerSupported) {
        return {spatial ? 100.0 : 124.0, 56, 258};
    }
    return {spatial ? 107.0 : 115.0, 39, 221};
}

void OV3DSurroundViewController::configureSpeakerGroups() {
    using C = OV3DSurroundViewController;
    // A group gets its title and its slider's action from its row here. The tweeters share one
    // handler, which tells them apart by the sender.
    const GroupStyle styles[] = {
        {Group::FL, "LEFT FRONT", ui::Action("flSpeakerSliderAction:", &C::flSpeakerSliderAction)},
        {Group::FLSS, "LEFT SIDE SURROUND", ui::Action("flssSpeakerSliderAction:", &C::flssSpeakerSliderAction)},
        {Group::Center, "FRONT CENTER", ui::Action("centerSpeakerSliderAction:", &C::centerSpeakerSliderAction)},
        {Group::FR, "RIGHT FRONT", ui::Action("frSpeakerSliderAction:", &C::frSpeakerSliderAction)},
        {Group::FRSS, "RIGHT SIDE SURROUND", ui::Action("frssSpeakerSliderAction:", &C::frssSpeakerSliderAction)},
        {Group::Tweeter, "TWEETER", ui::Action("tweeterSliderAction:", &C::tweeterSliderAction)},
        {Group::Tweeter2, "TWEETER", ui::Action("tweeterSliderAction:", &C::tweeterSliderAction)},
        {Group::RL, "LEFT SURROUND", ui::Action("rlSpeakerSliderAction:", &C::rlSpeakerSliderAction)},
        {Group::Woofer, "SUBWOOFER", ui::Action("wooferSliderAction:", &C::wooferSliderAction)},
        {Group::RR, "RIGHT SURROUND", ui::Action("rrSpeakerSliderAction:", &C::rrSpeakerSliderAction)},
    };
    for (const GroupStyle& style : styles) {
        // Sets what does not depend on the mode; heights, positions and visibility are left to
        // updateSpeakerLayout.
        SpeakerGroup& g = group(style.group);
        g.volumeControlView->setBackgroundColor(ui::Color::rgb(0.13671875, 0.1328125, 0.1328125));
        g.volumeControlView->setNeedsDisplay(true);
        g.volumeControlView->setWantsLayer(true);
        if (ui::Layer* layer = g.volumeControlView->layer()) {
            layer->setCornerRadius(6);
        }
        const std::string name = localized(style.name);
        g.volumeControlLabel->setStringValue(name);
        // Both labels get the same text, since the layout shows one in place of the other.
        if (g.hiddenLabel) {
            g.hiddenLabel->setStringValue(name);
        }
        g.volumeLabelView->setWantsLayer(true);
        if (ui::Layer* layer = g.volumeLabelView->layer()) {
            layer->setBorderWidth(1);
            layer->setCornerRadius(2);
        }
        g.volumeSlider->setTarget(this);
        g.volumeSlider->setAction(style.action);
    }
}

// Sets every constant and hidden flag outright instead of adjusting the old ones, so it can be run
// again after any mode change and gives the same result.
void OV3DSurroundViewController::updateSpeakerLayout() {
    const int64_t mode = spatialSurroundMode();
    const bool spatial = mode == 1;
    for (Group which : {Group::FL, Group::RL, Group::FR, Group::RR, Group::Tweeter, Group::Tweeter2}) {
        const SpeakerGroup& g = group(which);
        setHidden(g, spatial);
        g.heightConstraint->setConstant(spatial ? kLevelsHeight : kNameOnlyHeight);
    }
    RLBottomConstraint->setConstant(spatial ? 76 : 84);
    TweeterBottomConstraint->setConstant(spatial ? 27 : 43);
    // Spatial surround has no tweeters; the picture hides their buttons by the same rule.
    for (Group which : {Group::Tweeter, Group::Tweeter2}) {
        // Tests for mode 0, not for spatial surround: any other mode hides the tweeters, whatever
        // form the loop above gave them.
        group(which).volumeControlView->setHidden(mode != 0);
    }
    // The woofer's slider is the full-bass control in every mode: its group keeps its size and stays shown.
    WooferBottomConstraint->setConstant(36);
    // Also places the front left group, whose position depends on whether there is a centre.
    updateCenterLayout(centerSpeakerSupported());
    for (Group which : {Group::FLSS, Group::FRSS}) {
        const SpeakerGroup& g = group(which);
        setHidden(g, false);
        // setHidden with false has just revealed the second name label, so it is hidden again
        // here. Unlike the shared helper, this line needs both side groups to have that label.
        g.hiddenLabel->setHidden(true);
        g.volumeControlView->setHidden(true);
        g.heightConstraint->setConstant(kNameOnlyHeight);
    }
    FLSSTopConstraint->setConstant(165);
}

// loadSpeakerValues calls this directly as well, so it reads the mode itself and does not rely on
// updateSpeakerLayout having run.
void OV3DSurroundViewController::updateCenterLayout(bool centerSupported) {
    const int64_t mode = spatialSurroundMode();
    const SpeakerGroup& center = group(Group::Center);
    // Levels need both a supported centre and spatial surround. A supported centre in mode 0 shows
    // its name alone at kNameOnlyHeight, with FLTopConstraint at 124; in mode 1 it gets
    // kLevelsHeight and 100.
    const bool levels = centerSupported && mode == 1;
    center.volumeControlView->setHidden(!centerSupported);
    setHidden(center, levels);
    center.heightConstraint->setConstant(levels ? kLevelsHeight : kNameOnlyHeight);
    const CenterLayout layout = centerLayoutFor(centerSupported, mode);
    // These move the front left group and are set even when the centre is hidden, so that the
    // group takes the place meant for a layout without it.
    FLTopConstraint->setConstant(layout.flTop);
    FLTrailingConstraintToCenter->setConstant(layout.flTrailingToCenter);
    FLTrailingConstraint->setConstant(layout.flTrailing);
}

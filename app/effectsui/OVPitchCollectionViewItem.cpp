/*
 * Builds the pitch tile's extra controls and keeps them in step with the pitch and the selection.
 * The nib builder adds a precision slider and a value text to the shared tile views and stores
 * them as outlets. Showing a pitch sets the text and the slider, and moving the slider reports a
 * rounded fraction to the delegate. Whether the slider is visible depends on two things, selection
 * and pitch, and hidePrecisionSlider carries the second one over to updateEffectState.
 */
#include "app/effectsui/OVPitchCollectionViewItem.h"

#include "app/controls/OVFont.h"
#include "app/controls/OVGenericCircularSlider.h"
#include "app/controls/OVLayerButton.h"
#include "app/controls/OVVerticalSlider.h"
#include "app/effectsui/OVEffectsButtonActionDelegate.h"

#include "platform/system/PlatformVersion.h"
#include "platform/ui/Image.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Nib.h"
#include "platform/ui/TextField.h"

#include <cmath>
#include <cstdio>

namespace {

constexpr ui::Color kPitchTextColor = ui::Color::white(0.99609375);
constexpr int64_t kNewerLayoutMajorVersion = 26;

} // namespace

OVPitchCollectionViewItem::OVPitchCollectionViewItem() : OVEffectsCollectionViewItem(kNibName) {}

OVPitchCollectionViewItem::~OVPitchCollectionViewItem() {
    // As the base's controls: the slider may outlive the tile in a view someone else still holds.
    if (verticalSlider && verticalSlider->target() == this) {
        verticalSlider->setTarget(nullptr);
    }
}

void OVPitchCollectionViewItem::registerNib() {
    ui::Nib::registerNib(kNibName, [](ui::ActionTarget& owner) {
        auto* tile = dynamic_cast<OVPitchCollectionViewItem*>(&owner);
        // An owner of another type is refused before any view is built.
        if (!tile) {
            return false;
        }
        // Has to come first: the lines below dereference mainView and effectsButton.
        buildTileViews(*tile, kKnobWidth);
        auto& view = *tile->mainView;

        auto precision = std::make_shared<OVVerticalSlider>(ui::Rect{kNibSliderLeading, 40, 12, 60});
        precision->setMinValue(0);
        precision->setMaxValue(kPrecisionMaximum);
        precision->setTarget(tile);
        precision->setAction(ui::Action("pitchSliderAction:", &OVPitchCollectionViewItem::pitchSliderAction));
        // The constraints below place the slider, so its frame must not be turned into constraints
        // that compete with them.
        precision->setTranslatesAutoresizingMaskIntoConstraints(false);
        view.addSubview(precision);
        auto leading = precision->leadingAnchor().constraintEqualToAnchor(view.leadingAnchor(), kNibSliderLeading);
        ui::LayoutConstraint::activateConstraints({
            leading,
            precision->centerYAnchor().constraintEqualToAnchor(tile->effectsButton->centerYAnchor()),
            precision->widthAnchor().constraintEqualToConstant(12),
            precision->heightAnchor().constraintEqualToConstant(60),
        });

        auto text = ui::TextField::labelWithString("");
        // Sits flush with the right edge: a view 100 wide puts the text at x 64.
        text->setFrame({view.frame().size.width - 36, 62, 36, 16});
        text->setAlignment(ui::TextAlignment::Center);
        text->setFont(OVFont::pitchTextFont());
        text->setTextColor(kPitchTextColor);
        // Stays hidden until updateEffectState runs for a selected tile.
        text->setHidden(true);
        view.addSubview(text);

        tile->verticalSlider = precision;
        tile->pitchText = text;
        // Kept as an outlet because viewDidLoad may change its constant.
        tile->verticalSliderLeadingConstraint = leading;
        return true;
    });
}

std::string OVPitchCollectionViewItem::pitchTextForValue(float pitch) {
    char text[32];
    // snprintf never writes past the buffer; a pitch from -12 to 12 needs at most six characters,
    // as in "-12.00".
    std::snprintf(text, sizeof text, "%.2f", static_cast<double>(pitch));
    return text;
}

float OVPitchCollectionViewItem::roundedPrecision(float value) {
    return std::round(value * 100.0f) / 100.0f;
}

void OVPitchCollectionViewItem::showPitchText(float pitch, float minimum, float maximum) {
    const bool atAnEnd = pitch >= maximum || pitch <= minimum;
    // Remembered so that a later updateEffectState does not bring the slider back while the pitch
    // is at an end. With a range of -12 to 12, a pitch of 12 hides it and 11.5 shows it.
    hidePrecisionSlider = atAnEnd;
    if (verticalSlider) {
        verticalSlider->setHidden(atAnEnd);
    }
    if (pitchText) {
        pitchText->setStringValue(pitchTextForValue(pitch));
    }
}

void OVPitchCollectionViewItem::showPitchPrecision(float pitch, float minimum, float maximum) {
    if (!verticalSlider) {
        return;
    }
    if (pitch <= minimum || pitch >= maximum) {
        // The slider pins the range's minimum to its own.
        verticalSlider->setFloatValue(minimum);
        return;
    }
    // Truncating rather than flooring keeps the fraction that of the magnitude: -3.4 gives -3.4 +
    // 3 = -0.4 and so 0.4, where floor would lead to 0.6.
    verticalSlider->setFloatValue(std::fabs(pitch - std::trunc(pitch)));
}

void OVPitchCollectionViewItem::viewDidLoad() {
    OVEffectsCollectionViewItem::viewDidLoad();
    // The inset grows from 8 to 12 points on the newer major versions; older ones keep the nib's
    // value.
    if (verticalSliderLeadingConstraint && sys::PlatformVersion::current().major >= kNewerLayoutMajorVersion) {
        verticalSliderLeadingConstraint->setConstant(kNewerSliderLeading);
    }
}

void OVPitchCollectionViewItem::updateEffectState(bool isSelected, const std::string& imageName) {
    updateTitle(isSelected);
    if (circularSlider) {
        circularSlider->setHidden(!isSelected);
    }
    if (verticalSlider) {
        // Selecting the tile is not enough: the slider also stays hidden while the pitch is at an
        // end of its range.
        verticalSlider->setHidden(!isSelected || hidePrecisionSlider);
    }
    if (pitchText) {
        pitchText->setHidden(!isSelected);
    }
    if (effectsButton) {
        effectsButton->setIsSelected(isSelected);
        effectsButton->setNeedsDisplay(true);
        effectsButton->setState(isSelected ? ui::kControlStateValueOn : ui::kControlStateValueOff);
        effectsButton->setImage(ui::Image::named(imageName));
    }
    if (textToIconVerticalSpace) {
        textToIconVerticalSpace->setConstant(isSelected ? kSelectedTitleSpace : kNormalTitleSpace);
    }
}

void OVPitchCollectionViewItem::pitchSliderAction(OVVerticalSlider* sender) {
    // The lock keeps the delegate alive for the length of the call; if it is already gone, the
    // move is dropped.
    auto panel = delegate.lock();
    if (!panel || !sender) {
        return;
    }
    // Only hundredths are passed on: a position of 0.333 is reported as 0.33.
    panel->pitchPrecisionChanged(roundedPrecision(sender->floatValue()));
}

// The panel as the speaker picture's data source and delegate: where each button sits, its pictures and state, and
// what a click on it switches.

#include "app/effectsui/OV3DSurroundViewController.h"

#include "app/effects/OVAction.h"
#include "app/effects/OVSurroundEffect.h"
#include "app/effectspanels/OV3DModel.h"
#include "app/effectspanels/OVEffectsVM.h"
#include "app/effectsui/OV3DView.h"

#include "platform/ui/Image.h"

#include <cmath>

namespace {

// Radians as single precision, so the picture and the tables agree to the last bit.
constexpr float radians(double degrees) {
    return static_cast<float>(degrees * M_PI / 180.0);
}

} // namespace

// ---- What the panel reads.

OVSurroundEffect* OV3DSurroundViewController::surroundEffect() const {
    // The model is tested before its identifier is read. The result is null without a model,
    // without an identifier, or when the active effect is of another type, so callers must check
    // it.
    if (!threeDModel_ || !threeDModel_->effectIdentifier()) {
        return nullptr;
    }
    return dynamic_cast<OVSurroundEffect*>(OVAction::activeEffect(*threeDModel_->effectIdentifier()));
}

bool OV3DSurroundViewController::threeDOn() {
    return effectsVM_->effect3DState();
}

bool OV3DSurroundViewController::centerSpeakerSupported() {
    return effectsVM_->centerSpeakerSupportState();
}

int64_t OV3DSurroundViewController::spatialSurroundMode() {
    // A missing model and an unset mode both read as mode 0.
    return threeDModel_ ? threeDModel_->spatialSurroundMode().value_or(0) : 0;
}

bool OV3DSurroundViewController::speakerOn(int64_t channel) const {
    const OVSurroundEffect* surround = threeDModel_ ? surroundEffect() : nullptr;
    // Compares with exactly 1, so a stored 0.5 counts as off here although stateForChannel reports
    // it as on. No model or no effect also gives off.
    return surround && surround->valueForParameter(static_cast<uint32_t>(channel)) == 1.0f;
}

// ---- Geometry and pictures.

OV3DSurroundViewController::ChannelGeometry OV3DSurroundViewController::geometryForTag(int64_t tag) {
    // Tags name buttons, channels name effect parameters. Tags 4 and 5 share channel 4, so from
    // there on the channel is one less than the tag: tag 6 is channel 5. An unknown tag also gets
    // channel 0, so its channel must not be used; the radius of 0 is what tells it apart.
    switch (tag) {
    case 0:
        return {0, 140, radians(130), radians(120)};
    case 1:
        return {1, 140, radians(212), radians(212)};
    case 2:
        return {2, 140, radians(50), radians(60)};
    case 3:
        return {3, 140, radians(328), radians(328)};
    case 4:
        return {4, 120, radians(180), radians(180)};
    case 5:
        return {4, 120, 0, 0};
    case 6:
        return {5, 134, radians(270), radians(270)};
    case 7:
        return {6, 134, radians(90), radians(90)};
    case 8:
        return {7, 140, radians(155), radians(155)};
    case 9:
        return {8, 140, radians(25), radians(25)};
    default:
        return {0, 0, radians(180), radians(180)};
    }
}

float OV3DSurroundViewController::radiusForChannel(int64_t tag) {
    return geometryForTag(tag).radius;
}

float OV3DSurroundViewController::angleForChannel(int64_t tag) {
    const ChannelGeometry geometry = geometryForTag(tag);
    return centerSpeakerSupported() ? geometry.angleWithCenter : geometry.angleWithoutCenter;
}

OV3DSurroundViewController::ImageNames OV3DSurroundViewController::imageNamesForTag(int64_t tag) {
    // Without a centre speaker the front speakers' pictures point at where the centre would be.
    const std::string suffix = centerSpeakerSupported() ? "" : kNoCenterSuffix;
    // Only tags 0 and 2 take the suffix. Tags 8 and 9 reuse the pictures of 1 and 3, and an
    // unknown tag gets empty names, which imageNamed turns into no picture.
    switch (tag) {
    case 0:
        return {std::string(kSpeakerLeftNormal) + suffix, std::string(kSpeakerLeftSelected) + suffix,
                std::string(kSpeakerLeftDisabled) + suffix};
    case 1:
    case 8:
        return {kSurroundSpeakerLeftNormal, kSurroundSpeakerLeftSelected, kSurroundSpeakerLeftDisabled};
    case 2:
        return {std::string(kSpeakerRightNormal) + suffix, std::string(kSpeakerRightSelected) + suffix,
                std::string(kSpeakerRightDisabled) + suffix};
    case 3:
    case 9:
        return {kSurroundSpeakerRightNormal, kSurroundSpeakerRightSelected, kSurroundSpeakerRightDisabled};
    case 4:
        return {kTweeterLeftNormal, kTweeterLeftSelected, kTweeterLeftDisabled};
    case 5:
        return {kTweeterRightNormal, kTweeterRightSelected, kTweeterRightDisabled};
    case 6:
        return {kWooferNormal, kWooferSelected, kWooferDisabled};
    case 7:
        return {kCenterNormal, kCenterSelected, kCenterDisabled};
    default:
        return {};
    }
}

namespace {

std::shared_ptr<ui::Image> imageNamed(const std::string& name) {
    return name.empty() ? nullptr : ui::Image::named(name);
}

} // namespace

std::shared_ptr<ui::Image> OV3DSurroundViewController::normalImageForChannel(int64_t tag) {
    return imageNamed(imageNamesForTag(tag).normal);
}

std::shared_ptr<ui::Image> OV3DSurroundViewController::selectedImageForChannel(int64_t tag) {
    return imageNamed(imageNamesForTag(tag).selected);
}

std::shared_ptr<ui::Image> OV3DSurroundViewController::disabledImageForChannel(int64_t tag) {
    return imageNamed(imageNamesForTag(tag).disabled);
}

std::shared_ptr<ui::Image> OV3DSurroundViewController::hoverImageForChannel(int64_t tag) {
    return tag >= 0 && tag <= 9 ? ui::Image::named(kDefault) : nullptr;
}

// ---- States.

bool OV3DSurroundViewController::stateForChannel(int64_t tag) {
    const OVSurroundEffect* surround = threeDModel_ ? surroundEffect() : nullptr;
    // Without a model each speaker counts as on, and a click keeps it that way. With a model but
    // no surround effect the answer is off.
    if (!threeDModel_) {
        return true;
    }
    return surround && surround->valueForParameter(static_cast<uint32_t>(geometryForTag(tag).channel)) != 0.0f;
}

void OV3DSurroundViewController::applyChannelStates() {
    // Counts channels, not tags: 0 to 5 are one step per channel, with both tweeters covered by 4.
    // Channel 6, the centre, is added only when it is supported.
    for (int64_t channel = 0; channel <= 5; ++channel) {
        updateSpeakerAppearance(speakerOn(channel), channel);
    }
    if (centerSpeakerSupported()) {
        updateCenterLayout(true);
        updateSpeakerAppearance(speakerOn(6), 6);
    } else {
        updateCenterLayout(false);
    }
}

// Flips the channel behind a clicked button and then redraws from the new value. The tag has to be
// a known one, because an unknown tag would map to channel 0.
void OV3DSurroundViewController::didSelectChannel(int64_t tag) {
    const int64_t channel = geometryForTag(tag).channel;
    // Worked out before the write, from the exact comparison in speakerOn: a stored 1 becomes off
    // and any other value becomes on.
    const bool state = threeDModel_ ? !speakerOn(channel) : true;
    if (threeDModel_) {
        // Straight to the effect: a speaker switch is no action and tells no one.
        if (OVSurroundEffect* surround = surroundEffect()) {
            surround->setParameterState(state, static_cast<uint32_t>(channel));
        }
    }
    // Takes the channel, whereas refreshChannel below takes the tag. Mixing them up would go
    // unnoticed for 0 to 3 and go wrong from the second tweeter on.
    updateSpeakerAppearance(state, channel);
    // The two tweeter buttons show one channel, so a click on either must redraw both, or the
    // other would keep its old picture.
    if (tag == OV3DView::kLeftTweeterTag || tag == OV3DView::kRightTweeterTag) {
        threeDView->refreshChannel(OV3DView::kLeftTweeterTag);
        threeDView->refreshChannel(OV3DView::kRightTweeterTag);
    } else {
        threeDView->refreshChannel(tag);
    }
}

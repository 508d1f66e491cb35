#pragma once

#include <cstdint>
#include <memory>
#include <string>

class OVEffectsVM;

namespace ui {
class Image;
}

// What `OV3DView` draws, asked afresh at every build and draw: the places, pictures and states of the speaker
// buttons by tag (0 to 7 are built), and the listener figure. The view holds its data source weakly.
class OV3DViewDataSource {
public:
    virtual ~OV3DViewDataSource() = default;

    // The effects view model the three facts below come from; nullptr reads as 3D off, no centre, mode 0.
    virtual OVEffectsVM* effectsVM() = 0;
    // 3D surround is on and allowed on the output: the buttons take clicks and show their own pictures.
    virtual bool threeDOn();
    // The source playing is multichannel, so the centre speaker has a button.
    virtual bool centerSpeakerSupported();
    // The surround model's spatial-surround mode; the tweeters have no buttons while it is not 0.
    virtual int64_t spatialSurroundMode();

    // Names of the listener figure's pictures.
    virtual std::string kCenterManOffImage() = 0;
    virtual std::string kCenterManOnImage() = 0;

    // Distance in points and direction in radians (counter-clockwise from the positive x axis) of a button's centre
    // from the view's centre.
    virtual float radiusForChannel(int64_t tag) = 0;
    virtual float angleForChannel(int64_t tag) = 0;
    // The button while its speaker is off, while it is on, in both states while 3D is off, and while hovered on.
    virtual std::shared_ptr<ui::Image> normalImageForChannel(int64_t tag) = 0;
    virtual std::shared_ptr<ui::Image> selectedImageForChannel(int64_t tag) = 0;
    virtual std::shared_ptr<ui::Image> disabledImageForChannel(int64_t tag) = 0;
    virtual std::shared_ptr<ui::Image> hoverImageForChannel(int64_t tag) = 0;
    virtual bool stateForChannel(int64_t tag) = 0;
    // Called once after each build of the buttons.
    virtual void applyChannelStates() = 0;
};

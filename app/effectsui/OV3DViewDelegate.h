#pragma once

#include <cstdint>
#include <memory>

class OV3DModel;

// Hears the clicks and slider moves of `OV3DView`. The view holds its delegate weakly.
class OV3DViewDelegate {
public:
    virtual ~OV3DViewDelegate() = default;

    // A speaker button was clicked: its tag.
    virtual void didSelectChannel(int64_t tag) = 0;
    virtual void didChangeChannelSliderValue(float value) = 0;
    // The surround effect's model, which a full-bass slider of the view sets; nullptr when there is none.
    virtual std::shared_ptr<OV3DModel> threeDModel() = 0;
};

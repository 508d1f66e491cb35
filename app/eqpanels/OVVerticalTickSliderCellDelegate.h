#pragma once

// The cell asks its slider before a drag starts; false leaves the value where it is.
class OVVerticalTickSliderCellDelegate {
public:
    virtual ~OVVerticalTickSliderCellDelegate() = default;

    virtual bool shouldMoveTickSlider() = 0;
};

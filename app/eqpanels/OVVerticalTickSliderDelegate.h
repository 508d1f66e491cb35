#pragma once

// What the tick slider asks of and tells its owner: Return and Escape end or drop the owner's edit, and the owner
// may refuse a drag before it starts.
class OVVerticalTickSliderDelegate {
public:
    virtual ~OVVerticalTickSliderDelegate() = default;

    virtual void cancelEdit() = 0;
    virtual void saveEdit() = 0;
    virtual bool shouldEnableTickSlider() = 0;
    // Around a step made by assistive technology.
    virtual void verticalSlideracessibilityChangeBegan() {}
    virtual void verticalSlideracessibilityChangeEnded() {}
};

#pragma once

// Told when the explanation pop-over's action button is pressed.
class OVHelperPopOverVCDelegate {
public:
    virtual ~OVHelperPopOverVCDelegate() = default;
    virtual void popOverActionClicked() = 0;
};

#pragma once

#include "platform/ui/Button.h"

// A Touch Bar button with a bezel colour, a title and a selected flag of its own.
class OVCustomTouchBarButton : public ui::Button {
public:
    using ui::Button::Button;

    bool isButtonSelected() const { return buttonSelected_; }
    void setButtonSelected(bool selected) { buttonSelected_ = selected; }

private:
    bool buttonSelected_ = false;
};

#pragma once

#include "platform/ui/Button.h"

// A Touch Bar button that draws itself: a rounded plate in its bezel colour with the attributed title centred, or,
// for the effect buttons of the strip (`shouldCustomize`), the plate blue while selected and grey otherwise with
// the image and title side by side in the middle.
class OVCustomTouchBarButton : public ui::Button {
public:
    static constexpr double kCornerRadius = 4.0;
    // Between the image and the title of a customised button.
    static constexpr double kImageTitleGap = 8.0;
    // Titles sit this much above the plate's centre.
    static constexpr double kTitleRaise = 2.0;

    using ui::Button::Button;

    bool isButtonSelected() const { return buttonSelected_; }
    void setButtonSelected(bool selected) { buttonSelected_ = selected; }
    bool shouldCustomize() const { return shouldCustomize_; }
    void setShouldCustomize(bool customize) { shouldCustomize_ = customize; }

    void drawRect(const ui::Rect& dirtyRect) override;

private:
    bool buttonSelected_ = false;
    bool shouldCustomize_ = false;
};

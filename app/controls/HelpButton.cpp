#include "app/controls/HelpButton.h"

HelpButton::HelpButton(ui::Rect frame, std::shared_ptr<ui::Image> image, std::shared_ptr<ui::Image> alternateImage)
    : OVAbstractHoverButton(frame) {
    setImage(std::move(image));
    setAlternateImage(std::move(alternateImage));
    // The base's creation step clears the hover through this class's rule, which swaps once.
    setMouseHover(false);
}

void HelpButton::setMouseHover(bool) {
    if (!isEnabled()) {
        return;
    }
    auto shown = image();
    setImage(alternateImage());
    setAlternateImage(std::move(shown));
}

#pragma once

#include "app/controls/OVAbstractHoverButton.h"

// A help button that shows its other image under the pointer. It swaps its two images on every hover change
// rather than storing a flag, so creation (which clears the hover once) leaves the alternate image showing.
class HelpButton : public OVAbstractHoverButton {
public:
    explicit HelpButton(ui::Rect frame = {}, std::shared_ptr<ui::Image> image = nullptr,
                        std::shared_ptr<ui::Image> alternateImage = nullptr);

    void setMouseHover(bool hover) override;
};

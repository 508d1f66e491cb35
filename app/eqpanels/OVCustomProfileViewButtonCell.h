#pragma once

#include "platform/ui/ButtonCell.h"

// The cell of the profile title's buttons: the title in the system font of 14 points, light blue-grey, faded while
// the product is switched off (the button disabled).
class OVCustomProfileViewButtonCell : public ui::ButtonCell {
public:
    using ui::ButtonCell::ButtonCell;

    ui::Rect drawTitle(const ui::AttributedString& title, const ui::Rect& frame, ui::View* view) override;
};

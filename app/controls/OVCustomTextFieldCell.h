#pragma once

#include "platform/ui/TextFieldCell.h"

// A cell that darkens its frame while its field is being edited and is clear otherwise.
class OVCustomTextFieldCell : public ui::TextFieldCell {
public:
    using ui::TextFieldCell::TextFieldCell;

    void drawWithFrame(const ui::Rect& frame, ui::View* view) override;
};

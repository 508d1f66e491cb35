#pragma once

#include "platform/ui/TableCellView.h"
#include "platform/ui/TextField.h"

#include <memory>

class OVSmallStrokeButton;

// The radio tab's one row while nobody is signed in: an invitation and the "Sign Up" button.
class OVRadioLoginCell : public ui::TableCellView {
public:
    explicit OVRadioLoginCell(ui::Rect frame = {});

    // A row of the width, with its label and button, as the interface makes it.
    static std::shared_ptr<OVRadioLoginCell> makeCell(double width);

    std::shared_ptr<ui::TextField> loginDescription;
    std::shared_ptr<OVSmallStrokeButton> loginButton;

    // The outlets are connected: the label's font and colour and the button's filled look.
    void awakeFromNib();
};

#pragma once

#include "platform/ui/TextField.h"

// The dB box's field: taking the keyboard empties it (no text selected) and puts the curve in value edit mode
// (`hasEQValueEditMode` of the service locator's defaults), which stops hover tracking until the value is committed.
// Its editor draws no focus ring and no background, with a white caret at 0.8.
class OVCustomEQTextField : public ui::TextField {
public:
    explicit OVCustomEQTextField(ui::Rect frame = {});

    void selectText(ui::ActionTarget* sender) override;
    ui::TextView* currentEditor() const override;
};

#pragma once

#include "platform/ui/TextField.h"

// The rename field of an edit row: it edits in place, with no focus ring and no box, only a soft white caret.
class OVPresetEditTextField : public ui::TextField {
public:
    using ui::TextField::TextField;

    ui::TextView* currentEditor() const override;
    bool becomeFirstResponder() override;
};

#pragma once

#include "platform/ui/TextField.h"

// One segment field of a one-time-code entry; an `OVChildWindow` edits it with its own field editor.
class OVCustomTextSegment : public ui::TextField {
public:
    using ui::TextField::TextField;
};

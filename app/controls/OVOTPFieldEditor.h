#pragma once

#include "platform/ui/TextView.h"

// The field editor of a one-time-code entry's segment fields, which an `OVChildWindow` hands out.
class OVOTPFieldEditor : public ui::TextView {
public:
    using ui::TextView::TextView;
};

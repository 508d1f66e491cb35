#pragma once

#include "platform/ui/ActionTarget.h"

// An object with no state of its own that loads the interface "OVNotificationView" as its owner when made. The
// interface holds nothing, and nothing in the program makes one.
class OVNotificationHandler : public ui::ActionTarget {
public:
    static constexpr const char* kNibName = "OVNotificationView";

    OVNotificationHandler();
};

#pragma once

#include "platform/ui/KeyEventTap.h"

#include <functional>
#include <vector>

namespace fnd {
class RunLoop;
}

namespace ui {

// Where a key tap's events come from: the display (`KeyEventTapX11`) or a test (`KeyEventTapSimulated`). Every
// call arrives on the tap's own thread.
class KeyEventTapBackEnd {
public:
    // Hands an event to the tap's callback and answers its decision; a disabled tap answers Pass unasked.
    using Deliver = std::function<KeyEventTap::Answer(const KeyEventTap::TapEvent&)>;

    virtual ~KeyEventTapBackEnd() = default;
    // First of all: the loop to serve sources on, and where events go.
    virtual void attach(fnd::RunLoop& loop, Deliver deliver) = 0;
    virtual void setEnabled(bool enabled) = 0;
    virtual void setCombinations(const std::vector<KeyEventTap::Combination>& combinations) = 0;
    // Last of all, before the thread ends: everything held is let go.
    virtual void detach() = 0;
};

} // namespace ui

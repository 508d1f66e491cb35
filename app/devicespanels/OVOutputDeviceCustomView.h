#pragma once

#include "platform/ui/View.h"

// A see-through area of the output-device list: it clears its bounds in the current compositing operation, so what
// lies behind shows through.
class OVOutputDeviceCustomView : public ui::View {
public:
    using ui::View::View;

    void drawRect(const ui::Rect& dirtyRect) override;
};

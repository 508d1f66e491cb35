#pragma once

#include "app/controls/OVCustomToolTipVC.h"

#include "platform/ui/Point.h"
#include "platform/ui/WindowController.h"

#include <memory>

// The tool tip's window, from the interface "OVCustomToolTipWC": shown hanging 20 points below a screen point and
// left where that puts it, even partly off screen.
class OVCustomToolTipWC : public ui::WindowController {
public:
    static constexpr const char* kNibName = "OVCustomToolTipWC";

    OVCustomToolTipWC();

    std::shared_ptr<OVCustomToolTipVC> customToolTipVC;

    void showToolTip(ui::Point point);
};

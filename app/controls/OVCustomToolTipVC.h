#pragma once

#include "app/controls/OVToolTip.h"

#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

#include <memory>

// The tool tip's content: one label with the tip's text, built by the interface "OVCustomToolTipVC".
class OVCustomToolTipVC : public ui::ViewController {
public:
    static constexpr const char* kNibName = "OVCustomToolTipVC";

    OVCustomToolTipVC();

    std::shared_ptr<ui::TextField> tipLabel1;

    // The description followed directly by the shortcut text, each empty when absent.
    void updateToolTip(const OVToolTip& toolTip);
};

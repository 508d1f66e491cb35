#pragma once

#include "platform/ui/ViewController.h"

// The blurred backdrop put behind a sheet: its view comes from the interface "OVBlurBackgroundView" (a blurring
// visual-effect view); users size it to what it covers and add it there.
class OVBlurBackgroundViewController : public ui::ViewController {
public:
    static constexpr const char* kNibName = "OVBlurBackgroundView";

    OVBlurBackgroundViewController();
};

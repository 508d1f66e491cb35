#pragma once

#include "platform/ui/ViewController.h"

#include <memory>

class OVInDeterminateCircularProgress;

// A bare spinner its owner places; the owner stops it and then removes the view.
class OVInDeterminateProgressVC : public ui::ViewController {
public:
    static constexpr const char* kNibName = "OVInDeterminateProgressView";

    OVInDeterminateProgressVC();

    std::shared_ptr<OVInDeterminateCircularProgress> progressIndicator;

    // Takes the spin off the indicator's picture; without an indicator or picture there is nothing to stop.
    void stopProgressAnimation();
};

#pragma once

#include "app/alerts/OVCustomAlertWindowController.h"

// The custom alert window with a layout of its own and no other difference.
class OVRateAlert : public OVCustomAlertWindowController {
public:
    static constexpr const char* kLayoutName = "OVRateAlert";

    OVRateAlert();

    std::string getAlertXib() const override { return kLayoutName; }
};

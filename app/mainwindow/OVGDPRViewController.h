#pragma once

#include "app/mainwindow/OVMainPanels.h"
#include "app/mainwindow/OVPanelStandIn.h"

#include <string>

// The privacy page (storyboard "OVGDPRStoryboard") until the privacy subsystem brings its own: the page background
// with the page's name.
class OVGDPRViewController : public OVPanelStandIn<OVPagePanel> {
public:
    static constexpr const char* kStoryboardName = "OVGDPRStoryboard";

    explicit OVGDPRViewController(std::string name = kStoryboardName) : OVPanelStandIn<OVPagePanel>(std::move(name)) {}
};

#include "app/volumepanel/OVVolumePanelStartup.h"

#include "app/volumepanel/OVVolumeBoostViewController.h"

void OVVolumePanelStartup::install() {
    // The column replaces the main window's "OVGainLift" stand-in, which stays as the fallback.
    OVVolumeBoostViewController::registerStoryboard();
}

#include "app/eqpanels/OVEqPanelsStartup.h"

#include "app/eqpanels/OVEqualizerViewController.h"

void OVEqPanelsStartup::install() {
    OVEqualizerViewController::registerStoryboard();
}

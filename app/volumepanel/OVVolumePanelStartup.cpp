#include "app/volumepanel/OVVolumePanelStartup.h"

void OVVolumePanelStartup::install() {
}

#include "app/devicespanels/OVDevicesPanelsStartup.h"

void OVDevicesPanelsStartup::install() {
}

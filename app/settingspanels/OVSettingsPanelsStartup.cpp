#include "app/settingspanels/OVSettingsPanelsStartup.h"

void OVSettingsPanelsStartup::install() {
}

#include "app/volumeviews/OVVolumeViewsStartup.h"

void OVVolumeViewsStartup::install() {
}

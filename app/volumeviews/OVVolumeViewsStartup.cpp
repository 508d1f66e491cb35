/*
 * Passes one start-up call on to both list controllers, each registering its own nib.
 */
#include "app/volumeviews/OVVolumeViewsStartup.h"

#include "app/volumeviews/OVAppListViewController.h"
#include "app/volumeviews/OVTapAudioProcessViewController.h"

void OVVolumeViewsStartup::install() {
    OVAppListViewController::registerNib();
    OVTapAudioProcessViewController::registerNib();
}

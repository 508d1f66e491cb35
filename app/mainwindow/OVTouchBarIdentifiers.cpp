/*
 * Holds the default item order as a list built once, on the first call, and returned by reference
 * afterwards.
 */
#include "app/mainwindow/OVTouchBarIdentifiers.h"

const std::vector<std::string>& OVTouchBarIdentifiers::defaultItemIdentifiers() {
    static const std::vector<std::string> identifiers = {kOrvoIcon,        kVolumeSlider,   kThreeD,
                                                         kSpatialSurround, kEffectsPopover, kEqualizerPopover};
    return identifiers;
}

#pragma once

#include <memory>

class OVMacDevice;

// What a headphone tile asks of the carousel that shows it (the name is spelled so).
class OVHeadphoneCollectionItemDelagate {
public:
    virtual ~OVHeadphoneCollectionItemDelagate() = default;

    // Turns the tile of the stored kind off, before another tile is chosen.
    virtual void clearActiveItem() = 0;
    // The two outputs on which the carousel offers no choice: the computer's internal speaker (the active device's
    // data source is 'ispk') and a virtual device.
    virtual bool isOutputInternalSpeaker() = 0;
    virtual bool isOutputVirtualDevice() = 0;
    // This computer's family, which picks the "system speakers" pictures.
    virtual std::shared_ptr<OVMacDevice> currentMacDevice() = 0;
};

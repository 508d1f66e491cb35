#pragma once

// Told by the output-device list that the user wants it closed (a double click on a device row).
class OVOutputDevicesControllerDelegate {
public:
    virtual ~OVOutputDevicesControllerDelegate() = default;
    virtual void collapseDevicesView() = 0;
};

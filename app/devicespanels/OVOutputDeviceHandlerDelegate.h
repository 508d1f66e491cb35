#pragma once

// What the headphone carousel asks of the output-device list beside it in the same panel.
class OVOutputDeviceHandlerDelegate {
public:
    virtual ~OVOutputDeviceHandlerDelegate() = default;

    // Whether the device the program plays on is a virtual one (another program's loopback or null sink): then the
    // carousel offers no choice.
    virtual bool isActiveOutputDeviceVirtual() = 0;
};

#pragma once

// Told after a paired phone was removed from its cell.
class OVRemoteCellDelegate {
public:
    virtual ~OVRemoteCellDelegate() = default;
    virtual void remoteDeviceRemoved() = 0;
};

#pragma once

#include "app/devices/OVMacDevice.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>

class OVSupportedMacsList;

// Finds the computer the program runs on, from the system layer's model identifier and machine name (the firmware's
// tables: no child process, no file written, nothing to wait for).
class OVDeviceDetecter {
public:
    explicit OVDeviceDetecter(std::shared_ptr<OVSupportedMacsList> list = nullptr);

    // Names the matching record and hands it to the completion on the caller's thread, unless cancelled meanwhile.
    void detectDevice(const std::function<void(std::shared_ptr<OVMacDevice>)>& completion);
    void cancelDetection() { detectionInProgress_ = false; }
    bool isDeviceDetectionInProgress() const { return detectionInProgress_; }

    // This computer's record, found once for the process.
    std::shared_ptr<OVMacDevice> currentDevice() const;
    bool isCurrentDeviceLaptop() const { return isLaptopModel(currentDevice()->modelName()); }
    static bool isLaptopModel(const std::string& modelName);

    // The record for the given facts, named in place (detection without the process-wide cache, for tests).
    std::shared_ptr<OVMacDevice> deviceFor(const std::string& modelIdentifier, const std::string& machineName) const;

private:
    std::shared_ptr<OVSupportedMacsList> list_;
    std::atomic<bool> detectionInProgress_{false};
};

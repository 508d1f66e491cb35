#pragma once

#include <cstdint>
#include <string>

// One family of computers the product tells apart and, once detection has run, this computer itself.
class OVMacDevice {
public:
    explicit OVMacDevice(int64_t deviceId) : deviceId_(deviceId) {}

    // The family's index in the supported list (0 "iMac" ... 6 "Mac Studio").
    int64_t deviceId() const { return deviceId_; }
    const std::string& deviceName() const { return deviceName_; }
    void setDeviceName(std::string name) { deviceName_ = std::move(name); }
    // This computer's model identifier; a laptop's contains "MacBook".
    const std::string& modelName() const { return modelName_; }
    void setModelName(std::string model) { modelName_ = std::move(model); }
    // A picture of the family; nothing sets it yet.
    const std::string& deviceImage() const { return deviceImage_; }
    void setDeviceImage(std::string image) { deviceImage_ = std::move(image); }

private:
    int64_t deviceId_ = 0;
    std::string deviceName_;
    std::string modelName_;
    std::string deviceImage_;
};

#pragma once

#include "driver/LTAudioDriverObject.h"

#include <string>

// Object 2: the box the device belongs to. Its acquired state is the one value the driver keeps across loads, in
// the host's storage; while it is not acquired the device is not listed.
class LTAudioBox : public LTAudioDriverObject {
public:
    static LTAudioBox& GetInstance();

    // Host, then the acquired state from storage, then the name.
    void Initialize(hal::PlugInHostRef host);
    bool IsAcquired() const;

    bool HasProperty(hal::ObjectID objectID, int32_t clientPID, const hal::PropertyAddress& address) const override;
    hal::OSStatus IsPropertySettable(hal::ObjectID objectID, int32_t clientPID, const hal::PropertyAddress& address,
                                     bool& outSettable) const override;
    hal::OSStatus GetPropertyDataSize(hal::ObjectID objectID, int32_t clientPID, const hal::PropertyAddress& address,
                                      uint32_t qualifierSize, const void* qualifier, uint32_t& outSize) const override;
    hal::OSStatus GetPropertyData(hal::ObjectID objectID, int32_t clientPID, const hal::PropertyAddress& address,
                                  uint32_t qualifierSize, const void* qualifier, uint32_t dataSize, uint32_t& outSize,
                                  void* outData) const override;
    hal::OSStatus SetPropertyData(hal::ObjectID objectID, int32_t clientPID, const hal::PropertyAddress& address,
                                  uint32_t qualifierSize, const void* qualifier, uint32_t dataSize, const void* data,
                                  uint32_t& outChangedCount, hal::PropertyAddress outChanged[2]) override;

private:
    LTAudioBox() = default;

    bool acquired_ = true;
    std::string name_;
};

/*
 * Declares the property interface of a single HAL object. Each query names its target by object ID
 * and property address, returns a status and hands its result back through out parameters. The
 * queries are const, so only SetPropertyData may change the object through this interface. The
 * default constructor is private, so outside code reaches the instance through GetInstance.
 */
#pragma once

#include "driver/LTAudioDriverObject.h"

// Object 1: the plug-in itself, owner of the box and, while the box is acquired, of the device.
class LTAudioPlugin : public LTAudioDriverObject {
public:
    static LTAudioPlugin& GetInstance();

    bool HasProperty(hal::ObjectID objectID, int32_t clientPID, const hal::PropertyAddress& address) const override;
    hal::OSStatus IsPropertySettable(hal::ObjectID objectID, int32_t clientPID, const hal::PropertyAddress& address,
                                     bool& outSettable) const override;
    hal::OSStatus GetPropertyDataSize(hal::ObjectID objectID, int32_t clientPID, const hal::PropertyAddress& address,
                                      uint32_t qualifierSize, const void* qualifier, uint32_t& outSize) const override;
    hal::OSStatus GetPropertyData(hal::ObjectID objectID, int32_t clientPID, const hal::PropertyAddress& address,
                                  uint32_t qualifierSize, const void* qualifier, uint32_t dataSize, uint32_t& outSize,
                                  void* outData) const override;
    // The caller's array holds two addresses, so an implementation must not report more than two
    // in outChangedCount.
    hal::OSStatus SetPropertyData(hal::ObjectID objectID, int32_t clientPID, const hal::PropertyAddress& address,
                                  uint32_t qualifierSize, const void* qualifier, uint32_t dataSize, const void* data,
                                  uint32_t& outChangedCount, hal::PropertyAddress outChanged[2]) override;

private:
    LTAudioPlugin() = default;
};

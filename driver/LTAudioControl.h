#pragma once

#include "driver/LTAudioDriverObject.h"

// Objects 5 (input mute), 7 and 8 (left and right output volume) and 9 (output mute): one object answers for all
// four by the id it is called with. The driver never applies these values to audio; the scalars are also published
// through the device's own 'svls'.
class LTAudioControl : public LTAudioDriverObject {
public:
    static LTAudioControl& GetInstance();

    float LeftScalar() const;
    float RightScalar() const;
    void SetScalars(float left, float right);
    void SetLeftScalar(float left);
    void SetRightScalar(float right);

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
    LTAudioControl() = default;
    static bool IsVolume(hal::ObjectID objectID);

    float left_ = 1.0f;
    float right_ = 1.0f;
    bool inputMute_ = false;
    bool outputMute_ = false;
};

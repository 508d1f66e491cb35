#pragma once

#include "driver/LTAudioDriverObject.h"
#include "platform/audio/units/StreamDescription.h"

// Objects 4 (input) and 6 (output): one object answers for both streams by the id it is called with. Its sample
// rate is the device's nominal rate.
class LTAudioStream : public LTAudioDriverObject {
public:
    static LTAudioStream& GetInstance();

    double SampleRate() const;
    void SetSampleRate(double rate);
    bool IsActive(hal::ObjectID stream) const;
    // The stream description at a rate: interleaved 32-bit floats of the configured channels.
    static au::StreamDescription Description(double rate);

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
    LTAudioStream() = default;
    hal::OSStatus SetFormat(const void* data, uint32_t dataSize);

    double sampleRate_ = 44100;
    bool inputActive_ = true;
    bool outputActive_ = true;
};

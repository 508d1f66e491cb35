/*
 * Answers property reads and sets for the device's input and output streams from one object,
 * picking the stream by the id in the call. HasProperty lists the known selectors; the settable
 * and size queries check it first, while the data calls run their own switches, so the lists have
 * to agree. One sample rate and an active flag per direction are shared under stateMutex_. A
 * format set is checked and its rate handed to LTAudioDevice; the rate reported here changes when
 * SetSampleRate is called.
 */
#include "driver/LTAudioStream.h"

#include "driver/LTAudioDevice.h"
#include "driver/LTAudioDriverConstants.h"
#include "driver/LTDriverConfig.h"
#include "driver/LTPropertyData.h"
#include "platform/audio/hal/Properties.h"
#include "platform/audio/hal/StreamRangedDescription.h"

#include <vector>

using namespace hal;

LTAudioStream& LTAudioStream::GetInstance() {
    static LTAudioStream instance;
    return instance;
}

double LTAudioStream::SampleRate() const {
    std::lock_guard lock(stateMutex_);
    return sampleRate_;
}

void LTAudioStream::SetSampleRate(double rate) {
    std::lock_guard lock(stateMutex_);
    sampleRate_ = rate;
}

// An id other than the input stream's reads the output flag, so the caller must already hold a
// stream id.
bool LTAudioStream::IsActive(ObjectID stream) const {
    std::lock_guard lock(stateMutex_);
    return stream == kObjectID_Stream_Input ? inputActive_ : outputActive_;
}

au::StreamDescription LTAudioStream::Description(double rate) {
    const LTDriverConfig& config = LTDriverConfig::GetInstance();
    au::StreamDescription d;
    d.sampleRate = rate;
    d.formatId = au::kFormatLinearPCM;
    d.formatFlags = au::kFormatFlagIsFloat;
    // The samples are interleaved, so a frame spans all channels: with 6 channels of 4 bytes a
    // frame has 24 bytes, and at 1 frame per packet so has a packet.
    d.bytesPerPacket = config.FrameSizeInBytes() * config.FramesPerPacket();
    d.framesPerPacket = config.FramesPerPacket();
    d.bytesPerFrame = config.FrameSizeInBytes();
    d.channelsPerFrame = config.GetChannelsPerFrame();
    d.bitsPerChannel = config.AudioDataSize() * 8;
    return d;
}

// Both streams have the same properties, so the id is ignored. A selector added here also needs
// its size in GetPropertyDataSize and its value in GetPropertyData; without an entry here the size
// query refuses it.
bool LTAudioStream::HasProperty(ObjectID, int32_t, const PropertyAddress& address) const {
    switch (address.selector) {
    case kAudioObjectPropertyBaseClass:
    case kAudioObjectPropertyClass:
    case kAudioObjectPropertyOwner:
    case kAudioObjectPropertyOwnedObjects:
    case kAudioStreamPropertyIsActive:
    case kAudioStreamPropertyDirection:
    case kAudioStreamPropertyTerminalType:
    case kAudioStreamPropertyStartingChannel:
    case kAudioStreamPropertyLatency:
    case kAudioStreamPropertyVirtualFormat:
    case kAudioStreamPropertyPhysicalFormat:
    case kAudioStreamPropertyAvailableVirtualFormats:
    case kAudioStreamPropertyAvailablePhysicalFormats:
        return true;
    default:
        return false;
    }
}

OSStatus LTAudioStream::IsPropertySettable(ObjectID objectID, int32_t clientPID, const PropertyAddress& address,
                                           bool& outSettable) const {
    if (!HasProperty(objectID, clientPID, address)) {
        return kAudioHardwareUnknownPropertyError;
    }
    // outSettable is written only on success. These three selectors are the ones SetPropertyData
    // handles, and the two must stay in step.
    outSettable = address.selector == kAudioStreamPropertyIsActive ||
                  address.selector == kAudioStreamPropertyVirtualFormat ||
                  address.selector == kAudioStreamPropertyPhysicalFormat;
    return kAudioHardwareNoError;
}

OSStatus LTAudioStream::GetPropertyDataSize(ObjectID objectID, int32_t clientPID, const PropertyAddress& address,
                                            uint32_t, const void*, uint32_t& outSize) const {
    if (!HasProperty(objectID, clientPID, address)) {
        return kAudioHardwareUnknownPropertyError;
    }
    // Each size must equal what GetPropertyData writes for the selector, because a caller may
    // allocate its buffer from it.
    switch (address.selector) {
    case kAudioObjectPropertyOwnedObjects:
        outSize = 0;
        break;
    case kAudioStreamPropertyVirtualFormat:
    case kAudioStreamPropertyPhysicalFormat:
        outSize = sizeof(au::StreamDescription);
        break;
    case kAudioStreamPropertyAvailableVirtualFormats:
    case kAudioStreamPropertyAvailablePhysicalFormats:
        outSize = static_cast<uint32_t>(LTDriverConfig::GetInstance().SupportedSampleRates()->size() *
                                        sizeof(StreamRangedDescription));
        break;
    default:
        // The selectors left over are ids, codes, flags and counts that GetPropertyData writes as
        // uint32_t. A property of another width needs its own case.
        outSize = sizeof(uint32_t);
        break;
    }
    return kAudioHardwareNoError;
}

OSStatus LTAudioStream::GetPropertyData(ObjectID objectID, int32_t, const PropertyAddress& address, uint32_t,
                                        const void*, uint32_t dataSize, uint32_t& outSize, void* outData) const {
    const bool input = objectID == kObjectID_Stream_Input;
    auto scalar = [&](uint32_t value) { return LTPropertyData::WriteScalar(value, dataSize, outSize, outData); };
    switch (address.selector) {
    case kAudioObjectPropertyBaseClass:
        return scalar(kAudioObjectClassID);
    case kAudioObjectPropertyClass:
        return scalar(kAudioStreamClassID);
    case kAudioObjectPropertyOwner:
        return scalar(kObjectID_Device);
    case kAudioObjectPropertyOwnedObjects:
        outSize = 0;
        return kAudioHardwareNoError;
    case kAudioStreamPropertyIsActive:
        return scalar(IsActive(objectID) ? 1 : 0);
    case kAudioStreamPropertyDirection:
        return scalar(input ? 1 : 0);
    case kAudioStreamPropertyTerminalType:
        return scalar(input ? kAudioStreamTerminalTypeMicrophone : kAudioStreamTerminalTypeSpeaker);
    case kAudioStreamPropertyStartingChannel:
        return scalar(1);
    case kAudioStreamPropertyLatency:
        return scalar(0);
    case kAudioStreamPropertyVirtualFormat:
    case kAudioStreamPropertyPhysicalFormat:
        // SampleRate copies the rate and releases the lock before the description is built and
        // written.
        return LTPropertyData::WriteScalar(Description(SampleRate()), dataSize, outSize, outData);
    case kAudioStreamPropertyAvailableVirtualFormats:
    case kAudioStreamPropertyAvailablePhysicalFormats: {
        std::vector<StreamRangedDescription> formats;
        for (double rate : *LTDriverConfig::GetInstance().SupportedSampleRates()) {
            // A range with equal ends offers one discrete rate, such as 8000 to 8000, instead of a
            // span.
            formats.push_back({Description(rate), {rate, rate}});
        }
        return LTPropertyData::WriteList(formats.data(), formats.size(), dataSize, outSize, outData);
    }
    default:
        return kAudioHardwareUnknownPropertyError;
    }
}

OSStatus LTAudioStream::SetPropertyData(ObjectID objectID, int32_t, const PropertyAddress& address, uint32_t,
                                        const void*, uint32_t dataSize, const void* data, uint32_t& outChangedCount,
                                        PropertyAddress outChanged[2]) {
    switch (address.selector) {
    case kAudioStreamPropertyIsActive: {
        uint32_t value = 0;
        if (OSStatus status = LTPropertyData::ReadScalar(data, dataSize, value); status != kAudioHardwareNoError) {
            return status;
        }
        bool changed = false;
        {
            // Compare and store share one lock, so of two callers setting the same new value at
            // once only one sees a change. Any nonzero value counts as on: 2 sent to an active
            // stream changes nothing.
            std::lock_guard lock(stateMutex_);
            bool& flag = objectID == kObjectID_Stream_Input ? inputActive_ : outputActive_;
            changed = flag != (value != 0);
            flag = value != 0;
        }
        if (changed) {
            // The count is incremented, not reset, so on entry it must leave room in the
            // two-element array.
            outChanged[outChangedCount++] = {kAudioStreamPropertyIsActive, kAudioObjectPropertyScopeGlobal,
                                             kAudioObjectPropertyElementMain};
        }
        return kAudioHardwareNoError;
    }
    case kAudioStreamPropertyVirtualFormat:
    case kAudioStreamPropertyPhysicalFormat:
        // Virtual and physical format are one and the same here, and this path enters nothing in
        // outChanged.
        return SetFormat(data, dataSize);
    default:
        return kAudioHardwareUnknownPropertyError;
    }
}

// The stream takes only its own description; a new rate in it becomes a rate request like a set of the device's
// nominal rate. The channel layout never changes.
OSStatus LTAudioStream::SetFormat(const void* data, uint32_t dataSize) {
    au::StreamDescription format;
    if (OSStatus status = LTPropertyData::ReadScalar(data, dataSize, format); status != kAudioHardwareNoError) {
        return status;
    }
    // Built at the requested rate, so a new rate alone is no mismatch: 96000 in place of 44100
    // passes, while 2 channels where 6 are configured do not.
    au::StreamDescription expected = Description(format.sampleRate);
    // A packed flag says nothing more about interleaved 32-bit floats.
    format.formatFlags &= ~au::kFormatFlagIsPacked;
    // Cleared so that stray content in this field cannot make an otherwise equal description fail.
    format.reserved = 0;
    if (format != expected) {
        return kAudioDeviceUnsupportedFormatError;
    }
    // Whether the rate is allowed is left to the device: 44101 gets through the comparison above
    // and is refused here.
    return LTAudioDevice::GetInstance().RequestSampleRate(format.sampleRate);
}

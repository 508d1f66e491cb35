/*
 * One object answers for four controls, choosing by the id of each call: IsVolume splits the two
 * volumes, which have a scalar, from the two mutes, which have a flag. The four values sit under
 * stateMutex_, which each accessor takes for itself, so no accessor may be called with it held.
 * The device reads and writes the same scalars through the accessors while it holds its own state
 * mutex; code here must therefore not call into the device under this lock. Sets report only
 * through outChanged.
 */
#include "driver/LTAudioControl.h"

#include "driver/LTAudioDriverConstants.h"
#include "driver/LTPropertyData.h"
#include "platform/audio/hal/Properties.h"

#include <algorithm>
#include <cmath>

using namespace hal;

namespace {

// The range to which a set of a volume is clamped; the defaults of 1.0 are its top.
constexpr float kMinimumScalar = 0.0f;
constexpr float kMaximumScalar = 1.0f;

} // namespace

LTAudioControl& LTAudioControl::GetInstance() {
    static LTAudioControl instance;
    return instance;
}

// Any id that is not a volume is treated as a mute by the rest of the class, so an added control
// needs a branch of its own wherever this is asked.
bool LTAudioControl::IsVolume(ObjectID objectID) {
    return objectID == kObjectID_Volume_Output_Left || objectID == kObjectID_Volume_Output_Right;
}

float LTAudioControl::LeftScalar() const {
    std::lock_guard lock(stateMutex_);
    return left_;
}

float LTAudioControl::RightScalar() const {
    std::lock_guard lock(stateMutex_);
    return right_;
}

// Stores both sides as they are given, as the single setters do. Keeping them finite and in range
// is up to the caller; SetPropertyData clamps before it stores.
void LTAudioControl::SetScalars(float left, float right) {
    std::lock_guard lock(stateMutex_);
    left_ = left;
    right_ = right;
}

void LTAudioControl::SetLeftScalar(float left) {
    std::lock_guard lock(stateMutex_);
    left_ = left;
}

void LTAudioControl::SetRightScalar(float right) {
    std::lock_guard lock(stateMutex_);
    right_ = right;
}

bool LTAudioControl::HasProperty(ObjectID objectID, int32_t, const PropertyAddress& address) const {
    switch (address.selector) {
    case kAudioObjectPropertyBaseClass:
    case kAudioObjectPropertyClass:
    case kAudioObjectPropertyOwner:
    case kAudioObjectPropertyOwnedObjects:
    case kAudioControlPropertyScope:
    case kAudioControlPropertyElement:
        return true;
    case kAudioLevelControlPropertyScalarValue:
        // A volume has the scalar and no flag, a mute the flag and no scalar. The size and
        // settability calls lean on this to refuse the wrong kind.
        return IsVolume(objectID);
    case kAudioBooleanControlPropertyValue:
        return !IsVolume(objectID);
    default:
        return false;
    }
}

OSStatus LTAudioControl::IsPropertySettable(ObjectID objectID, int32_t clientPID, const PropertyAddress& address,
                                            bool& outSettable) const {
    if (!HasProperty(objectID, clientPID, address)) {
        return kAudioHardwareUnknownPropertyError;
    }
    // The id needs no check here, since HasProperty has already refused a value selector that does
    // not fit the control.
    outSettable = address.selector == kAudioLevelControlPropertyScalarValue ||
                  address.selector == kAudioBooleanControlPropertyValue;
    return kAudioHardwareNoError;
}

OSStatus LTAudioControl::GetPropertyDataSize(ObjectID objectID, int32_t clientPID, const PropertyAddress& address,
                                             uint32_t, const void*, uint32_t& outSize) const {
    if (!HasProperty(objectID, clientPID, address)) {
        return kAudioHardwareUnknownPropertyError;
    }
    // A float scalar and a 32-bit flag, id or code are all four bytes, so one size serves
    // everything but the empty list.
    outSize = address.selector == kAudioObjectPropertyOwnedObjects ? 0 : sizeof(uint32_t);
    return kAudioHardwareNoError;
}

OSStatus LTAudioControl::GetPropertyData(ObjectID objectID, int32_t clientPID, const PropertyAddress& address, uint32_t,
                                         const void*, uint32_t dataSize, uint32_t& outSize, void* outData) const {
    if (!HasProperty(objectID, clientPID, address)) {
        return kAudioHardwareUnknownPropertyError;
    }
    const bool volume = IsVolume(objectID);
    auto scalar = [&](uint32_t value) { return LTPropertyData::WriteScalar(value, dataSize, outSize, outData); };
    switch (address.selector) {
    case kAudioObjectPropertyBaseClass:
        return scalar(volume ? kAudioLevelControlClassID : kAudioBooleanControlClassID);
    case kAudioObjectPropertyClass:
        return scalar(volume ? kAudioVolumeControlClassID : kAudioMuteControlClassID);
    case kAudioObjectPropertyOwner:
        return scalar(kObjectID_Device);
    case kAudioObjectPropertyOwnedObjects:
        outSize = 0;
        return kAudioHardwareNoError;
    case kAudioControlPropertyScope:
        // Only the input mute lies in the input scope; the other three controls are on the output.
        return scalar(objectID == kObjectID_Mute_Input ? kAudioObjectPropertyScopeInput
                                                       : kAudioObjectPropertyScopeOutput);
    case kAudioControlPropertyElement:
        // Left is element 1 and right is element 2, the same numbers SetPropertyData puts in its
        // change addresses. The mutes act on element 0, the main one.
        return scalar(objectID == kObjectID_Volume_Output_Left    ? 1u
                      : objectID == kObjectID_Volume_Output_Right ? 2u
                                                                  : 0u);
    case kAudioLevelControlPropertyScalarValue:
        // The accessors lock for themselves, so the mutex is not held here, unlike in the mute
        // case below.
        return LTPropertyData::WriteScalar(objectID == kObjectID_Volume_Output_Left ? LeftScalar() : RightScalar(),
                                           dataSize, outSize, outData);
    case kAudioBooleanControlPropertyValue: {
        std::lock_guard lock(stateMutex_);
        return scalar((objectID == kObjectID_Mute_Input ? inputMute_ : outputMute_) ? 1 : 0);
    }
    default:
        return kAudioHardwareUnknownPropertyError;
    }
}

OSStatus LTAudioControl::SetPropertyData(ObjectID objectID, int32_t, const PropertyAddress& address, uint32_t,
                                         const void*, uint32_t dataSize, const void* data, uint32_t& outChangedCount,
                                         PropertyAddress outChanged[2]) {
    if (IsVolume(objectID)) {
        // As on the mute controls, the value is the only thing a set can change.
        if (address.selector != kAudioLevelControlPropertyScalarValue) {
            return kAudioHardwareUnknownPropertyError;
        }
        float value = 0;
        if (OSStatus status = LTPropertyData::ReadScalar(data, dataSize, value); status != kAudioHardwareNoError) {
            return status;
        }
        // A level outside the control's range would reach every reader of the scalars ('svls' too); a value that
        // is no level at all changes nothing.
        if (!std::isfinite(value)) {
            return kAudioHardwareIllegalOperationError;
        }
        // 1.5 is stored as 1.0 and -0.25 as 0.0; both count as successful sets.
        value = std::clamp(value, kMinimumScalar, kMaximumScalar);
        const bool left = objectID == kObjectID_Volume_Output_Left;
        left ? SetLeftScalar(value) : SetRightScalar(value);
        // Reported at the control's own scope and element, so left and right can be told apart.
        // There is no comparison with the old level: setting 0.5 twice reports twice.
        outChanged[outChangedCount++] = {kAudioLevelControlPropertyScalarValue, kAudioObjectPropertyScopeOutput,
                                         left ? 1u : 2u};
        return kAudioHardwareNoError;
    }
    if (address.selector != kAudioBooleanControlPropertyValue) {
        return kAudioHardwareUnknownPropertyError;
    }
    uint32_t value = 0;
    if (OSStatus status = LTPropertyData::ReadScalar(data, dataSize, value); status != kAudioHardwareNoError) {
        return status;
    }
    bool changed = false;
    {
        std::lock_guard lock(stateMutex_);
        // The comparison and the write share one lock, so of two equal sets at the same moment
        // only one sees a change.
        bool& flag = objectID == kObjectID_Mute_Input ? inputMute_ : outputMute_;
        changed = flag != (value != 0);
        flag = value != 0;
    }
    // Any non-zero value mutes: with the flag off, 7 turns it on and is reported, and a following
    // 1 changes nothing and reports nothing.
    if (changed) {
        outChanged[outChangedCount++] = {kAudioBooleanControlPropertyValue, kAudioObjectPropertyScopeGlobal,
                                         kAudioObjectPropertyElementMain};
    }
    return kAudioHardwareNoError;
}

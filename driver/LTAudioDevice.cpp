/*
 * Answers for the virtual device: property calls, split between the standard selectors and the
 * device's own, and I/O calls, which mix clients' output into a ring and read it back as input.
 * Property and start calls do not clear the live ring: they raise counters or publish a new
 * RingState, and the next cycle acts on it. stateMutex_ guards the plain fields, configureMutex_
 * the ring's replacement, ioMutex_ the client count and the clock's start. Initialize comes first,
 * since it fixes the shared name and makes the first ring.
 */
#include "driver/LTAudioDevice.h"

#include "driver/LTActiveClientsList.h"
#include "driver/LTAudioControl.h"
#include "driver/LTAudioDriver.h"
#include "driver/LTAudioDriverConstants.h"
#include "driver/LTAudioStream.h"
#include "driver/LTClientsController.h"
#include "driver/LTDriverConfig.h"
#include "driver/LTPropertyData.h"
#include "platform/audio/hal/Properties.h"
#include "platform/audio/hal/host/SharedRingReader.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Url.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <optional>
#include <utility>

using namespace hal;
using au::fourcc;

namespace {

constexpr const char* kLogComponent = "OrvoAudio";

// The device's own properties, in the order of its custom-property list.
constexpr PropertySelector kGetAppVolumes = fourcc("gavc");
constexpr PropertySelector kClientVolumeApplied = fourcc("vcas");
constexpr PropertySelector kDeviceVisible = fourcc("gaav");
constexpr PropertySelector kIOActive = fourcc("ioac");
constexpr PropertySelector kClientList = fourcc("clst");
constexpr PropertySelector kActiveClientList = fourcc("acls");
constexpr PropertySelector kHostBundleID = fourcc("hbid");
constexpr PropertySelector kASDT = fourcc("asdt");
constexpr PropertySelector kClearBuffer = fourcc("dbcl");
constexpr PropertySelector kHostPlayerActive = fourcc("hpac");
constexpr PropertySelector kChannelLabels = fourcc("cldf");
constexpr PropertySelector kRealDeviceBalanceLevels = fourcc("rdbl");
constexpr PropertySelector kBalanceSet = fourcc("sdbl");
constexpr PropertySelector kBalanceFix = fourcc("blFx");
constexpr PropertySelector kVolumeScalars = fourcc("svls");
constexpr PropertySelector kLatency = fourcc("dlty");
constexpr PropertySelector kSharedMemoryWriteIndex = fourcc("smwi");
constexpr PropertySelector kSharedMemory = fourcc("shms");

// IsOwnProperty searches this table, so a selector missing here is unknown to presence, size, read
// and write alike. A new entry also needs the array's count raised and a case in GetOwnProperty
// and SetOwnProperty.
constexpr std::array<PlugInCustomPropertyInfo, 18> kCustomProperties{{
    {kGetAppVolumes, kPlugInCustomPropertyDataTypeCFPropertyList, kPlugInCustomPropertyDataTypeNone},
    {kClientVolumeApplied, kPlugInCustomPropertyDataTypeCFString, kPlugInCustomPropertyDataTypeNone},
    {kDeviceVisible, kPlugInCustomPropertyDataTypeCFString, kPlugInCustomPropertyDataTypeNone},
    {kIOActive, kPlugInCustomPropertyDataTypeCFString, kPlugInCustomPropertyDataTypeNone},
    {kClientList, kPlugInCustomPropertyDataTypeCFPropertyList, kPlugInCustomPropertyDataTypeNone},
    {kActiveClientList, kPlugInCustomPropertyDataTypeCFPropertyList, kPlugInCustomPropertyDataTypeNone},
    {kHostBundleID, kPlugInCustomPropertyDataTypeCFString, kPlugInCustomPropertyDataTypeNone},
    {kASDT, kPlugInCustomPropertyDataTypeCFString, kPlugInCustomPropertyDataTypeNone},
    {kClearBuffer, kPlugInCustomPropertyDataTypeCFString, kPlugInCustomPropertyDataTypeNone},
    {kHostPlayerActive, kPlugInCustomPropertyDataTypeCFString, kPlugInCustomPropertyDataTypeNone},
    {kChannelLabels, kPlugInCustomPropertyDataTypeCFPropertyList, kPlugInCustomPropertyDataTypeNone},
    {kRealDeviceBalanceLevels, kPlugInCustomPropertyDataTypeCFPropertyList, kPlugInCustomPropertyDataTypeNone},
    {kBalanceSet, kPlugInCustomPropertyDataTypeCFString, kPlugInCustomPropertyDataTypeNone},
    {kBalanceFix, kPlugInCustomPropertyDataTypeCFString, kPlugInCustomPropertyDataTypeNone},
    {kVolumeScalars, kPlugInCustomPropertyDataTypeCFPropertyList, kPlugInCustomPropertyDataTypeNone},
    {kLatency, kPlugInCustomPropertyDataTypeCFString, kPlugInCustomPropertyDataTypeNone},
    {kSharedMemoryWriteIndex, kPlugInCustomPropertyDataTypeCFString, kPlugInCustomPropertyDataTypeNone},
    {kSharedMemory, kPlugInCustomPropertyDataTypeCFString, kPlugInCustomPropertyDataTypeNone},
}};

// The left and right level in the dictionaries of an 'rdbl' write.
constexpr const char* kLeftLevelKey = "dlvl";
constexpr const char* kRightLevelKey = "drvl";
// Keys of a 'gavc' entry: a client is named by process, by bundle or by both, and its volume is an
// integer from 0 to 100.
constexpr const char* kProcessIDKey = "cpid";
constexpr const char* kBundleIDKey = "cbid";
constexpr const char* kRelativeVolumeKey = "rvol";

// Channel labels of the layouts the device knows beyond two channels.
constexpr std::array<int32_t, 8> kDefaultLabels{1, 2, 3, 4, 5, 6, 55, 56};
// StartIO refuses at this count, since one more would wrap to 0 and make a running device look
// stopped.
constexpr uint64_t kMaximumIOCount = std::numeric_limits<uint64_t>::max();

constexpr PropertyAddress global(PropertySelector selector) {
    return {selector, kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMain};
}

// How a flag travels: "1" or "0".
fnd::Value flagString(bool flag) {
    return LTPropertyData::Format("%d", flag ? 1 : 0);
}

// A flag write: a string (or a null reference, which clears) whose integer value is exactly 1.
OSStatus readFlag(const fnd::Value* value, bool& out) {
    if (value == nullptr || value->isNull()) {
        out = false;
        return kAudioHardwareNoError;
    }
    if (!value->isString()) {
        return kAudioHardwareUnspecifiedError;
    }
    // "1" sets the flag; "0" and "2" both clear it, without an error.
    out = LTPropertyData::IntegerValue(*value->asString()) == 1;
    return kAudioHardwareNoError;
}

// The range of the volume controls, whose scalars 'svls', 'blFx' and 'rdbl' set too.
constexpr double kMinimumScalar = 0.0;
constexpr double kMaximumScalar = 1.0;

// A level as the volume controls take it: clamped to their range; nothing for a value that is no level at all
// (NaN or infinite), which they refuse.
std::optional<float> controlLevel(const fnd::Value& value) {
    const double level = value.doubleValue();
    if (!std::isfinite(level)) {
        return std::nullopt;
    }
    return static_cast<float>(std::clamp(level, kMinimumScalar, kMaximumScalar));
}

// Six channels take the first six labels and eight take all of them. Any other count gets two
// labels; where that does not match the channel count, GetChannelLabel falls back on the table.
std::vector<int32_t> defaultLabels(uint32_t channels) {
    switch (channels) {
    case 6:
        return {kDefaultLabels.begin(), kDefaultLabels.begin() + 6};
    case 8:
        return {kDefaultLabels.begin(), kDefaultLabels.end()};
    default:
        return {1, 2};
    }
}

} // namespace

LTAudioDevice& LTAudioDevice::GetInstance() {
    static LTAudioDevice instance;
    return instance;
}

void LTAudioDevice::Initialize(PlugInHostRef host) {
    LTDriverConfig& config = LTDriverConfig::GetInstance();
    // The channel count comes with the load: the device is of its installed component from the first answer on.
    config.Load();
    {
        std::lock_guard lock(stateMutex_);
        // These fields go back to their defaults at each load, so labels and latency written by a
        // program do not outlive it.
        latency_ = 0;
        channelCount_ = config.GetChannelsPerFrame();
        channelLabels_ = defaultLabels(channelCount_);
        sampleSize_ = config.AudioDataSize();
        // Fixed here once. ConfigureDevice reads the name without the state mutex and relies on it
        // not changing afterwards.
        sharedRingName_ = hal::SharedRingReader::ringName();
    }
    LTAudioDriverObject::Initialize(host);
    // Runs after the lock above is released, with the configuration loaded and the shared name in
    // place, both of which it needs.
    ConfigureDevice();
}

// ---- Standard properties.

bool LTAudioDevice::IsOwnProperty(PropertySelector selector) const {
    return std::any_of(kCustomProperties.begin(), kCustomProperties.end(),
                       [&](const PlugInCustomPropertyInfo& p) { return p.selector == selector; });
}

// Present only in the input and output scopes.
bool LTAudioDevice::IsScoped(PropertySelector selector) const {
    switch (selector) {
    case kAudioDevicePropertyDeviceCanBeDefaultDevice:
    case kAudioDevicePropertyDeviceCanBeDefaultSystemDevice:
    case kAudioDevicePropertyLatency:
    case kAudioDevicePropertySafetyOffset:
    case kAudioDevicePropertyPreferredChannelsForStereo:
    case kAudioDevicePropertyPreferredChannelLayout:
        return true;
    default:
        return false;
    }
}

// The device's own properties exist in every scope, the scoped ones only for input and output, and
// the rest again in every scope.
bool LTAudioDevice::HasProperty(ObjectID, int32_t, const PropertyAddress& address) const {
    if (IsOwnProperty(address.selector)) {
        return true;
    }
    if (IsScoped(address.selector)) {
        return address.scope == kAudioObjectPropertyScopeInput || address.scope == kAudioObjectPropertyScopeOutput;
    }
    switch (address.selector) {
    case kAudioObjectPropertyBaseClass:
    case kAudioObjectPropertyClass:
    case kAudioObjectPropertyOwner:
    case kAudioObjectPropertyName:
    case kAudioObjectPropertyManufacturer:
    case kAudioObjectPropertyOwnedObjects:
    case kAudioDevicePropertyDeviceUID:
    case kAudioDevicePropertyModelUID:
    case kAudioDevicePropertyTransportType:
    case kAudioDevicePropertyRelatedDevices:
    case kAudioDevicePropertyClockDomain:
    case kAudioDevicePropertyDeviceIsAlive:
    case kAudioDevicePropertyDeviceIsRunning:
    case kAudioDevicePropertyStreams:
    case kAudioObjectPropertyControlList:
    case kAudioDevicePropertyNominalSampleRate:
    case kAudioDevicePropertyAvailableNominalSampleRates:
    case kAudioDevicePropertyIsHidden:
    case kAudioDevicePropertyIcon:
    case kAudioDevicePropertyZeroTimeStampPeriod:
    case kAudioObjectPropertyCustomPropertyInfoList:
        return true;
    default:
        return false;
    }
}

OSStatus LTAudioDevice::IsPropertySettable(ObjectID objectID, int32_t clientPID, const PropertyAddress& address,
                                           bool& outSettable) const {
    if (!HasProperty(objectID, clientPID, address)) {
        return kAudioHardwareUnknownPropertyError;
    }
    if (IsOwnProperty(address.selector)) {
        // Everything but the two client lists takes a write, even the properties whose write is
        // accepted and then ignored.
        outSettable = address.selector != kClientList && address.selector != kActiveClientList;
    } else {
        outSettable = address.selector == kAudioDevicePropertyNominalSampleRate;
    }
    return kAudioHardwareNoError;
}

// Size and data both use this list. Input has two objects and output four; a scope of neither
// direction gets all six, which is 24 bytes of ids.
std::vector<ObjectID> LTAudioDevice::OwnedObjects(PropertyScope scope) const {
    if (scope == kAudioObjectPropertyScopeInput) {
        return {kObjectID_Stream_Input, kObjectID_Mute_Input};
    }
    if (scope == kAudioObjectPropertyScopeOutput) {
        return {kObjectID_Stream_Output, kObjectID_Volume_Output_Left, kObjectID_Volume_Output_Right,
                kObjectID_Mute_Output};
    }
    return {kObjectID_Stream_Input,       kObjectID_Mute_Input,          kObjectID_Stream_Output,
            kObjectID_Volume_Output_Left, kObjectID_Volume_Output_Right, kObjectID_Mute_Output};
}

// Size and data both come from here, so that they agree in every scope; a scope of neither direction has both.
std::vector<ObjectID> LTAudioDevice::Streams(PropertyScope scope) const {
    if (scope == kAudioObjectPropertyScopeInput) {
        return {kObjectID_Stream_Input};
    }
    if (scope == kAudioObjectPropertyScopeOutput) {
        return {kObjectID_Stream_Output};
    }
    return {kObjectID_Stream_Input, kObjectID_Stream_Output};
}

std::vector<uint8_t> LTAudioDevice::ChannelLayoutBytes() const {
    uint32_t channels = 0;
    {
        // Copied out and released before the loop below, because GetChannelLabel takes the same
        // mutex.
        std::lock_guard lock(stateMutex_);
        channels = channelCount_;
    }
    // Tag 0 (described channel by channel), bitmap 0, the count, then per channel its label, flags 0 and three
    // zero coordinates.
    std::vector<uint8_t> bytes(12 + 20 * size_t{channels}, 0);
    // Two channels make 12 + 20 * 2 = 52 bytes, eight make 172. The count goes in at offset 8,
    // after the tag and the bitmap, which stay zero.
    std::memcpy(bytes.data() + 8, &channels, sizeof(channels));
    for (uint32_t c = 0; c < channels; ++c) {
        const uint32_t label = GetChannelLabel(c);
        // Labels land at offsets 12, 32, 52 and so on; the 16 bytes after each stay zero from the
        // vector's construction.
        std::memcpy(bytes.data() + 12 + 20 * size_t{c}, &label, sizeof(label));
    }
    return bytes;
}

uint32_t LTAudioDevice::GetChannelLabel(uint32_t index) const {
    std::lock_guard lock(stateMutex_);
    // The written labels count only when there is one for each channel. With two channels and
    // three labels the list is passed over, and the default table answers instead.
    if (channelLabels_.size() == channelCount_) {
        return index < channelLabels_.size() ? static_cast<uint32_t>(channelLabels_[index]) : 1u;
    }
    // An index past the table answers 1 rather than reading beyond it.
    if (index == 0 || index >= kDefaultLabels.size()) {
        return 1;
    }
    return static_cast<uint32_t>(kDefaultLabels[index]);
}

// The icon is a resource of the driver's own bundle: the folder its library lies in.
std::optional<std::string> LTAudioDevice::IconURL() const {
    const std::string folder = LTDriverConfig::BundlePath();
    if (folder.empty()) {
        return std::nullopt;
    }
    auto bundle = fnd::Bundle::withPath(folder);
    // The identifier is compared so that a library lying in some other folder does not take that
    // folder's resource for the driver's icon.
    if (!bundle || bundle->bundleIdentifier() != kDriverBundleIdentifier) {
        return std::nullopt;
    }
    auto path = bundle->pathForResource(kDeviceIconResource);
    if (!path) {
        return std::nullopt;
    }
    return fnd::Url::fileURLWithPath(*path).absoluteString();
}

OSStatus LTAudioDevice::GetPropertyDataSize(ObjectID objectID, int32_t clientPID, const PropertyAddress& address,
                                            uint32_t, const void*, uint32_t& outSize) const {
    if (!HasProperty(objectID, clientPID, address)) {
        return kAudioHardwareUnknownPropertyError;
    }
    if (IsOwnProperty(address.selector)) {
        // Each of the device's own values travels as a reference, whether it is a string, an array
        // or null.
        outSize = kPlugInReferenceSize;
        return kAudioHardwareNoError;
    }
    switch (address.selector) {
    case kAudioObjectPropertyName:
    case kAudioObjectPropertyManufacturer:
    case kAudioDevicePropertyDeviceUID:
    case kAudioDevicePropertyModelUID:
    case kAudioDevicePropertyIcon:
    case kAudioDevicePropertyNominalSampleRate:
    case kAudioDevicePropertyPreferredChannelsForStereo:
        // Eight bytes cover three kinds of value here: a reference for the texts and the icon, a
        // double for the rate, and two 32-bit channel numbers for stereo.
        outSize = 8;
        break;
    case kAudioObjectPropertyOwnedObjects:
        outSize = static_cast<uint32_t>(OwnedObjects(address.scope).size() * sizeof(ObjectID));
        break;
    case kAudioDevicePropertyStreams:
        outSize = static_cast<uint32_t>(Streams(address.scope).size() * sizeof(ObjectID));
        break;
    case kAudioObjectPropertyControlList:
        // Four ids of four bytes, which has to match the control list in GetPropertyData.
        outSize = 16;
        break;
    case kAudioDevicePropertyAvailableNominalSampleRates:
        outSize =
            static_cast<uint32_t>(LTDriverConfig::GetInstance().SupportedSampleRates()->size() * sizeof(ValueRange));
        break;
    case kAudioDevicePropertyPreferredChannelLayout:
        // Builds the whole layout just to measure it, so that the size cannot drift from the data.
        outSize = static_cast<uint32_t>(ChannelLayoutBytes().size());
        break;
    case kAudioObjectPropertyCustomPropertyInfoList:
        outSize = static_cast<uint32_t>(sizeof(kCustomProperties));
        break;
    default:
        outSize = sizeof(uint32_t);
        break;
    }
    return kAudioHardwareNoError;
}

OSStatus LTAudioDevice::GetPropertyData(ObjectID objectID, int32_t clientPID, const PropertyAddress& address, uint32_t,
                                        const void*, uint32_t dataSize, uint32_t& outSize, void* outData) const {
    if (!HasProperty(objectID, clientPID, address)) {
        return kAudioHardwareUnknownPropertyError;
    }
    if (IsOwnProperty(address.selector)) {
        return GetOwnProperty(address.selector, dataSize, outSize, outData);
    }
    auto scalar = [&](uint32_t value) { return LTPropertyData::WriteScalar(value, dataSize, outSize, outData); };
    // Takes arrays and vectors alike, which lets the fixed lists and the computed ones share one
    // path.
    auto list = [&](const auto& entries) {
        return LTPropertyData::WriteList(entries.data(), entries.size(), dataSize, outSize, outData);
    };
    auto string = [&](std::string value) { return LTPropertyData::WriteValue(value, dataSize, outSize, outData); };
    switch (address.selector) {
    case kAudioObjectPropertyBaseClass:
        return scalar(kAudioObjectClassID);
    case kAudioObjectPropertyClass:
        return scalar(kAudioDeviceClassID);
    case kAudioObjectPropertyOwner:
        return scalar(kObjectID_PlugIn);
    case kAudioObjectPropertyName:
        return string(kDeviceName);
    case kAudioObjectPropertyManufacturer:
        return string(kManufacturerName);
    case kAudioObjectPropertyOwnedObjects:
        return list(OwnedObjects(address.scope));
    case kAudioDevicePropertyDeviceUID:
        return string(kDeviceUID);
    case kAudioDevicePropertyModelUID:
        return string(kDeviceModelUID);
    case kAudioDevicePropertyTransportType:
        return scalar(kAudioDeviceTransportTypeVirtual);
    case kAudioDevicePropertyRelatedDevices:
        return list(std::array<ObjectID, 1>{kObjectID_Device});
    case kAudioDevicePropertyClockDomain:
        return scalar(0);
    case kAudioDevicePropertyDeviceIsAlive:
        return scalar(1);
    case kAudioDevicePropertyDeviceIsRunning:
        // Running means that some StartIO has not been matched by a StopIO. Whether sound was
        // heard is a separate flag, 'ioac'.
        return scalar(ioCount_.load() != 0 ? 1 : 0);
    case kAudioDevicePropertyDeviceCanBeDefaultDevice:
    case kAudioDevicePropertyDeviceCanBeDefaultSystemDevice:
        return scalar(1);
    case kAudioDevicePropertyLatency: {
        std::lock_guard lock(stateMutex_);
        // The value written as 'dlty' is the output's latency; input answers 0 whatever was
        // written.
        return scalar(address.scope == kAudioObjectPropertyScopeInput ? 0u : static_cast<uint32_t>(latency_));
    }
    case kAudioDevicePropertySafetyOffset:
        return scalar(0);
    case kAudioDevicePropertyStreams:
        return list(Streams(address.scope));
    case kAudioObjectPropertyControlList:
        return list(std::array<ObjectID, 4>{kObjectID_Mute_Input, kObjectID_Volume_Output_Left,
                                            kObjectID_Volume_Output_Right, kObjectID_Mute_Output});
    case kAudioDevicePropertyNominalSampleRate:
        return LTPropertyData::WriteScalar(LTAudioStream::GetInstance().SampleRate(), dataSize, outSize, outData);
    case kAudioDevicePropertyAvailableNominalSampleRates: {
        std::vector<ValueRange> ranges;
        for (double rate : *LTDriverConfig::GetInstance().SupportedSampleRates()) {
            // A single rate is given as a range with equal ends.
            ranges.push_back({rate, rate});
        }
        return list(ranges);
    }
    case kAudioDevicePropertyIsHidden:
        // The property is the reverse of the flag: visible answers 0.
        return scalar(visible_.load() ? 0 : 1);
    case kAudioDevicePropertyIcon: {
        auto url = IconURL();
        // A missing icon shows only here, as an error: presence and size answer as usual without
        // looking for it.
        return url ? string(*url) : kAudioHardwareUnspecifiedError;
    }
    case kAudioDevicePropertyPreferredChannelsForStereo:
        return LTPropertyData::WriteScalar(std::array<uint32_t, 2>{1, 2}, dataSize, outSize, outData);
    case kAudioDevicePropertyPreferredChannelLayout: {
        const auto bytes = ChannelLayoutBytes();
        // A buffer that is too small is refused, not filled with part of the layout.
        if (dataSize < bytes.size()) {
            return kAudioHardwareBadPropertySizeError;
        }
        std::memcpy(outData, bytes.data(), bytes.size());
        outSize = static_cast<uint32_t>(bytes.size());
        return kAudioHardwareNoError;
    }
    case kAudioDevicePropertyZeroTimeStampPeriod:
        // The ring holds one second, so the period equals the rate: 48000 frames at 48000 Hz.
        // GetZeroTimeStamp steps by the same length.
        return scalar(ringLength_.load());
    case kAudioObjectPropertyCustomPropertyInfoList:
        return list(kCustomProperties);
    default:
        return kAudioHardwareUnknownPropertyError;
    }
}

OSStatus LTAudioDevice::RequestSampleRate(double rate) {
    if (!LTDriverConfig::GetInstance().IsSampleRateSupported(rate)) {
        return kAudioHardwareIllegalOperationError;
    }
    // The current rate succeeds without troubling the host with a configuration change.
    if (rate == LTAudioStream::GetInstance().SampleRate()) {
        return kAudioHardwareNoError;
    }
    // The host answers later, by calling PerformDeviceConfigurationChange; never inside this set.
    PlugInHostRef host = Host();
    fnd::DispatchQueue::global()->async([host, rate] {
        if (host != nullptr && host->RequestDeviceConfigurationChange != nullptr) {
            // The rate travels as the request's action number, in whole hertz: 44100.0 goes out as
            // 44100.
            host->RequestDeviceConfigurationChange(host, kObjectID_Device, static_cast<uint64_t>(rate), nullptr);
        }
    });
    return kAudioHardwareNoError;
}

OSStatus LTAudioDevice::SetPropertyData(ObjectID objectID, int32_t clientPID, const PropertyAddress& address, uint32_t,
                                        const void*, uint32_t dataSize, const void* data, uint32_t& outChangedCount,
                                        PropertyAddress outChanged[2]) {
    if (!HasProperty(objectID, clientPID, address)) {
        return kAudioHardwareUnknownPropertyError;
    }
    if (IsOwnProperty(address.selector)) {
        bool report = false;
        OSStatus status = SetOwnProperty(address.selector, dataSize, data, report);
        // Looked at apart from the status, because a write can fail and still have changed
        // something: a 'gavc' array that stops half way, or an 'shms' switch that falls back.
        if (report) {
            outChanged[outChangedCount++] = global(address.selector);
        }
        return status;
    }
    if (address.selector != kAudioDevicePropertyNominalSampleRate) {
        return kAudioHardwareUnknownPropertyError;
    }
    double rate = 0;
    if (OSStatus status = LTPropertyData::ReadScalar(data, dataSize, rate); status != kAudioHardwareNoError) {
        return status;
    }
    // Nothing goes into outChanged for the rate, since at this point it has only been asked for.
    return RequestSampleRate(rate);
}

// ---- The device's own properties.

OSStatus LTAudioDevice::GetOwnProperty(PropertySelector selector, uint32_t dataSize, uint32_t& outSize,
                                       void* outData) const {
    if (dataSize < kPlugInReferenceSize) {
        return kAudioHardwareBadPropertySizeError;
    }
    auto answer = [&](fnd::Value value) { return LTPropertyData::WriteValue(value, dataSize, outSize, outData); };
    switch (selector) {
    case kIOActive:
        return answer(flagString(ioActive_.load()));
    case kHostPlayerActive:
        return answer(flagString(hostPlayerActive_.load()));
    case kDeviceVisible:
        return answer(flagString(visible_.load()));
    case kClientVolumeApplied:
        return answer(flagString(clientVolumeApplied_.load()));
    case kSharedMemory:
        return answer(flagString(sharedMemory_.load()));
    case kBalanceFix:
        return answer(flagString(balanceFix_.load()));
    case kHostBundleID: {
        std::lock_guard lock(stateMutex_);
        // An unset ID reads as a null value, which is also the form that clears it in a write.
        return answer(hostBundleID_ ? fnd::Value(*hostBundleID_) : fnd::Value());
    }
    case kLatency: {
        std::lock_guard lock(stateMutex_);
        return answer(LTPropertyData::Format("%d", latency_));
    }
    case kASDT: {
        std::lock_guard lock(stateMutex_);
        return answer(LTPropertyData::Format("%f", asdt_));
    }
    case kSharedMemoryWriteIndex: {
        // The hold keeps a reconfiguration on another thread from freeing the ring while its index
        // is read. Without a ring the answer is "0".
        const RingHold hold(*this);
        return answer(LTPropertyData::Format("%u", hold.get() != nullptr ? hold.get()->ring.WriteIndex() : 0u));
    }
    case kClearBuffer:
    case kBalanceSet:
        // Written by the programs, never read: an empty string rather than nothing.
        return answer(std::string());
    case kRealDeviceBalanceLevels:
        // No levels are kept under this name: a write goes into the volume scalars, to be read as
        // 'svls'.
        return answer(fnd::Value::array());
    case kVolumeScalars: {
        // The device's own writes of the scalars hold this lock for both sides, so the pair read
        // here is not half of such a write. The control takes its own mutex inside.
        std::lock_guard lock(stateMutex_);
        const LTAudioControl& control = LTAudioControl::GetInstance();
        return answer(fnd::Array{control.LeftScalar(), control.RightScalar()});
    }
    case kChannelLabels: {
        std::lock_guard lock(stateMutex_);
        fnd::Value labels = fnd::Value::array();
        for (int32_t label : channelLabels_) {
            labels.push_back(label);
        }
        return answer(labels);
    }
    case kClientList: {
        std::lock_guard lock(stateMutex_);
        return answer(LTClientsController::GetInstance().GetClientList());
    }
    case kActiveClientList: {
        std::lock_guard lock(stateMutex_);
        fnd::Value ids = fnd::Value::array();
        for (uint32_t id : LTActiveClientsList::GetInstance().GetActiveClientList()) {
            // Widened so that an id above the signed 32-bit range keeps its value.
            ids.push_back(static_cast<int64_t>(id));
        }
        return answer(ids);
    }
    case kGetAppVolumes: {
        // WriteClientVolumes holds this lock for its whole array, so a read does not fall between
        // two entries of one write.
        std::lock_guard lock(stateMutex_);
        return answer(LTClientsController::GetInstance().GetClientVolumeStructure());
    }
    default:
        return kAudioHardwareUnknownPropertyError;
    }
}

OSStatus LTAudioDevice::SetOwnProperty(PropertySelector selector, uint32_t dataSize, const void* data,
                                       bool& outReport) {
    // These look at neither size nor value.
    if (selector == kSharedMemoryWriteIndex || selector == kBalanceSet) {
        return kAudioHardwareNoError;
    }
    if (selector == kClearBuffer) {
        // Only asks for the clear: the set returns, and the change is reported, before the next
        // cycle zeroes the ring.
        InitializeBuffer(RingBufferSize());
        outReport = true;
        return kAudioHardwareNoError;
    }
    if (selector == kClientList || selector == kActiveClientList) {
        return kAudioHardwareUnknownPropertyError;
    }
    // 'rdbl' looks only at the value.
    if (selector != kRealDeviceBalanceLevels && dataSize < kPlugInReferenceSize) {
        return kAudioHardwareBadPropertySizeError;
    }
    // Each case below settles for itself what null means: it clears a flag or the host bundle ID,
    // and the array writers refuse it.
    const fnd::Value* value = LTPropertyData::ReadValue(data, dataSize);
    OSStatus status = kAudioHardwareNoError;
    switch (selector) {
    case kIOActive:
    case kHostPlayerActive:
    case kDeviceVisible:
    case kClientVolumeApplied: {
        bool flag = false;
        status = readFlag(value, flag);
        if (status == kAudioHardwareNoError) {
            // Four flags share one path. A write of the value a flag already has still counts as a
            // success and is reported.
            std::atomic<bool>& target = selector == kIOActive           ? ioActive_
                                        : selector == kHostPlayerActive ? hostPlayerActive_
                                        : selector == kDeviceVisible    ? visible_
                                                                        : clientVolumeApplied_;
            target.store(flag);
        }
        break;
    }
    case kSharedMemory: {
        bool flag = false;
        status = readFlag(value, flag);
        if (status == kAudioHardwareNoError) {
            bool changed = false;
            status = SetSharedMemory(flag, changed);
            // A failed switch changes nothing the programs see, so nothing is reported.
            outReport = status == kAudioHardwareNoError || changed;
            return status;
        }
        break;
    }
    case kHostBundleID: {
        if (value != nullptr && !value->isNull() && !value->isString()) {
            status = kAudioHardwareUnspecifiedError;
            break;
        }
        std::optional<std::string> bundleID;
        if (value != nullptr && value->isString()) {
            bundleID = *value->asString();
        }
        std::lock_guard lock(stateMutex_);
        // Kept here for reads and handed to the controller, which tells the I/O path who the host
        // player is. Both happen under one lock, so that two writes at once leave them agreeing.
        hostBundleID_ = bundleID;
        LTClientsController::GetInstance().SetHostPlayerBundleID(bundleID);
        break;
    }
    case kLatency:
    case kASDT: {
        if (value != nullptr && !value->isNull() && !value->isString()) {
            status = kAudioHardwareUnspecifiedError;
            break;
        }
        const std::string text = value != nullptr && value->isString() ? *value->asString() : std::string();
        std::lock_guard lock(stateMutex_);
        if (selector == kLatency) {
            // The standard latency property answers from this field too, for scopes other than
            // input.
            latency_ = static_cast<int32_t>(LTPropertyData::IntegerValue(text));
        } else {
            asdt_ = LTPropertyData::DoubleValue(text);
        }
        break;
    }
    case kVolumeScalars:
        // A missing value is passed on as a null one, which is not an array, so the writer refuses
        // it.
        status = WriteScalars(value != nullptr ? *value : fnd::Value());
        break;
    case kBalanceFix:
        // The device manager writes "1" or "0" (whether the output's balance is known to be shifted); the array
        // form sets the scalars as 'svls' does.
        if (value != nullptr && value->isString()) {
            balanceFix_.store(LTPropertyData::IntegerValue(*value->asString()) == 1);
        } else {
            status = WriteScalars(value != nullptr ? *value : fnd::Value());
        }
        break;
    case kRealDeviceBalanceLevels:
        status = WriteRealDeviceBalanceLevels(value != nullptr ? *value : fnd::Value());
        break;
    case kChannelLabels:
        status = WriteChannelLabels(value != nullptr ? *value : fnd::Value());
        break;
    case kGetAppVolumes: {
        bool applied = false;
        status = WriteClientVolumes(value != nullptr ? *value : fnd::Value(), applied);
        // Set even when the status is an error, if an earlier entry took effect.
        outReport = applied;
        return status;
    }
    default:
        return kAudioHardwareUnknownPropertyError;
    }
    // Cases that leave the switch with break report on success only, whether or not the value
    // differs from the old one.
    outReport = status == kAudioHardwareNoError;
    return status;
}

OSStatus LTAudioDevice::WriteScalars(const fnd::Value& value) {
    const fnd::Array* array = value.asArray();
    // Every element is checked, also those past the second, which are not used: [0.5, 0.5, "x"] is
    // refused whole.
    if (array == nullptr ||
        std::any_of(array->begin(), array->end(), [](const fnd::Value& v) { return !v.isReal() && !v.isInteger(); })) {
        return kAudioHardwareUnspecifiedError;
    }
    std::array<std::optional<float>, 2> levels;
    // Both levels are converted before either is stored, so a bad right level leaves the left one
    // alone. [2.0, -1.0] becomes 1.0 and 0.0, [0.3] sets the left side only, and an empty array
    // succeeds without a change.
    for (size_t i = 0; i < std::min(array->size(), levels.size()); ++i) {
        levels[i] = controlLevel((*array)[i]);
        if (!levels[i]) {
            return kAudioHardwareIllegalOperationError;
        }
    }
    // Both setters run under the device's lock so that an 'svls' read gets the pair of one write.
    std::lock_guard lock(stateMutex_);
    LTAudioControl& control = LTAudioControl::GetInstance();
    if (levels[0]) {
        control.SetLeftScalar(*levels[0]);
    }
    if (levels[1]) {
        control.SetRightScalar(*levels[1]);
    }
    return kAudioHardwareNoError;
}

// The last dictionary wins; a side it lacks keeps its scalar. A level that is no number at all refuses the whole
// write before anything changes.
OSStatus LTAudioDevice::WriteRealDeviceBalanceLevels(const fnd::Value& value) {
    const fnd::Array* array = value.asArray();
    if (array == nullptr ||
        std::any_of(array->begin(), array->end(), [](const fnd::Value& v) { return !v.isDictionary(); })) {
        return kAudioHardwareUnspecifiedError;
    }
    // Empty means that no dictionary named this side. [{dlvl 0.2, drvl 0.4}, {dlvl 0.6}] ends with
    // left 0.6 and right 0.4.
    std::optional<float> left;
    std::optional<float> right;
    for (const fnd::Value& levels : *array) {
        for (auto [key, side] : {std::pair{kLeftLevelKey, &left}, std::pair{kRightLevelKey, &right}}) {
            // A missing key, or a level of another type, is passed over without an error.
            if (const fnd::Value* level = levels.find(key); level != nullptr && level->isNumber()) {
                *side = controlLevel(*level);
                if (!*side) {
                    return kAudioHardwareIllegalOperationError;
                }
            }
        }
    }
    std::lock_guard lock(stateMutex_);
    LTAudioControl& control = LTAudioControl::GetInstance();
    if (left) {
        control.SetLeftScalar(*left);
    }
    if (right) {
        control.SetRightScalar(*right);
    }
    return kAudioHardwareNoError;
}

OSStatus LTAudioDevice::WriteChannelLabels(const fnd::Value& value) {
    const fnd::Array* array = value.asArray();
    if (array == nullptr ||
        std::any_of(array->begin(), array->end(), [](const fnd::Value& v) { return !v.isInteger(); })) {
        return kAudioHardwareUnspecifiedError;
    }
    std::vector<int32_t> labels;
    for (const fnd::Value& label : *array) {
        labels.push_back(static_cast<int32_t>(label.intValue()));
    }
    // Any number of labels is accepted and read back as 'cldf', but the channel layout uses them
    // only if there is one for each channel.
    std::lock_guard lock(stateMutex_);
    channelLabels_ = std::move(labels);
    return kAudioHardwareNoError;
}

// Dictionaries apply in order; the first bad one ends the write and keeps what the earlier ones set.
OSStatus LTAudioDevice::WriteClientVolumes(const fnd::Value& value, bool& outApplied) {
    const fnd::Array* array = value.asArray();
    if (array == nullptr) {
        return kAudioHardwareUnspecifiedError;
    }
    // Held for the whole array, so that a second write waits and entries of two writes do not mix.
    std::lock_guard lock(stateMutex_);
    for (const fnd::Value& entry : *array) {
        const fnd::Value* pid = entry.find(kProcessIDKey);
        const fnd::Value* bundle = entry.find(kBundleIDKey);
        const fnd::Value* volume = entry.find(kRelativeVolumeKey);
        const bool hasPID = pid != nullptr && pid->isInteger();
        const bool hasBundle = bundle != nullptr && bundle->isString();
        // An entry needs a process or a bundle and an integer volume from 0 to 100. If the third
        // of three entries says 101, the first two stay applied, the status is an error, and
        // outApplied is true so that the change is still reported.
        if ((!hasPID && !hasBundle) || volume == nullptr || !volume->isInteger() || volume->intValue() < 0 ||
            volume->intValue() > 100) {
            return kAudioHardwareUnspecifiedError;
        }
        std::optional<int32_t> processID;
        std::optional<std::string> bundleID;
        if (hasPID) {
            processID = static_cast<int32_t>(pid->intValue());
        }
        if (hasBundle) {
            bundleID = *bundle->asString();
        }
        LTClientsController::GetInstance().SetClientsRelativeVolume(processID, bundleID,
                                                                    static_cast<int32_t>(volume->intValue()));
        // Set after each entry, not at the end, so that it is right when a later entry returns
        // early.
        outApplied = true;
    }
    return kAudioHardwareNoError;
}

OSStatus LTAudioDevice::SetSharedMemory(bool enabled, bool& outChanged) {
    std::lock_guard lock(stateMutex_);
    // Both are remembered for comparison afterwards. Asking for "1" while the name is taken turns
    // the flag on and ConfigureDevice turns it off again: the status is a failure, and only the
    // first such attempt counts as a change, through the second flag.
    const bool before = sharedMemory_.load();
    const bool toldBefore = toldSharedNameTaken_.load();
    // Stored first, because ConfigureDevice reads the wanted mode from this flag and not from an
    // argument.
    sharedMemory_.store(enabled);
    const bool configured = ConfigureDevice();
    // The first time another user's object keeps the device out of shared memory, the programs hear of it too.
    outChanged = sharedMemory_.load() != before || toldSharedNameTaken_.load() != toldBefore;
    return configured ? kAudioHardwareNoError : kAudioHardwareUnspecifiedError;
}

// ---- Rings.

bool LTAudioDevice::ConfigureDevice() {
    const LTDriverConfig& config = LTDriverConfig::GetInstance();
    const double rate = LTAudioStream::GetInstance().SampleRate();
    // One second of frames: 48000 at 48000 Hz.
    const auto frames = static_cast<uint32_t>(rate);
    const uint32_t channels = config.GetChannelsPerFrame();
    // The name is fixed at initialisation, before the first configuration; the 'shms' set calls this holding the
    // state mutex.
    const std::string& name = sharedRingName_;
    // On the 'shms' path stateMutex_ is already held, so the order is state first, then configure.
    // Taking the state mutex below this line would deadlock there.
    std::lock_guard lock(configureMutex_);
    const bool shared = sharedMemory_.load();
    if (const RingState* now = ownedRing_.get(); now != nullptr && now->ring.Exists() &&
                                                 now->ring.IsShared() == shared && now->ring.Frames() == frames &&
                                                 now->ring.Channels() == channels) {
        // Nothing changes: what plays in the ring, and whoever reads it, go on undisturbed.
        return true;
    }
    // The new state is filled in completely before any cycle can see it. Until ReplaceRing runs,
    // cycles go on with the old one.
    auto next = std::make_unique<RingState>();
    // Host ticks are nanoseconds.
    next->hostTicksPerFrame = 1e9 / rate;
    // The length is kept beside the ticks per frame, so that GetZeroTimeStamp gets a matching pair
    // from one pointer and not one old and one new value.
    next->length = frames;
    // Requests raised so far were meant for the ring being replaced. Counting them as done keeps
    // the next cycle from carrying them out on the new one.
    next->clearsDone = clears_.load();
    next->restartsDone = restarts_.load();
    if (ownedRing_) {
        // The new shared ring takes the name; the old one keeps its mapping until no cycle holds it.
        ownedRing_->ring.ReleaseName();
    }
    bool configured = true;
    if (shared) {
        const LTAudioRing::SharedOutcome made = next->ring.ConfigureShared(name, frames, channels);
        if (made != LTAudioRing::SharedOutcome::Made) {
            // Without a shared ring the device goes back to its private one rather than drop every buffer.
            sharedMemory_.store(false);
            configured = false;
        }
        if (made == LTAudioRing::SharedOutcome::NameTaken) {
            TellSharedNameTaken(name);
        }
    }
    // Reached when a private ring was asked for and when the shared one failed. The call stands
    // left of the && so that the private ring is made even after a failure, while the result still
    // says that the shared switch did not succeed.
    if (!next->ring.IsShared()) {
        configured = next->ring.ConfigurePrivate(frames, channels) && configured;
    }
    // A copy for property reads, which need the length without holding a ring.
    ringLength_.store(frames);
    ReplaceRing(std::move(next));
    return configured;
}

// Told once a run: the name stays taken until its owner lets go, and every later attempt would say the same.
void LTAudioDevice::TellSharedNameTaken(const std::string& name) {
    // The exchange lets just one caller through, even if two arrive together.
    if (toldSharedNameTaken_.exchange(true)) {
        return;
    }
    fnd::Log::write(fnd::LogLevel::Error, kLogComponent,
                    "another user on this computer holds the sound device's shared memory (" + name +
                        "), so sound from other programs may not reach Orvo 3D through it; the device keeps the "
                        "sound in its own memory instead");
}

// Gives up the shared name and puts an unconfigured state in place of the ring. The pointer is not
// left null, and a later ConfigureDevice finds no existing ring and builds one.
void LTAudioDevice::CleanupPreviousConfiguration() {
    std::lock_guard lock(configureMutex_);
    if (ownedRing_) {
        ownedRing_->ring.ReleaseName();
    }
    auto empty = std::make_unique<RingState>();
    empty->clearsDone = clears_.load();
    empty->restartsDone = restarts_.load();
    ReplaceRing(std::move(empty));
}

void LTAudioDevice::ReplaceRing(std::unique_ptr<RingState> next) {
    // Published before the drain: a cycle that enters from here on finds the new ring, so once the
    // gate has drained nobody uses the old one. In the reverse order a cycle could pick up the old
    // ring after the wait. The caller holds configureMutex_, so replacements do not overlap.
    ring_.store(next.get(), std::memory_order_seq_cst);
    // Keeps the old state alive until the drain is over; assigning straight to ownedRing_ would
    // free it under a running cycle.
    std::unique_ptr<RingState> old = std::exchange(ownedRing_, std::move(next));
    ringGate_.Drain();
    // Unmapped and freed here, on the configuring thread, never on a cycle's.
    old.reset();
}

void LTAudioDevice::InitializeBuffer(size_t bytes) {
    // The byte count is stored before the counter is raised with release, and TakeRequests reads
    // them in the opposite order with acquire. A cycle that sees the request therefore sees its
    // size, or that of a later one.
    clearBytes_.store(bytes, std::memory_order_relaxed);
    clears_.fetch_add(1, std::memory_order_release);
}

size_t LTAudioDevice::RingBufferSize() const {
    // With 48000 frames of 8 bytes each this is 384000 bytes.
    return size_t{ringLength_.load()} * LTDriverConfig::FrameSizeInBytes();
}

// real-time
void LTAudioDevice::TakeRequests(RingState& state) noexcept {
    // Counters are compared for difference, so several requests since the last operation are met
    // by one action. Only the I/O side writes the done values of the live ring, which lets it do
    // without a lock.
    if (const uint64_t restarts = restarts_.load(std::memory_order_acquire); restarts != state.restartsDone) {
        state.restartsDone = restarts;
        state.ring.Zero();
        state.ring.ResetTimeline();
        // NaN is unequal to every sample time, so the next mix is sure to begin a new cycle in
        // NoteClientMixed, even at time 0.
        state.mixCycle = std::numeric_limits<double>::quiet_NaN();
        state.mixedCount = 0;
    }
    // Comes after the restart, which has already zeroed the whole ring; a clear leaves the
    // timeline as it is.
    if (const uint64_t clears = clears_.load(std::memory_order_acquire); clears != state.clearsDone) {
        state.clearsDone = clears;
        state.ring.Zero(clearBytes_.load(std::memory_order_relaxed));
    }
}

// real-time
void LTAudioDevice::WriteMixedOutputData(uint32_t frames, double outputSampleTime, const float* samples) noexcept {
    const RingHold hold(*this);
    if (RingState* state = hold.get()) {
        TakeRequests(*state);
        // A result above zero is taken as sound and may turn the activity flag on. Neither client
        // volumes nor the record of who has mixed plays a part on this path.
        if (state->ring.Mix(outputSampleTime, samples, frames) > 0) {
            NoteActivity();
        }
    }
}

// real-time
void LTAudioDevice::ReadInputData(uint32_t frames, double inputSampleTime, float* buffer) noexcept {
    // Reads the ring whether or not it is shared, unlike the read in DoIOOperation. With no ring
    // the buffer is left untouched.
    const RingHold hold(*this);
    if (RingState* state = hold.get()) {
        TakeRequests(*state);
        state->ring.Read(inputSampleTime, buffer, frames);
    }
}

// ---- I/O.

OSStatus LTAudioDevice::StartIO(ObjectID deviceID, uint32_t clientID) {
    if (deviceID != kObjectID_Device) {
        return kAudioHardwareBadObjectError;
    }
    // Starts and stops take turns, so the count, the running clients and the clock's anchor change
    // as one step.
    std::lock_guard io(ioMutex_);
    const uint64_t count = ioCount_.load();
    if (count == kMaximumIOCount) {
        return kAudioHardwareIllegalOperationError;
    }
    if (count == 0) {
        // Only the first client starts the clock and a clean ring (which the cycle makes before its next operation).
        // Later ones join what is playing.
        PlugInHostRef host = Host();
        const uint64_t anchor = host != nullptr && host->HostTime != nullptr ? host->HostTime(host) : 0;
        // The sequence is even at rest and odd while the anchor moves: from 4 it goes to 5 and
        // then to 6. A reader that meets an odd number, or two different ones, knows the line was
        // in motion.
        const uint32_t sequence = clockSequence_.load(std::memory_order_relaxed);
        clockSequence_.store(sequence + 1, std::memory_order_relaxed);
        // Keeps the anchor from becoming visible before the odd sequence; without it a reader
        // could take the new anchor for part of the old line.
        std::atomic_thread_fence(std::memory_order_release);
        anchorHostTime_.store(anchor, std::memory_order_relaxed);
        // A stamp asked for while the sequence is odd is answered from these two, so they are
        // moved to the new start as well.
        lastZeroSampleTime_.store(0);
        lastZeroHostTime_.store(anchor);
        clockSequence_.store(sequence + 2, std::memory_order_release);
        // The ring belongs to the I/O thread, so the start only raises the counter.
        restarts_.fetch_add(1, std::memory_order_release);
    }
    // NoteClientMixed waits for every client in this list before it publishes a cycle.
    running_.Start(clientID);
    ioCount_.store(count + 1);
    return kAudioHardwareNoError;
}

OSStatus LTAudioDevice::StopIO(ObjectID deviceID, uint32_t clientID) {
    if (deviceID != kObjectID_Device) {
        return kAudioHardwareBadObjectError;
    }
    std::lock_guard io(ioMutex_);
    const uint64_t count = ioCount_.load();
    // A stop without a start is refused, since the count would wrap to its maximum.
    if (count == 0) {
        return kAudioHardwareIllegalOperationError;
    }
    running_.Stop(clientID);
    // The clock is left alone when the count reaches 0; the next first start sets a new anchor.
    ioCount_.store(count - 1);
    return kAudioHardwareNoError;
}

// real-time
OSStatus LTAudioDevice::GetZeroTimeStamp(ObjectID deviceID, uint32_t, double* outSampleTime, uint64_t* outHostTime,
                                         uint64_t* outSeed) noexcept {
    if (deviceID != kObjectID_Device) {
        return kAudioHardwareBadObjectError;
    }
    if (outSampleTime == nullptr || outHostTime == nullptr || outSeed == nullptr) {
        return kAudioHardwareIllegalOperationError;
    }
    *outSeed = 1;
    // The sequence is read before the anchor and again after it. Only if both reads agree and are
    // even does the anchor belong to one whole start.
    const uint32_t sequence = clockSequence_.load(std::memory_order_acquire);
    const uint64_t anchor = anchorHostTime_.load(std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_acquire);
    // Keeps the state alive while its length and ticks per frame are used, even if the ring is
    // replaced meanwhile.
    const RingHold hold(*this);
    const RingState* state = hold.get();
    if ((sequence & 1u) != 0 || clockSequence_.load(std::memory_order_relaxed) != sequence || state == nullptr ||
        state->length == 0) {
        // The line is being moved (a start on another thread): the last stamp stands meanwhile.
        *outSampleTime = lastZeroSampleTime_.load();
        *outHostTime = lastZeroHostTime_.load();
        return kAudioHardwareNoError;
    }
    PlugInHostRef host = Host();
    const uint64_t now = host != nullptr && host->HostTime != nullptr ? host->HostTime(host) : 0;
    const uint32_t length = state->length;
    // 48000 frames at 48000 Hz come to 1e9 ticks, one second.
    const double period = length * state->hostTicksPerFrame;
    // Each start adds 2 to the sequence, so half of it numbers the starts: 6 is the third.
    const uint64_t start = sequence / 2;
    // One atomic packs the start's number in the upper 32 bits and the periods since then in the
    // lower: start 3 after 5 periods is 0x0000000300000005. If the upper half names an older
    // start, the count begins at 0, so StartIO does not have to reset it.
    const uint64_t stamp = stampCount_.load(std::memory_order_relaxed);
    uint64_t count = (stamp >> 32) == (start & 0xffffffffu) ? (stamp & 0xffffffffu) : 0;
    // At most one period a call: the server asks at least once a period.
    if (anchor + static_cast<uint64_t>(period * static_cast<double>(count + 1)) <= now) {
        ++count;
    }
    stampCount_.store(((start & 0xffffffffu) << 32) | (count & 0xffffffffu), std::memory_order_relaxed);
    *outSampleTime = static_cast<double>(count * length);
    *outHostTime = static_cast<uint64_t>(static_cast<double>(count) * period) + anchor;
    // Kept for a later call that finds the line in motion or has no ring to measure with.
    lastZeroSampleTime_.store(*outSampleTime);
    lastZeroHostTime_.store(*outHostTime);
    return kAudioHardwareNoError;
}

OSStatus LTAudioDevice::WillDoIOOperation(ObjectID deviceID, uint32_t, uint32_t operationID, bool* outWillDo,
                                          bool* outWillDoInPlace) const noexcept {
    if (deviceID != kObjectID_Device) {
        return kAudioHardwareBadObjectError;
    }
    // The host is asked for just these two operations: the mix puts a client's output into the
    // ring and the read takes input from it.
    const bool willDo = operationID == kPlugInIOOperationReadInput || operationID == kPlugInIOOperationMixOutput;
    if (outWillDo != nullptr) {
        *outWillDo = willDo;
    }
    if (outWillDoInPlace != nullptr) {
        *outWillDoInPlace = true;
    }
    return kAudioHardwareNoError;
}

// real-time
OSStatus LTAudioDevice::BeginIOOperation(ObjectID deviceID, uint32_t clientID, uint32_t, uint32_t,
                                         const PlugInIOCycleInfo*) noexcept {
    if (deviceID != kObjectID_Device) {
        return kAudioHardwareBadObjectError;
    }
    // Enters the client in the open activity window, from which 'acls' is answered once the window
    // has closed.
    LTActiveClientsList::GetInstance().DidStartIOForClient(clientID);
    return kAudioHardwareNoError;
}

// real-time
void LTAudioDevice::NoteActivity() noexcept {
    bool expected = false;
    // Only the step from false to true reports, so continuing sound does not send a change every
    // cycle. The flag falls again through an 'ioac' write or SetIOEnabled.
    if (ioActive_.compare_exchange_strong(expected, true)) {
        ReportChanges(kObjectID_Device, {global(kIOActive)});
    }
}

// real-time
OSStatus LTAudioDevice::DoIOOperation(ObjectID deviceID, ObjectID streamID, uint32_t clientID, uint32_t operationID,
                                      uint32_t frames, const PlugInIOCycleInfo* cycleInfo, void* mainBuffer,
                                      void*) noexcept {
    auto* buffer = static_cast<float*>(mainBuffer);
    const LTClientsController::IOInfo client = LTClientsController::GetInstance().GetIOInfo(clientID);
    // The host player's own sound counts here only while it says it is active; the ring's check sees everything.
    if (!ioActive_.load() && buffer != nullptr && frames > 0 && (!client.isHostPlayer || hostPlayerActive_.load())) {
        // Looks at the first two samples only. NaN needs its own test: with NaN first and 0 second
        // the comparison is false, the larger value comes out as 0, and the NaN would be missed.
        const float larger = buffer[0] > buffer[1] ? buffer[0] : buffer[1];
        if (larger != 0 || std::isnan(buffer[0]) || std::isnan(buffer[1])) {
            NoteActivity();
        }
    }
    if (deviceID != kObjectID_Device || (streamID != kObjectID_Stream_Input && streamID != kObjectID_Stream_Output)) {
        return kAudioHardwareBadObjectError;
    }
    // Nothing to move is not an error, and the cycle goes on.
    if (buffer == nullptr || cycleInfo == nullptr) {
        return kAudioHardwareNoError;
    }
    // Held to the end of the operation, so that the ring cannot be unmapped under the mix or the
    // read.
    const RingHold hold(*this);
    RingState* state = hold.get();
    if (state == nullptr) {
        return kAudioHardwareNoError;
    }
    // Comes before the ring is touched: otherwise the first mix after a start would land on old
    // sound and be wiped by the restart one operation later.
    TakeRequests(*state);
    if (operationID == kPlugInIOOperationMixOutput) {
        if (clientVolumeApplied_.load()) {
            // Changes the client's buffer in place, before the mix, because afterwards its share
            // can no longer be told from the others'.
            ApplyVolume(buffer, frames, clientID);
        }
        if (state->ring.Mix(cycleInfo->outputTime.sampleTime, buffer, frames) > 0) {
            NoteActivity();
        }
        // Has to follow the mix, since it may publish the cycle, and a publication before it would
        // leave this client's sound out.
        NoteClientMixed(*state, clientID, cycleInfo->outputTime.sampleTime);
    } else if (operationID == kPlugInIOOperationReadInput && !state->ring.IsShared()) {
        // Only a private ring is read back for the host. With a shared ring the input buffer stays
        // as the host passed it.
        state->ring.Read(cycleInfo->inputTime.sampleTime, buffer, frames);
    }
    return kAudioHardwareNoError;
}

// real-time
void LTAudioDevice::NoteClientMixed(RingState& state, uint32_t clientID, double outputSampleTime) noexcept {
    // A new output time means a new cycle, and the list of those who have mixed starts over.
    if (outputSampleTime != state.mixCycle) {
        state.mixCycle = outputSampleTime;
        state.mixedCount = 0;
    }
    const auto begin = state.mixed.begin();
    const auto mixedEnd = begin + static_cast<std::ptrdiff_t>(state.mixedCount);
    // A client that mixes twice is entered once. When the array is full further clients are not
    // recorded, so a cycle with more running clients than places is not published from here.
    if (std::find(begin, mixedEnd, clientID) == mixedEnd && state.mixedCount < state.mixed.size()) {
        state.mixed[state.mixedCount++] = clientID;
    }
    // A client that started after the cycle began, or was skipped, holds the position back until the next cycle
    // begins; the ring publishes it then.
    bool everyone = true;
    running_.Read([&](std::span<const LTRunningClients::Entry> clients) {
        // Taken anew from the count, since this client may just have been added and the earlier
        // end would leave it out.
        const auto end = begin + static_cast<std::ptrdiff_t>(state.mixedCount);
        for (const auto& client : clients) {
            if (std::find(begin, end, client.clientID) == end) {
                everyone = false;
                return;
            }
        }
    });
    // With clients 3 and 7 running, the mix of 3 finds 7 missing and publishes nothing; the mix of
    // 7 completes the cycle and publishes it.
    if (everyone) {
        state.ring.Publish();
    }
}

OSStatus LTAudioDevice::EndIOOperation(ObjectID deviceID, uint32_t, uint32_t, uint32_t,
                                       const PlugInIOCycleInfo*) const noexcept {
    return deviceID == kObjectID_Device ? kAudioHardwareNoError : kAudioHardwareBadObjectError;
}

// real-time
void LTAudioDevice::ApplyVolume(float* buffer, uint32_t frames, uint32_t clientID) const noexcept {
    const float volume = LTClientsController::GetInstance().GetIOInfo(clientID).volume;
    // Full volume leaves the samples exactly as they are, values beyond the range included.
    if (volume == 1.0f || buffer == nullptr) {
        return;
    }
    // The samples are interleaved, so one pass over frames times channels covers every channel.
    const size_t samples = size_t{frames} * LTDriverConfig::GetChannelsPerFrame();
    for (size_t i = 0; i < samples; ++i) {
        // The product is limited to full scale: 3.0 at volume 0.5 gives 1.5 and is stored as 1.0.
        buffer[i] = std::clamp(buffer[i] * volume, -1.0f, 1.0f);
    }
}

// Reports every time, also when the flag already had this value, unlike NoteActivity.
void LTAudioDevice::SetIOEnabled(bool enabled) {
    ioActive_.store(enabled);
    ReportChanges(kObjectID_Device, {global(kIOActive)});
}

bool LTAudioDevice::IsIOEnabled() const {
    return ioActive_.load();
}

bool LTAudioDevice::CheckForSilence(const float* buffer) const {
    return buffer == nullptr || std::max(buffer[0], buffer[1]) == 0;
}

/*
 * Answers property queries about a simulated audio device and its streams, and applies property
 * sets to the same state. answer() picks the device or one of its streams by object id and builds
 * the reply from the description, the stream lists and, for an aggregate, the aggregate data.
 * set() first consults answer() and isSettable(), then validates the value, stores it and appends
 * what changed to the caller's list; it notifies nobody itself. The sample rate is held once for
 * the device, so setting a stream's format comes down to setSampleRate(). Nothing here locks, so
 * the caller must keep sets apart from concurrent reads such as outputGains(); changesIO() names
 * the selectors concerned.
 */
#include "platform/audio/hal/sim/SimulatedDevice.h"

#include "platform/audio/hal/Properties.h"
#include "platform/audio/hal/StreamConfiguration.h"
#include "platform/audio/hal/StreamRangedDescription.h"
#include "platform/audio/units/ChannelLayout.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace hal {

namespace {

// The floor shared by both conversions and by the reported decibel range. A scalar of 0 has no
// finite decibel value, so it maps to this one, and this one maps back to 0.
constexpr float kMinimumDecibels = -96.0f;
// The order matters: a direction with n channels takes the first n labels, so three channels
// become left, right and center.
constexpr std::array<uint32_t, 8> kDefaultLabels = {au::kChannelLabelLeft,
                                                    au::kChannelLabelRight,
                                                    au::kChannelLabelCenter,
                                                    au::kChannelLabelLFEScreen,
                                                    au::kChannelLabelLeftSurround,
                                                    au::kChannelLabelRightSurround,
                                                    au::kChannelLabelLeftSideSurround,
                                                    au::kChannelLabelRightSideSurround};

// Every scope other than input, the global one included, counts as output wherever this result
// picks a direction.
bool isInput(PropertyScope scope) {
    return scope == kAudioObjectPropertyScopeInput;
}

float toDecibels(float scalar) {
    return scalar <= 0.0f ? kMinimumDecibels : std::max(kMinimumDecibels, 20.0f * std::log10(std::min(scalar, 1.0f)));
}

// Inverse of toDecibels() within its range: -20 gives 0.1, anything above 0 gives 1.0, and -96 or
// less gives exactly 0 rather than a tiny remainder.
float toScalar(float decibels) {
    return decibels <= kMinimumDecibels ? 0.0f : std::pow(10.0f, std::min(decibels, 0.0f) / 20.0f);
}

// Reads a fixed-size value passed as bytes. It fails, leaving out untouched, when the request
// carries a value by reference, has no data, or differs from T in size either way; callers report
// that as a size error.
template <typename T> bool readExact(const SimulatedDevice::SetRequest& request, T& out) {
    if (request.value != nullptr || request.data == nullptr || request.size != sizeof(T)) {
        return false;
    }
    // Copying instead of casting the pointer means the caller's buffer needs no particular
    // alignment.
    std::memcpy(&out, request.data, sizeof(T));
    return true;
}

// Keeps the order of the UIDs; an empty list gives an empty array, not a missing value.
fnd::Value uidArray(const std::vector<std::string>& uids) {
    fnd::Value list = fnd::Value::array();
    for (const auto& uid : uids) {
        list.push_back(uid);
    }
    return list;
}

} // namespace

// The device starts alive, not an aggregate, and without streams, I/O thread or recording. The
// owner adds the streams through streams(), and until then the stream-dependent answers are empty
// or absent.
SimulatedDevice::SimulatedDevice(ObjectID id, DeviceDescription description)
    : id_(id), description_(std::move(description)), io_(std::make_unique<DeviceIO>(id)) {}

bool SimulatedDevice::ownsStream(ObjectID id) const {
    return findStream(id) != nullptr;
}

// Searches inputs, then outputs. The pointer refers into the stream vectors, so it must not be
// kept across a change to them.
const SimulatedDevice::Stream* SimulatedDevice::findStream(ObjectID id) const {
    for (const auto* list : {&inputStreams_, &outputStreams_}) {
        for (const auto& s : *list) {
            if (s.id == id) {
                return &s;
            }
        }
    }
    return nullptr;
}

// Needs an id that belongs to this device, since the final return is no substitute for a failed
// search. set() meets this because answer() has already found the stream.
SimulatedDevice::Stream& SimulatedDevice::mutableStream(ObjectID id) {
    for (auto* list : {&inputStreams_, &outputStreams_}) {
        for (auto& s : *list) {
            if (s.id == id) {
                return s;
            }
        }
    }
    return outputStreams_.front();
}

// Stands in for the whole direction where a device property describes a single stream, such as the
// stream format. Global scope yields the first output stream, and a direction without streams
// yields null.
const SimulatedDevice::Stream* SimulatedDevice::firstStream(PropertyScope scope) const {
    const auto& list = streams(isInput(scope));
    return list.empty() ? nullptr : &list.front();
}

// One entry per stream in list order, so a stereo and a mono stream give {2, 1}. Inactive streams
// are included.
std::vector<uint32_t> SimulatedDevice::streamChannels(bool input) const {
    std::vector<uint32_t> channels;
    for (const auto& s : streams(input)) {
        channels.push_back(s.channels);
    }
    return channels;
}

// The rate comes from the device and just the channel count from the stream, so all streams follow
// a rate change at once without being updated.
au::StreamDescription SimulatedDevice::formatOf(const Stream& stream) const {
    return au::StreamDescription::float32(description_.sampleRate, stream.channels, true);
}

// Ignores the selector, so one entry serves the scalar, decibel and range properties. Scope and
// element must match exactly: a query for element 0 does not fall through to the entry of a
// channel.
const DeviceDescription::Volume* SimulatedDevice::findVolume(const PropertyAddress& address) const {
    for (const auto& v : description_.volumes) {
        if (v.scope == address.scope && v.element == address.element) {
            return &v;
        }
    }
    return nullptr;
}

// Same matching as findVolume(): exact scope and element, selector ignored.
const DeviceDescription::Mute* SimulatedDevice::findMute(const PropertyAddress& address) const {
    for (const auto& m : description_.mutes) {
        if (m.scope == address.scope && m.element == address.element) {
            return &m;
        }
    }
    return nullptr;
}

// Unlike the volume and mute lookups, this leaves the comparison to the stored address's
// matches(). The first match wins, and the result is mutable so that the caller can change the
// property in place.
CustomProperty* SimulatedDevice::findCustom(const PropertyAddress& address) {
    for (auto& p : description_.customProperties) {
        if (p.address.matches(address)) {
            return &p;
        }
    }
    return nullptr;
}

// Gives one label per channel of the direction. A stored layout is used only when its length
// equals the channel count; otherwise defaults are built. With two stored labels and six output
// channels, the answer is the first six default labels.
std::vector<uint32_t> SimulatedDevice::layoutLabels(bool input) const {
    uint32_t channels = 0;
    for (const auto& s : streams(input)) {
        channels += s.channels;
    }
    if (description_.channelLayout.size() == channels) {
        return description_.channelLayout;
    }
    std::vector<uint32_t> labels;
    for (uint32_t i = 0; i < channels; ++i) {
        // A single channel is mono rather than left. Channels beyond the eight default labels are
        // marked unknown, so the list still has one entry per channel.
        labels.push_back(channels == 1 ? au::kChannelLabelMono
                                       : (i < kDefaultLabels.size() ? kDefaultLabels[i] : au::kChannelLabelUnknown));
    }
    return labels;
}

// Returns one linear factor per output channel, counted through the output streams in order
// whether or not they are active. A missing volume counts as 1 and a missing mute as not muted.
std::vector<float> SimulatedDevice::outputGains() const {
    std::vector<float> gains;
    const PropertyScope out = kAudioObjectPropertyScopeOutput;
    // Element 0 holds the main control, and elements from 1 upward hold the single channels, hence
    // c + 1 below.
    const auto* mainVolume = findVolume({kAudioDevicePropertyVolumeScalar, out, 0});
    const auto* mainMute = findMute({kAudioDevicePropertyMute, out, 0});
    uint32_t channels = 0;
    for (const auto& s : outputStreams_) {
        channels += s.channels;
    }
    for (uint32_t c = 0; c < channels; ++c) {
        const auto* volume = findVolume({kAudioDevicePropertyVolumeScalar, out, c + 1});
        const auto* mute = findMute({kAudioDevicePropertyMute, out, c + 1});
        // Main and channel volume multiply: 0.5 and 0.8 give 0.4. Either mute then forces 0, and
        // the pan step cannot raise it again.
        float g = (mainVolume ? mainVolume->scalar : 1.0f) * (volume ? volume->scalar : 1.0f);
        if ((mainMute && mainMute->muted) || (mute && mute->muted)) {
            g = 0.0f;
        }
        const float pan = description_.stereoPan;
        // A negative pan means the device has no pan control. Pan touches just the first two
        // channels and needs both to exist.
        if (pan >= 0.0f && channels >= 2 && c < 2) {
            // Only the side panned away from is turned down. At 0.5 both factors are 1; at 0.75
            // the left gets 2 * 0.25 = 0.5 while the right, 1.5, is capped at 1.
            g *= c == 0 ? std::min(1.0f, 2.0f * (1.0f - pan)) : std::min(1.0f, 2.0f * pan);
        }
        gains.push_back(g);
    }
    return gains;
}

// An id that is neither the device nor one of its streams gets nullopt, the same as a property the
// object lacks. set() relies on this to reject both cases.
std::optional<PropertyAnswer> SimulatedDevice::answer(ObjectID object, const PropertyAddress& address) const {
    if (object == id_) {
        return answerDevice(address);
    }
    const Stream* stream = findStream(object);
    return stream ? answerStream(*stream, address) : std::nullopt;
}

std::optional<PropertyAnswer> SimulatedDevice::answerDevice(const PropertyAddress& a) const {
    const DeviceDescription& d = description_;
    const bool in = isInput(a.scope);
    const bool global = a.scope == kAudioObjectPropertyScopeGlobal;
    // Lists inputs before outputs, each in stream order.
    auto ids = [&](bool wantInput, bool wantOutput) {
        std::vector<ObjectID> list;
        for (const auto& s : inputStreams_) {
            if (wantInput) {
                list.push_back(s.id);
            }
        }
        for (const auto& s : outputStreams_) {
            if (wantOutput) {
                list.push_back(s.id);
            }
        }
        return list;
    };
    // Total for the queried direction, with global scope counting the outputs. It keeps a device
    // from being offered as a default for a direction in which it has no channels, whatever its
    // description allows.
    const uint32_t scopeChannels = StreamConfiguration(streamChannels(in)).totalChannels();
    switch (a.selector) {
    case kAudioObjectPropertyBaseClass:
        return PropertyAnswer::of(kAudioObjectClassID);
    case kAudioObjectPropertyClass:
        return PropertyAnswer::of(isAggregate() ? kAudioAggregateDeviceClassID : kAudioDeviceClassID);
    case kAudioObjectPropertyOwner:
        return PropertyAnswer::of(kAudioObjectSystemObject);
    case kAudioObjectPropertyName:
        return PropertyAnswer::reference(fnd::Value(d.name));
    case kAudioObjectPropertyManufacturer:
        return PropertyAnswer::reference(fnd::Value(d.manufacturer));
    case kAudioDevicePropertyDeviceName:
        return PropertyAnswer::cString(d.name);
    case kAudioDevicePropertyDeviceUID:
        return PropertyAnswer::reference(fnd::Value(d.uid));
    case kAudioDevicePropertyModelUID:
        // A device described without a model UID reports its own UID instead.
        return PropertyAnswer::reference(fnd::Value(d.modelUID.empty() ? d.uid : d.modelUID));
    case kAudioDevicePropertyTransportType:
        // An aggregate reports the aggregate transport and ignores the transport in its
        // description.
        return PropertyAnswer::of(isAggregate() ? kAudioDeviceTransportTypeAggregate : d.transportType);
    case kAudioDevicePropertyRelatedDevices:
        return PropertyAnswer::list(std::vector<ObjectID>{id_});
    case kAudioDevicePropertyClockDomain:
        return PropertyAnswer::of(d.clockDomain);
    case kAudioDevicePropertyDeviceIsAlive:
        return PropertyAnswer::of(uint32_t{alive_ ? 1u : 0u});
    case kAudioDevicePropertyDeviceIsRunning:
        return PropertyAnswer::of(uint32_t{io_->isRunning() ? 1u : 0u});
    case kAudioDevicePropertyDeviceCanBeDefaultDevice:
        return PropertyAnswer::of(
            uint32_t{scopeChannels > 0 && (in ? d.canBeDefaultInput : d.canBeDefaultOutput) ? 1u : 0u});
    // System sounds need an output, so input scope always answers 0.
    case kAudioDevicePropertyDeviceCanBeDefaultSystemDevice:
        return PropertyAnswer::of(uint32_t{!in && scopeChannels > 0 && d.canBeDefaultSystemOutput ? 1u : 0u});
    case kAudioDevicePropertyLatency:
        return PropertyAnswer::of(in ? d.inputLatency : d.outputLatency);
    case kAudioDevicePropertySafetyOffset:
        return PropertyAnswer::of(in ? d.inputSafetyOffset : d.outputSafetyOffset);
    case kAudioDevicePropertyStreams:
    case kAudioObjectPropertyOwnedObjects:
        // Global scope is handled separately here because it means both directions, whereas the in
        // flag alone would reduce it to the outputs.
        return PropertyAnswer::list(global ? ids(true, true) : ids(in, !in));
    case kAudioDevicePropertyNominalSampleRate:
        return PropertyAnswer::of(d.sampleRate);
    case kAudioDevicePropertyAvailableNominalSampleRates: {
        std::vector<ValueRange> ranges;
        for (double r : d.availableSampleRates) {
            // Each supported rate becomes a range of zero width, so 44100 and 48000 are reported
            // as two single rates and not as everything between them.
            ranges.push_back({r, r});
        }
        return PropertyAnswer::list(ranges);
    }
    case kAudioDevicePropertyIcon:
        // Without an icon the property is absent rather than empty.
        return d.iconURL.empty() ? std::nullopt : std::optional(PropertyAnswer::reference(fnd::Value(d.iconURL)));
    case kAudioDevicePropertyIsHidden:
        return PropertyAnswer::of(uint32_t{d.hidden ? 1u : 0u});
    case kAudioDevicePropertyPreferredChannelsForStereo:
        return PropertyAnswer::of(d.preferredStereoChannels);
    case kAudioDevicePropertyPreferredChannelLayout:
        return PropertyAnswer::bytes(au::ChannelLayout::fromLabels(layoutLabels(in)).toBytes());
    case kAudioDevicePropertyBufferFrameSize:
        return PropertyAnswer::of(d.bufferFrameSize);
    case kAudioDevicePropertyBufferFrameSizeRange:
        return PropertyAnswer::of(d.bufferFrameSizeRange);
    case kAudioDevicePropertyStreamConfiguration:
        return PropertyAnswer::bytes(StreamConfiguration(streamChannels(in)).toBytes());
    case kAudioDevicePropertyStreamFormat: {
        const Stream* s = firstStream(a.scope);
        return s ? std::optional(PropertyAnswer::of(formatOf(*s))) : std::nullopt;
    }
    case kAudioDevicePropertyDataSource: {
        const uint32_t source = in ? d.inputDataSource : d.outputDataSource;
        // A source of 0 means none is selected, and the property is then absent for that
        // direction.
        return source ? std::optional(PropertyAnswer::of(source)) : std::nullopt;
    }
    case kAudioDevicePropertyDataSources:
        return d.availableDataSources.empty() ? std::nullopt
                                              : std::optional(PropertyAnswer::list(d.availableDataSources));
    case kAudioDevicePropertyVolumeScalar:
    case kAudioDevicePropertyVolumeDecibels:
    case kAudioDevicePropertyVolumeRangeDecibels: {
        const auto* v = findVolume(a);
        if (v == nullptr) {
            return std::nullopt;
        }
        if (a.selector == kAudioDevicePropertyVolumeRangeDecibels) {
            return PropertyAnswer::of(ValueRange{kMinimumDecibels, 0.0});
        }
        // Only the scalar is stored; decibels are worked out on each query, so the two cannot
        // drift apart.
        return PropertyAnswer::of(a.selector == kAudioDevicePropertyVolumeScalar ? v->scalar : toDecibels(v->scalar));
    }
    case kAudioDevicePropertyMute: {
        const auto* m = findMute(a);
        return m ? std::optional(PropertyAnswer::of(uint32_t{m->muted ? 1u : 0u})) : std::nullopt;
    }
    case kAudioDevicePropertyStereoPan:
        // Absent on the input side and when the stored pan is negative, the mark for no pan
        // control.
        return d.stereoPan >= 0.0f && !in ? std::optional(PropertyAnswer::of(d.stereoPan)) : std::nullopt;
    default:
        break;
    }
    // The selectors above apply to plain devices and aggregates alike; those below exist for
    // aggregates alone. This check must come before aggregate_ is dereferenced.
    if (!aggregate_) {
        return std::nullopt;
    }
    const Aggregate& g = *aggregate_;
    switch (a.selector) {
    case kAudioAggregateDevicePropertyFullSubDeviceList:
        return PropertyAnswer::reference(uidArray(g.subDeviceUIDs));
    case kAudioAggregateDevicePropertyActiveSubDeviceList:
        return PropertyAnswer::list(g.activeSubDevices);
    case kAudioAggregateDevicePropertyComposition:
        return PropertyAnswer::reference(g.composition);
    case kAudioAggregateDevicePropertyMainSubDevice:
        // The first sub-device in the list acts as the main one, so the order of subDeviceUIDs
        // matters.
        return PropertyAnswer::reference(fnd::Value(g.subDeviceUIDs.empty() ? std::string() : g.subDeviceUIDs[0]));
    case kAudioAggregateDevicePropertyTapList:
        return PropertyAnswer::reference(uidArray(g.tapUIDs));
    case kAudioAggregateDevicePropertySubTapList:
        return PropertyAnswer::list(g.activeTaps);
    default:
        return std::nullopt;
    }
}

// Scope and element play no part here: a stream answers the same for any of them.
std::optional<PropertyAnswer> SimulatedDevice::answerStream(const Stream& s, const PropertyAddress& a) const {
    switch (a.selector) {
    case kAudioObjectPropertyBaseClass:
        return PropertyAnswer::of(kAudioObjectClassID);
    case kAudioObjectPropertyClass:
        return PropertyAnswer::of(kAudioStreamClassID);
    case kAudioObjectPropertyOwner:
        return PropertyAnswer::of(id_);
    case kAudioObjectPropertyOwnedObjects:
        return PropertyAnswer::list(std::vector<ObjectID>{});
    case kAudioStreamPropertyIsActive:
        return PropertyAnswer::of(uint32_t{s.active ? 1u : 0u});
    case kAudioStreamPropertyDirection:
        return PropertyAnswer::of(uint32_t{s.isInput ? 1u : 0u});
    case kAudioStreamPropertyTerminalType:
        return PropertyAnswer::of(s.isInput ? kAudioStreamTerminalTypeMicrophone : kAudioStreamTerminalTypeSpeaker);
    case kAudioStreamPropertyStartingChannel:
        return PropertyAnswer::of(s.startingChannel);
    case kAudioStreamPropertyLatency:
        return PropertyAnswer::of(uint32_t{0});
    // Virtual and physical format are the same, so the simulation shows no conversion between
    // them.
    case kAudioStreamPropertyVirtualFormat:
    case kAudioStreamPropertyPhysicalFormat:
        return PropertyAnswer::of(formatOf(s));
    case kAudioStreamPropertyAvailableVirtualFormats:
    case kAudioStreamPropertyAvailablePhysicalFormats: {
        std::vector<StreamRangedDescription> formats;
        // One format per rate of the device, each with the stream's own channel count, which is
        // fixed as far as formats go; setFormat() enforces the same rule.
        for (double r : description_.availableSampleRates) {
            formats.push_back({au::StreamDescription::float32(r, s.channels, true), {r, r}});
        }
        return PropertyAnswer::list(formats);
    }
    default:
        return std::nullopt;
    }
}

// Takes any id other than the device's for a stream and does not check that the property exists,
// so set() calls answer() first.
bool SimulatedDevice::isSettable(ObjectID object, const PropertyAddress& a) const {
    if (object != id_) {
        return a.selector == kAudioStreamPropertyIsActive || a.selector == kAudioStreamPropertyVirtualFormat ||
               a.selector == kAudioStreamPropertyPhysicalFormat;
    }
    switch (a.selector) {
    case kAudioDevicePropertyNominalSampleRate:
    case kAudioDevicePropertyBufferFrameSize:
    case kAudioDevicePropertyPreferredChannelsForStereo:
    case kAudioDevicePropertyPreferredChannelLayout:
    case kAudioDevicePropertyStreamFormat:
        return true;
    case kAudioDevicePropertyDataSource:
        // With no list of sources to choose from, the current source can be read but not changed.
        return !description_.availableDataSources.empty();
    case kAudioDevicePropertyVolumeScalar:
    case kAudioDevicePropertyVolumeDecibels: {
        const auto* v = findVolume(a);
        return v && v->settable;
    }
    case kAudioDevicePropertyMute: {
        const auto* m = findMute(a);
        return m && m->settable;
    }
    case kAudioDevicePropertyStereoPan:
        return description_.stereoPanSettable;
    case kAudioAggregateDevicePropertyFullSubDeviceList:
    case kAudioAggregateDevicePropertyTapList:
        return isAggregate();
    default:
        return false;
    }
}

// Judges by selector alone, before the outcome is known, so it is also true for a set that will be
// refused or will change nothing.
bool SimulatedDevice::changesIO(PropertySelector selector) {
    switch (selector) {
    case kAudioDevicePropertyNominalSampleRate:
    case kAudioDevicePropertyBufferFrameSize:
    case kAudioDevicePropertyStreamFormat:
    case kAudioStreamPropertyPhysicalFormat:
    case kAudioDevicePropertyVolumeScalar:
    case kAudioDevicePropertyVolumeDecibels:
    case kAudioDevicePropertyMute:
    case kAudioDevicePropertyStereoPan:
    case kAudioAggregateDevicePropertyFullSubDeviceList:
    case kAudioAggregateDevicePropertyTapList:
        return true;
    default:
        return false;
    }
}

// The rate must equal a listed one exactly. Setting the current rate succeeds without recording a
// change, so repeated sets cause no notifications.
OSStatus SimulatedDevice::setSampleRate(double rate, std::vector<Change>& changes) {
    const auto& rates = description_.availableSampleRates;
    if (std::find(rates.begin(), rates.end(), rate) == rates.end()) {
        return kAudioHardwareIllegalOperationError;
    }
    if (rate == description_.sampleRate) {
        return kAudioHardwareNoError;
    }
    description_.sampleRate = rate;
    // The rate is part of every format, so the device reports its stream format in both scopes and
    // each stream reports both of its formats. One input and one output stream make three entries.
    changes.push_back({id_,
                       {{kAudioDevicePropertyNominalSampleRate},
                        {kAudioDevicePropertyStreamFormat, kAudioObjectPropertyScopeInput},
                        {kAudioDevicePropertyStreamFormat, kAudioObjectPropertyScopeOutput}}});
    for (const auto* list : {&inputStreams_, &outputStreams_}) {
        for (const auto& s : *list) {
            changes.push_back({s.id, {{kAudioStreamPropertyVirtualFormat}, {kAudioStreamPropertyPhysicalFormat}}});
        }
    }
    return kAudioHardwareNoError;
}

// Only the rate can really change. On a two-channel stream, float32 at 48000 with two channels
// moves the whole device to 48000, while one channel is refused as unsupported. A rate that is not
// listed fails in setSampleRate() with a different error.
OSStatus SimulatedDevice::setFormat(const SetRequest& request, const Stream* stream, std::vector<Change>& changes) {
    au::StreamDescription format;
    if (stream == nullptr) {
        return kAudioHardwareUnknownPropertyError;
    }
    if (!readExact(request, format)) {
        return kAudioHardwareBadPropertySizeError;
    }
    if (!format.isFloat32() || format.channelsPerFrame != stream->channels) {
        return kAudioDeviceUnsupportedFormatError;
    }
    return setSampleRate(format.sampleRate, changes);
}

// Checks run from existence to permission to the value itself, and each has its own error. State
// is written only after the last check, so a refused set leaves both the device and changes as
// they were. New entries are appended; changes is not cleared.
OSStatus SimulatedDevice::set(ObjectID object, const PropertyAddress& a, const SetRequest& request,
                              std::vector<Change>& changes) {
    if (!answer(object, a)) {
        return kAudioHardwareUnknownPropertyError;
    }
    if (!isSettable(object, a)) {
        return kAudioHardwareIllegalOperationError;
    }
    if (object != id_) {
        const Stream* stream = findStream(object);
        if (a.selector == kAudioStreamPropertyIsActive) {
            uint32_t active = 0;
            if (!readExact(request, active)) {
                return kAudioHardwareBadPropertySizeError;
            }
            Stream& s = mutableStream(object);
            // Any nonzero number means active, so both sides are compared as booleans; setting 2
            // on an active stream is no change.
            if (s.active != (active != 0)) {
                s.active = active != 0;
                changes.push_back({object, {{kAudioStreamPropertyIsActive}}});
            }
            return kAudioHardwareNoError;
        }
        // isSettable() lets through just the active flag and the two formats for a stream, so this
        // must be a format.
        return setFormat(request, stream, changes);
    }
    DeviceDescription& d = description_;
    const bool in = isInput(a.scope);
    switch (a.selector) {
    case kAudioDevicePropertyNominalSampleRate: {
        double rate = 0;
        return readExact(request, rate) ? setSampleRate(rate, changes) : kAudioHardwareBadPropertySizeError;
    }
    case kAudioDevicePropertyBufferFrameSize: {
        uint32_t frames = 0;
        if (!readExact(request, frames)) {
            return kAudioHardwareBadPropertySizeError;
        }
        // Both ends of the range are allowed. A size outside it is refused, not clamped, unlike
        // volume and pan.
        if (frames < d.bufferFrameSizeRange.minimum || frames > d.bufferFrameSizeRange.maximum) {
            return kAudioHardwareIllegalOperationError;
        }
        if (frames != d.bufferFrameSize) {
            d.bufferFrameSize = frames;
            changes.push_back({id_, {{kAudioDevicePropertyBufferFrameSize}}});
        }
        return kAudioHardwareNoError;
    }
    case kAudioDevicePropertyPreferredChannelsForStereo: {
        std::array<uint32_t, 2> pair{};
        if (!readExact(request, pair)) {
            return kAudioHardwareBadPropertySizeError;
        }
        d.preferredStereoChannels = pair;
        // Recorded even when the pair equals the old one, unlike most sets here.
        changes.push_back({id_, {{kAudioDevicePropertyPreferredChannelsForStereo, a.scope}}});
        return kAudioHardwareNoError;
    }
    case kAudioDevicePropertyPreferredChannelLayout: {
        // A layout varies in length, so readExact() does not fit; the same checks for byte data
        // are made here and the parser judges the size.
        if (request.value != nullptr || request.data == nullptr) {
            return kAudioHardwareBadPropertySizeError;
        }
        auto layout = au::ChannelLayout::fromBytes(request.data, request.size);
        if (!layout) {
            return kAudioHardwareBadPropertySizeError;
        }
        // Cleared only once parsing has succeeded. Just the labels are kept, and their number is
        // not compared with the channels: six labels on a stereo device are stored, but
        // layoutLabels() goes on answering left and right.
        d.channelLayout.clear();
        for (const auto& c : layout->descriptions()) {
            d.channelLayout.push_back(c.label);
        }
        changes.push_back({id_, {{kAudioDevicePropertyPreferredChannelLayout, a.scope}}});
        return kAudioHardwareNoError;
    }
    case kAudioDevicePropertyStreamFormat:
        return setFormat(request, firstStream(a.scope), changes);
    case kAudioDevicePropertyDataSource: {
        uint32_t source = 0;
        if (!readExact(request, source)) {
            return kAudioHardwareBadPropertySizeError;
        }
        const auto& list = d.availableDataSources;
        // Both directions choose from this one list, while the selected source is kept for each
        // separately.
        if (std::find(list.begin(), list.end(), source) == list.end()) {
            return kAudioHardwareIllegalOperationError;
        }
        uint32_t& current = in ? d.inputDataSource : d.outputDataSource;
        if (current != source) {
            current = source;
            changes.push_back({id_, {{kAudioDevicePropertyDataSource, a.scope}}});
        }
        return kAudioHardwareNoError;
    }
    case kAudioDevicePropertyVolumeScalar:
    case kAudioDevicePropertyVolumeDecibels: {
        float value = 0;
        if (!readExact(request, value)) {
            return kAudioHardwareBadPropertySizeError;
        }
        // Either form ends as a scalar from 0 to 1: a scalar of 1.5 is stored as 1, and -20 dB as
        // 0.1. Out-of-range volumes are therefore accepted and limited, not refused.
        const float scalar =
            a.selector == kAudioDevicePropertyVolumeScalar ? std::clamp(value, 0.0f, 1.0f) : toScalar(value);
        DeviceDescription::Volume* v = nullptr;
        // Searches again because findVolume() returns a const entry. v cannot stay null, since
        // answer() and isSettable() have both found an entry for this address.
        for (auto& candidate : d.volumes) {
            v = candidate.scope == a.scope && candidate.element == a.element ? &candidate : v;
        }
        if (v->scalar != scalar) {
            v->scalar = scalar;
            // Scalar and decibels are two views of one stored value, so listeners to either must
            // hear of the change.
            changes.push_back({id_,
                               {{kAudioDevicePropertyVolumeScalar, a.scope, a.element},
                                {kAudioDevicePropertyVolumeDecibels, a.scope, a.element}}});
        }
        return kAudioHardwareNoError;
    }
    case kAudioDevicePropertyMute: {
        uint32_t muted = 0;
        if (!readExact(request, muted)) {
            return kAudioHardwareBadPropertySizeError;
        }
        // As with volume, the earlier checks guarantee that a matching entry exists.
        DeviceDescription::Mute* m = nullptr;
        for (auto& candidate : d.mutes) {
            m = candidate.scope == a.scope && candidate.element == a.element ? &candidate : m;
        }
        if (m->muted != (muted != 0)) {
            m->muted = muted != 0;
            changes.push_back({id_, {{kAudioDevicePropertyMute, a.scope, a.element}}});
        }
        return kAudioHardwareNoError;
    }
    case kAudioDevicePropertyStereoPan: {
        float pan = 0;
        if (!readExact(request, pan)) {
            return kAudioHardwareBadPropertySizeError;
        }
        // The clamp also keeps the stored pan from going negative, which would make the control
        // vanish from the answers.
        pan = std::clamp(pan, 0.0f, 1.0f);
        if (d.stereoPan != pan) {
            d.stereoPan = pan;
            changes.push_back({id_, {{kAudioDevicePropertyStereoPan, a.scope}}});
        }
        return kAudioHardwareNoError;
    }
    case kAudioAggregateDevicePropertyFullSubDeviceList:
    case kAudioAggregateDevicePropertyTapList: {
        // These lists come as a value by reference; a request with bytes alone is refused.
        if (request.value == nullptr || !request.value->isArray()) {
            return kAudioHardwareBadPropertySizeError;
        }
        // Collected separately so that a non-string entry halfway through leaves the current list
        // whole.
        std::vector<std::string> uids;
        for (const auto& e : *request.value->asArray()) {
            if (!e.isString()) {
                return kAudioHardwareIllegalOperationError;
            }
            uids.push_back(*e.asString());
        }
        // aggregate_ is present here because isSettable() permits these selectors for aggregates
        // only.
        auto& target =
            a.selector == kAudioAggregateDevicePropertyTapList ? aggregate_->tapUIDs : aggregate_->subDeviceUIDs;
        // The comparison includes order, so swapping two sub-devices counts as a change. Only the
        // UID list is replaced here; composition and the lists of active ids are not touched.
        if (target != uids) {
            target = std::move(uids);
            changes.push_back({id_, {{a.selector}, {kAudioAggregateDevicePropertyComposition}}});
        }
        return kAudioHardwareNoError;
    }
    // Reached only if isSettable() permits a device selector that has no case here, so the two
    // switches must be extended together.
    default:
        return kAudioHardwareIllegalOperationError;
    }
}

} // namespace hal

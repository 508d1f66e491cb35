/*
 * Answers property queries about one audio sink or source and its streams out of the server's
 * description of it, and turns property writes into requests. answer() handles the device object
 * and passes stream ids on to answerStream(). prepareSet() first asks answer() whether the
 * property exists and isSettable() whether it may be written, then checks the data and fills a
 * Request, leaving the device itself unchanged. The static helpers work from a description passed
 * in, so changes() can compare a description before and after an update. setServerBuffering() does
 * store new values, and like changes() it returns the addresses of the properties whose answers
 * moved.
 */
#include "platform/audio/hal/desktop/DesktopDevice.h"

#include "platform/audio/hal/Properties.h"
#include "platform/audio/hal/StreamConfiguration.h"
#include "platform/audio/hal/StreamRangedDescription.h"
#include "platform/audio/units/ChannelLayout.h"
#include "platform/audio/units/StreamDescription.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace hal {

namespace {

using Position = DesktopDeviceInfo::Position;
using PortType = DesktopDeviceInfo::PortType;

// Only `text` is lowered, so `part` must be given in lower case or it is not found. The unsigned
// char parameter matters: std::tolower is undefined for negative values, which a plain char can
// hold for non-ASCII bytes.
bool contains(const std::string& text, const char* part) {
    std::string lower = text;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    return lower.find(part) != std::string::npos;
}

// The size must match the type exactly; a longer buffer is refused as well as a shorter one, and
// `out` is left as it was on failure.
template <typename T> bool readExact(uint32_t size, const void* data, T& out) {
    if (data == nullptr || size != sizeof(T)) {
        return false;
    }
    // Copied rather than cast, because the caller's pointer need not be aligned for T.
    std::memcpy(&out, data, sizeof(T));
    return true;
}

// Average server volume of the channels on one side.
double sideVolume(const DesktopDeviceInfo& info, bool left) {
    double sum = 0;
    int count = 0;
    // Stops at the shorter of the two lists, so a map and a volume list of different lengths are
    // never read past their end. Centre, LFE and mono channels count for neither side.
    for (size_t c = 0; c < info.channelMap.size() && c < info.volumes.size(); ++c) {
        const Position p = info.channelMap[c];
        const bool isLeft = p == Position::Left || p == Position::RearLeft || p == Position::SideLeft;
        const bool isRight = p == Position::Right || p == Position::RearRight || p == Position::SideRight;
        if (left ? isLeft : isRight) {
            sum += info.volumes[c];
            ++count;
        }
    }
    // -1 says that no channel lies on this side, which callers must tell apart from 0, a side that
    // is there but silent.
    return count ? sum / count : -1;
}

} // namespace

// Both sizes are whole frames: 48000 Hz gives 240 for the buffer and 960 for the offset, and 44100
// Hz gives 220 and 882, before the buffer is clamped to its limits. They read info_ and not the
// parameter, which has been moved from by then, so info_ has to stay declared ahead of
// bufferFrames_ and safetyOffsetFrames_.
DesktopDevice::DesktopDevice(ObjectID id, ObjectID streamID, DesktopDeviceInfo info)
    : id_(id), streamID_(streamID), info_(std::move(info)),
      // 5 ms cycles, and 20 ms held for the stream (a cycle ready, the rest at the server) until under-runs ask for
      // more: at 10 ms a stream under-ran within a second of starting even on a quiet machine.
      bufferFrames_(std::clamp(info_.sampleRate / 200, kMinimumBufferFrames, kMaximumBufferFrames)),
      safetyOffsetFrames_(info_.sampleRate / 50) {}

PropertyScope DesktopDevice::scope() const {
    return info_.isSink ? kAudioObjectPropertyScopeOutput : kAudioObjectPropertyScopeInput;
}

// A hosted name given in the device's properties wins over the server's description; an empty
// property counts as absent. uid() follows the same rule with the server's device name as its
// fallback.
std::string DesktopDevice::displayName() const {
    const std::string hosted = info_.property(kHostedNameProperty);
    return hosted.empty() ? info_.description : hosted;
}

std::string DesktopDevice::uid() const {
    const std::string hosted = info_.property(kHostedUIDProperty);
    return hosted.empty() ? info_.name : hosted;
}

// Devices that report the same domain are taken to run off one clock. Null sinks have no hardware
// clock, so they all share the system's domain.
uint32_t DesktopDevice::clockDomainOf(const DesktopDeviceInfo& info) {
    if (info.driver == "module-null-sink.c" || info.property("factory.name") == "support.null-audio-sink") {
        return kSystemClockDomain;
    }
    // A card's clock, by the card (or the device itself when the server names none): FNV-1a, kept off the system's.
    std::string clock = info.property("alsa.card");
    // The prefix keeps a card number from being hashed as if it were a device name. Card "0"
    // becomes "alsa.card.0" for each of its devices, so a card's sink and source land in the same
    // domain.
    clock = clock.empty() ? info.name : "alsa.card." + clock;
    uint32_t hash = 2166136261u;
    for (unsigned char ch : clock) {
        hash = (hash ^ ch) * 16777619u;
    }
    // Setting the top bit leaves 31 bits of the hash and also means the result can't be zero.
    return hash | 0x80000000u;
}

// The first match wins, so the order is part of the result: what a device is made of (combined,
// network, virtual) is settled before the bus it hangs on, and the active port before the bus, so
// that an HDMI port on a PCI card is reported as HDMI and not as built in.
uint32_t DesktopDevice::transportOf(const DesktopDeviceInfo& info) {
    const std::string bus = info.property("device.bus");
    const std::string api = info.property("device.api");
    const std::string cls = info.property("device.class");
    const std::string factory = info.property("factory.name");
    // PipeWire's server names no driver or factory for its combined sink; the group it puts the sink and its
    // streams in says what it is.
    if (contains(info.driver, "combine") || contains(factory, "combine") ||
        info.property("node.group").rfind("combine-sink", 0) == 0) {
        // Tested ahead of the virtual check below, which could otherwise claim a combined sink
        // that is also marked as virtual.
        return kAudioDeviceTransportTypeAggregate;
    }
    if (contains(info.driver, "raop") || api == "raop") {
        return kAudioDeviceTransportTypeAirPlay;
    }
    if (contains(info.driver, "null-sink") || contains(factory, "null-audio-sink") || cls == "abstract" ||
        cls == "filter" || contains(info.driver, "virtual") || info.property("node.virtual") == "true") {
        return kAudioDeviceTransportTypeVirtual;
    }
    if (bus == "bluetooth" || api == "bluez") {
        // The profile and the codec can each come under either of two keys, and an absent one adds
        // nothing, so all four are joined and searched at once. A "bap" or "lc3" anywhere in them
        // means Bluetooth LE.
        const std::string profile = info.property("bluetooth.profile") + info.property("api.bluez5.profile") +
                                    info.property("bluetooth.codec") + info.property("api.bluez5.codec");
        return contains(profile, "bap") || contains(profile, "lc3") ? kAudioDeviceTransportTypeBluetoothLE
                                                                    : kAudioDeviceTransportTypeBluetooth;
    }
    // Without a port the decision falls through to the bus.
    if (const auto* port = info.port()) {
        // Cards name every digital video port "HDMI / DisplayPort"; only a port that says DisplayPort alone is one.
        const std::string words = port->name + " " + port->description;
        // A port described as "HDMI / DisplayPort" contains both words, fails this test and is
        // left to the HDMI test below.
        if (contains(words, "displayport") && !contains(words, "hdmi")) {
            return kAudioDeviceTransportTypeDisplayPort;
        }
        if (port->type == PortType::HDMI || contains(port->name, "hdmi")) {
            return kAudioDeviceTransportTypeHDMI;
        }
    }
    if (bus == "usb") {
        return kAudioDeviceTransportTypeUSB;
    }
    if (bus == "pci" || bus == "isa" || bus == "platform") {
        return kAudioDeviceTransportTypeBuiltIn;
    }
    return kAudioDeviceTransportTypeUnknown;
}

// Stereo and 5.1 use their own labels; in 7.1 the rear pair keeps the surround labels and the side pair takes the
// side-surround ones, while a 5.1 map that names side channels (as some cards do) labels them as surrounds.
std::vector<uint32_t> DesktopDevice::layoutOf(const DesktopDeviceInfo& info) {
    // Looked up before the loop because a side channel's label depends on whether the map has a
    // rear pair anywhere, even after it. With a rear pair the sides become side surrounds; without
    // one they become the plain surrounds.
    const bool hasRear = std::any_of(info.channelMap.begin(), info.channelMap.end(),
                                     [](Position p) { return p == Position::RearLeft || p == Position::RearRight; });
    std::vector<uint32_t> labels;
    // One label is added per channel in the map's order, so the label at index i describes channel
    // i.
    for (Position p : info.channelMap) {
        switch (p) {
        case Position::Mono:
            labels.push_back(au::kChannelLabelMono);
            break;
        case Position::Left:
            labels.push_back(au::kChannelLabelLeft);
            break;
        case Position::Right:
            labels.push_back(au::kChannelLabelRight);
            break;
        case Position::Center:
            labels.push_back(au::kChannelLabelCenter);
            break;
        case Position::LFE:
            labels.push_back(au::kChannelLabelLFEScreen);
            break;
        case Position::RearLeft:
            labels.push_back(au::kChannelLabelLeftSurround);
            break;
        case Position::RearRight:
            labels.push_back(au::kChannelLabelRightSurround);
            break;
        case Position::SideLeft:
            labels.push_back(hasRear ? au::kChannelLabelLeftSideSurround : au::kChannelLabelLeftSurround);
            break;
        case Position::SideRight:
            labels.push_back(hasRear ? au::kChannelLabelRightSideSurround : au::kChannelLabelRightSurround);
            break;
        // An unrecognised position still takes its slot; skipping it would shift the labels of the
        // channels after it.
        case Position::Other:
            labels.push_back(au::kChannelLabelUnknown);
            break;
        }
    }
    return labels;
}

// The ids run parallel to info.ports: index i in one is index i in the other. answer() and
// prepareSet() both depend on this to get from a port to its id and back.
std::vector<uint32_t> DesktopDevice::dataSourcesOf(const DesktopDeviceInfo& info) {
    std::vector<uint32_t> ids;
    for (size_t i = 0; i < info.ports.size(); ++i) {
        // A port that is neither headphones nor a speaker is known by its place in the list,
        // counted from 1.
        uint32_t id = static_cast<uint32_t>(i + 1);
        if (info.ports[i].type == PortType::Headphones) {
            id = au::fourcc("hdpn");
        } else if (info.ports[i].type == PortType::Speaker) {
            id = au::fourcc("ispk");
        }
        // Two ports of one type keep distinct ids: the later one is numbered.
        if (std::find(ids.begin(), ids.end(), id) != ids.end()) {
            // For example, the ports speaker, headphones, headphones get the ids 'ispk', 'hdpn'
            // and 3.
            id = static_cast<uint32_t>(i + 1);
        }
        ids.push_back(id);
    }
    return ids;
}

// Volumes above full are reported as 1.0, so a device the server amplifies past full still reads
// within the range.
float DesktopDevice::scalarOf(uint32_t volume) {
    return static_cast<float>(std::min(volume, kFullVolume)) / static_cast<float>(kFullVolume);
}

// The server's volume scale is cubic: its decibels are three times those of the scalar taken as an amplitude.
float DesktopDevice::decibelsOf(uint32_t volume) {
    // Half of full volume gives 60 * log10(0.5), about -18 dB, where a linear amplitude would give
    // about -6 dB. Zero is caught first since its logarithm is minus infinity, and very low
    // volumes stop at the same floor.
    const float scalar = scalarOf(volume);
    return scalar <= 0.0f ? kMinimumDecibels : std::max(kMinimumDecibels, 60.0f * std::log10(scalar));
}

uint32_t DesktopDevice::volumeOfScalar(float scalar) {
    // Rounded to the nearest step, because truncating would lose a whole step whenever the float
    // product falls just short of a whole number.
    return static_cast<uint32_t>(std::lround(std::clamp(scalar, 0.0f, 1.0f) * static_cast<float>(kFullVolume)));
}

// Gives 0 for fully left, 0.5 for the centre and 1 for fully right, from the ratio of the quieter
// side to the louder one. Left at 40000 and right at 20000 give a balance of -0.5 and a pan of
// 0.25.
float DesktopDevice::panOf(const DesktopDeviceInfo& info) {
    const double left = sideVolume(info, true);
    const double right = sideVolume(info, false);
    // A device lacking one side counts as centred. Equality also covers two silent sides, so the
    // divisor below, which is the louder side, is above zero.
    if (left < 0 || right < 0 || left == right) {
        return 0.5f;
    }
    const double balance = right > left ? 1.0 - left / right : right / left - 1.0;
    return static_cast<float>((balance + 1.0) / 2.0);
}

// Element 0 stands for the whole device and reads as its loudest channel, the same measure
// prepareSet() scales by; elements from 1 up are single channels. Nothing is returned for the
// monitor's input scope, because the volumes belong to the sink itself.
std::optional<uint32_t> DesktopDevice::volumeAt(const PropertyAddress& a) const {
    if (a.scope != scope() || info_.volumes.empty()) {
        return std::nullopt;
    }
    if (a.element == 0) {
        return *std::max_element(info_.volumes.begin(), info_.volumes.end());
    }
    if (a.element <= info_.volumes.size()) {
        return info_.volumes[a.element - 1];
    }
    return std::nullopt;
}

std::vector<ObjectID> DesktopDevice::objectIDs() const {
    std::vector<ObjectID> ids{id_, streamID_};
    if (hasMonitorInput()) {
        ids.push_back(monitorStreamID_);
    }
    return ids;
}

// A sink with a monitor has both scopes, output for itself and input for the monitor. The global
// scope is not one of them, so answers that depend on a scope's channels treat it as having none.
bool DesktopDevice::hasScope(PropertyScope s) const {
    return s == scope() || (s == kAudioObjectPropertyScopeInput && hasMonitorInput());
}

// An empty result means that the object has no such property at this scope and element.
// isSettable() and prepareSet() use it as their test of existence, so a case added here also
// decides what they report.
std::optional<PropertyAnswer> DesktopDevice::answer(ObjectID object, const PropertyAddress& a) const {
    // The monitor's stream id is honoured only while the device has a monitor input; otherwise it
    // is treated as an unknown object.
    if (object == streamID_ || (object == monitorStreamID_ && hasMonitorInput())) {
        return answerStream(a, object == monitorStreamID_);
    }
    if (object != id_) {
        return std::nullopt;
    }
    const bool global = a.scope == kAudioObjectPropertyScopeGlobal;
    // `mine`: a scope the device has; `own`: the scope of the sink or source itself, where its controls are.
    const bool mine = hasScope(a.scope);
    const bool own = a.scope == scope();
    const uint32_t scopeChannels = mine ? info_.channels() : 0;
    const double rate = info_.sampleRate;
    switch (a.selector) {
    case kAudioObjectPropertyBaseClass:
        return PropertyAnswer::of(kAudioObjectClassID);
    case kAudioObjectPropertyClass:
        return PropertyAnswer::of(kAudioDeviceClassID);
    case kAudioObjectPropertyOwner:
        return PropertyAnswer::of(kAudioObjectSystemObject);
    case kAudioObjectPropertyName:
        return PropertyAnswer::reference(fnd::Value(displayName()));
    case kAudioObjectPropertyManufacturer:
        return PropertyAnswer::reference(fnd::Value(info_.property("device.vendor.name")));
    case kAudioDevicePropertyDeviceName:
        return PropertyAnswer::cString(displayName());
    case kAudioDevicePropertyDeviceUID:
        return PropertyAnswer::reference(fnd::Value(uid()));
    case kAudioDevicePropertyModelUID: {
        const std::string product = info_.property("device.product.name");
        return PropertyAnswer::reference(fnd::Value(product.empty() ? info_.name : product));
    }
    case kAudioDevicePropertyTransportType:
        return PropertyAnswer::of(transportOf(info_));
    case kAudioDevicePropertyRelatedDevices:
        return PropertyAnswer::list(std::vector<ObjectID>{id_});
    case kAudioDevicePropertyClockDomain:
        return PropertyAnswer::of(clockDomainOf(info_));
    case kAudioDevicePropertyDeviceIsAlive:
        return PropertyAnswer::of(uint32_t{alive_ ? 1u : 0u});
    case kAudioDevicePropertyDeviceIsRunning:
        return PropertyAnswer::of(uint32_t{alive_ && info_.running ? 1u : 0u});
    case kAudioDevicePropertyDeviceCanBeDefaultDevice:
        // The input scope of a sink with a monitor qualifies too, so the monitor can be chosen as
        // a default input.
        return PropertyAnswer::of(uint32_t{mine && scopeChannels > 0 ? 1u : 0u});
    case kAudioDevicePropertyDeviceCanBeDefaultSystemDevice:
        // Stricter than the case above: only a sink in its own output scope qualifies, never a
        // monitor or a source.
        return PropertyAnswer::of(uint32_t{own && info_.isSink ? 1u : 0u});
    // Microseconds are turned into frames with half a frame added. At 48000 Hz, 1000 frames last
    // 20833.3 µs and arrive here as 20833; that comes to 999.98 frames, which the added half
    // brings back to 1000.
    case kAudioDevicePropertyLatency:
        // The server rounds the frames it holds down to whole microseconds; truncating again here would report a
        // frame less than it keeps.
        return PropertyAnswer::of(uint32_t{
            mine ? static_cast<uint32_t>((info_.configuredLatencyMicros * info_.sampleRate + 500'000) / 1'000'000)
                 : 0u});
    // The frames last passed to setServerBuffering() are used once there are any; until then the
    // 20 ms chosen in the constructor stand in.
    case kAudioDevicePropertySafetyOffset:
        return PropertyAnswer::of(
            uint32_t{mine ? (serverBufferedFrames_ ? serverBufferedFrames_ : safetyOffsetFrames_) : 0u});
    case kAudioDevicePropertyStreams:
    case kAudioObjectPropertyOwnedObjects: {
        std::vector<ObjectID> streams;
        // The global scope lists both streams. On a sink with a monitor, the output scope lists
        // only the sink's stream and the input scope only the monitor's.
        if (global || own) {
            streams.push_back(streamID_);
        }
        if (hasMonitorInput() && (global || a.scope == kAudioObjectPropertyScopeInput)) {
            streams.push_back(monitorStreamID_);
        }
        return PropertyAnswer::list(streams);
    }
    case kAudioDevicePropertyNominalSampleRate:
        return PropertyAnswer::of(rate);
    case kAudioDevicePropertyAvailableNominalSampleRates:
        // One range whose ends are equal: the current rate is the only one on offer, in line with
        // what prepareSet() accepts.
        return PropertyAnswer::list(std::vector<ValueRange>{{rate, rate}});
    case kAudioDevicePropertyIsHidden:
        return PropertyAnswer::of(uint32_t{0});
    case kAudioDevicePropertyPreferredChannelsForStereo:
        // Channels are numbered from 1. A mono device names its one channel for both sides.
        return PropertyAnswer::of(info_.channels() >= 2 ? std::array<uint32_t, 2>{1, 2}
                                                        : std::array<uint32_t, 2>{1, 1});
    case kAudioDevicePropertyPreferredChannelLayout:
        return PropertyAnswer::bytes(
            au::ChannelLayout::fromLabels(mine ? layoutOf(info_) : std::vector<uint32_t>{}).toBytes());
    case kAudioDevicePropertyBufferFrameSize:
        return PropertyAnswer::of(bufferFrames_);
    case kAudioDevicePropertyBufferFrameSizeRange:
        return PropertyAnswer::of(ValueRange{double(kMinimumBufferFrames), double(kMaximumBufferFrames)});
    case kAudioDevicePropertyStreamConfiguration:
        return PropertyAnswer::bytes(
            StreamConfiguration(mine ? std::vector<uint32_t>{info_.channels()} : std::vector<uint32_t>{}).toBytes());
    case kAudioDevicePropertyStreamFormat:
        return mine ? std::optional(PropertyAnswer::of(au::StreamDescription::float32(rate, info_.channels(), true)))
                    : std::nullopt;
    case kAudioDevicePropertyDataSource: {
        const auto sources = dataSourcesOf(info_);
        // `own` sits in the loop's condition, so in any other scope no port is looked at. The
        // result is also empty when no listed port bears the active port's name.
        for (size_t i = 0; own && i < info_.ports.size(); ++i) {
            if (info_.ports[i].name == info_.activePort) {
                return PropertyAnswer::of(sources[i]);
            }
        }
        return std::nullopt;
    }
    case kAudioDevicePropertyDataSources:
        return own && !info_.ports.empty() ? std::optional(PropertyAnswer::list(dataSourcesOf(info_))) : std::nullopt;
    case kAudioDevicePropertyVolumeScalar:
    case kAudioDevicePropertyVolumeDecibels:
    case kAudioDevicePropertyVolumeRangeDecibels: {
        const auto v = volumeAt(a);
        // Checked before the range is answered, so that a channel has a decibel range exactly
        // where it has a volume.
        if (!v) {
            return std::nullopt;
        }
        if (a.selector == kAudioDevicePropertyVolumeRangeDecibels) {
            return PropertyAnswer::of(ValueRange{kMinimumDecibels, 0.0});
        }
        return PropertyAnswer::of(a.selector == kAudioDevicePropertyVolumeScalar ? scalarOf(*v) : decibelsOf(*v));
    }
    case kAudioDevicePropertyMute:
        // Mute is one switch for the whole device; single channels have none.
        return own && a.element == 0 ? std::optional(PropertyAnswer::of(uint32_t{info_.muted ? 1u : 0u}))
                                     : std::nullopt;
    case kAudioDevicePropertyStereoPan:
        // Pan needs a channel on each side, so a mono sink does not have the property at all.
        return own && info_.isSink && sideVolume(info_, true) >= 0 && sideVolume(info_, false) >= 0
                   ? std::optional(PropertyAnswer::of(panOf(info_)))
                   : std::nullopt;
    default:
        return std::nullopt;
    }
}

// The address's scope is not looked at, since a stream has one direction. The monitor's stream
// shares the sink's format and differs only in its direction and terminal type.
std::optional<PropertyAnswer> DesktopDevice::answerStream(const PropertyAddress& a, bool monitor) const {
    const auto format = au::StreamDescription::float32(info_.sampleRate, info_.channels(), true);
    const auto* port = info_.port();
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
        return PropertyAnswer::of(uint32_t{1});
    case kAudioStreamPropertyDirection:
        // 1 is input and 0 is output. The monitor's stream is an input although its device is a
        // sink.
        return PropertyAnswer::of(uint32_t{isInput() || monitor ? 1u : 0u});
    case kAudioStreamPropertyTerminalType:
        if (monitor) {
            // What plays into the device, taken back as a line.
            return PropertyAnswer::of(kAudioStreamTerminalTypeLine);
        }
        if (isInput()) {
            // An input with no port, or with a port of any type but line, counts as a microphone;
            // in the same way an output that isn't headphones counts as a speaker.
            return PropertyAnswer::of(port && port->type == PortType::Line ? kAudioStreamTerminalTypeLine
                                                                           : kAudioStreamTerminalTypeMicrophone);
        }
        return PropertyAnswer::of(port && port->type == PortType::Headphones ? kAudioStreamTerminalTypeHeadphones
                                                                             : kAudioStreamTerminalTypeSpeaker);
    case kAudioStreamPropertyStartingChannel:
        return PropertyAnswer::of(uint32_t{1});
    case kAudioStreamPropertyLatency:
        // The delay is reported once, as the device's latency; clients that add the stream's
        // latency to it must not count it twice.
        return PropertyAnswer::of(uint32_t{0});
    case kAudioStreamPropertyVirtualFormat:
    case kAudioStreamPropertyPhysicalFormat:
        return PropertyAnswer::of(format);
    case kAudioStreamPropertyAvailableVirtualFormats:
    case kAudioStreamPropertyAvailablePhysicalFormats:
        return PropertyAnswer::list(
            std::vector<StreamRangedDescription>{{format, {double(info_.sampleRate), double(info_.sampleRate)}}});
    default:
        return std::nullopt;
    }
}

// Streams have no settable properties; their format is reached through the device.
bool DesktopDevice::isSettable(ObjectID object, const PropertyAddress& a) const {
    if (object != id_) {
        return false;
    }
    switch (a.selector) {
    // The rate and the format count as settable although prepareSet() accepts only their present
    // values, so a client that writes back what it has read succeeds.
    case kAudioDevicePropertyNominalSampleRate:
    case kAudioDevicePropertyBufferFrameSize:
    case kAudioDevicePropertyStreamFormat:
        return true;
    case kAudioDevicePropertyDataSource:
        // With a single port there is nothing to choose between.
        return info_.ports.size() > 1;
    case kAudioDevicePropertyVolumeScalar:
    case kAudioDevicePropertyVolumeDecibels:
    case kAudioDevicePropertyMute:
    case kAudioDevicePropertyStereoPan:
        // Settable wherever it can be read, which limits these to the device's own scope and to
        // channels that exist.
        return answer(object, a).has_value();
    default:
        return false;
    }
}

// Checks run from the general to the particular: an unknown property, one that can't be written, a
// wrong data size, then a value out of bounds, each with its own status. The method only describes
// the change in `out`; carrying it out is left to the caller.
OSStatus DesktopDevice::prepareSet(ObjectID object, const PropertyAddress& a, uint32_t size, const void* data,
                                   Request& out) const {
    if (!answer(object, a)) {
        return kAudioHardwareUnknownPropertyError;
    }
    if (!isSettable(object, a)) {
        return kAudioHardwareIllegalOperationError;
    }
    // Cleared only after the first two checks, so those failures leave the caller's request
    // untouched. Where the rate or the format already matches, it stays in this cleared state and
    // the call still succeeds.
    out = Request{};
    switch (a.selector) {
    case kAudioDevicePropertyNominalSampleRate: {
        double rate = 0;
        if (!readExact(size, data, rate)) {
            return kAudioHardwareBadPropertySizeError;
        }
        // The server keeps a device's rate; only its own rate is accepted.
        return rate == info_.sampleRate ? kAudioHardwareNoError : kAudioHardwareIllegalOperationError;
    }
    case kAudioDevicePropertyStreamFormat: {
        au::StreamDescription format;
        if (!readExact(size, data, format)) {
            return kAudioHardwareBadPropertySizeError;
        }
        return format.isFloat32() && format.channelsPerFrame == info_.channels() &&
                       format.sampleRate == info_.sampleRate
                   ? kAudioHardwareNoError
                   : kAudioDeviceUnsupportedFormatError;
    }
    case kAudioDevicePropertyBufferFrameSize: {
        uint32_t frames = 0;
        if (!readExact(size, data, frames)) {
            return kAudioHardwareBadPropertySizeError;
        }
        // A size out of range is refused and not clamped, so the caller learns that it didn't get
        // what it asked for.
        if (frames < kMinimumBufferFrames || frames > kMaximumBufferFrames) {
            return kAudioHardwareIllegalOperationError;
        }
        out.kind = Request::Kind::BufferFrames;
        out.bufferFrames = frames;
        return kAudioHardwareNoError;
    }
    case kAudioDevicePropertyDataSource: {
        uint32_t source = 0;
        if (!readExact(size, data, source)) {
            return kAudioHardwareBadPropertySizeError;
        }
        const auto sources = dataSourcesOf(info_);
        const auto it = std::find(sources.begin(), sources.end(), source);
        // An id that is in the list is still refused while its port is unavailable, such as a
        // socket with nothing plugged in.
        if (it == sources.end() || !info_.ports[size_t(it - sources.begin())].available) {
            return kAudioHardwareIllegalOperationError;
        }
        out.kind = Request::Kind::Port;
        // The ids are made up by dataSourcesOf(), so the request carries the port's name instead.
        out.port = info_.ports[size_t(it - sources.begin())].name;
        return kAudioHardwareNoError;
    }
    case kAudioDevicePropertyVolumeScalar:
    case kAudioDevicePropertyVolumeDecibels: {
        float value = 0;
        if (!readExact(size, data, value)) {
            return kAudioHardwareBadPropertySizeError;
        }
        // The decibel branch undoes decibelsOf(): -30 dB gives 10^(-0.5), about 0.316 of full.
        // Anything above 0 dB is held at full, and the floor or below becomes real silence instead
        // of the small volume the formula would give.
        const float scalar = a.selector == kAudioDevicePropertyVolumeScalar
                                 ? std::clamp(value, 0.0f, 1.0f)
                                 : (value <= kMinimumDecibels ? 0.0f : std::pow(10.0f, std::min(value, 0.0f) / 60.0f));
        const uint32_t target = volumeOfScalar(scalar);
        out.kind = Request::Kind::Volume;
        // Begins with every channel's present volume, so that setting one channel sends the others
        // back unchanged.
        out.volumes = info_.volumes;
        // The volume list can't be empty here: answer() found a volume at this address, and
        // volumeAt() finds none in an empty list. max_element may therefore be dereferenced.
        if (a.element == 0) {
            // The loudest channel goes to the new volume and the others keep their proportion: the balance stays.
            const uint32_t loudest = *std::max_element(out.volumes.begin(), out.volumes.end());
            for (auto& v : out.volumes) {
                // With volumes 40000 and 20000 and a target of 20000, the result is 20000 and
                // 10000. When all channels are at zero there is no proportion to keep, so each
                // goes to the target. The product is taken in double because it can exceed 32
                // bits.
                v = loudest == 0 ? target
                                 : static_cast<uint32_t>(std::llround(double(v) * double(target) / double(loudest)));
            }
        } else {
            // In range because volumeAt() accepted the element, which is therefore between 1 and
            // the number of volumes.
            out.volumes[a.element - 1] = target;
        }
        return kAudioHardwareNoError;
    }
    case kAudioDevicePropertyMute: {
        uint32_t muted = 0;
        if (!readExact(size, data, muted)) {
            return kAudioHardwareBadPropertySizeError;
        }
        out.kind = Request::Kind::Mute;
        // Any non-zero value mutes.
        out.muted = muted != 0;
        return kAudioHardwareNoError;
    }
    case kAudioDevicePropertyStereoPan: {
        float pan = 0;
        if (!readExact(size, data, pan)) {
            return kAudioHardwareBadPropertySizeError;
        }
        // Undoes panOf(): 0 to 1 becomes -1 to 1. The louder side's volume goes to the side panned
        // towards and the other is lowered, so a pan of 0.25 gives a balance of -0.5, left at the
        // loudest and right at half of it, which panOf() reads as 0.25 again.
        const double balance = 2.0 * std::clamp(pan, 0.0f, 1.0f) - 1.0;
        // Neither side is -1 here, as answer() offers the pan only when both have channels.
        const double loudest = std::max(sideVolume(info_, true), sideVolume(info_, false));
        const double left = balance <= 0 ? loudest : loudest * (1.0 - balance);
        const double right = balance >= 0 ? loudest : loudest * (1.0 + balance);
        out.kind = Request::Kind::Volume;
        out.volumes = info_.volumes;
        // All channels of a side get the same volume, so differences within a side are evened out.
        // Centre, LFE and mono channels keep the volume copied above.
        for (size_t c = 0; c < info_.channelMap.size() && c < out.volumes.size(); ++c) {
            const Position p = info_.channelMap[c];
            if (p == Position::Left || p == Position::RearLeft || p == Position::SideLeft) {
                out.volumes[c] = static_cast<uint32_t>(std::llround(left));
            } else if (p == Position::Right || p == Position::RearRight || p == Position::SideRight) {
                out.volumes[c] = static_cast<uint32_t>(std::llround(right));
            }
        }
        return kAudioHardwareNoError;
    }
    default:
        return kAudioHardwareIllegalOperationError;
    }
}

// Stores what the server really holds and returns only the properties that moved, so a repeated
// call with the same figures returns an empty list. The values are stored before the addresses are
// handed back, so whoever is told of a change reads the new value.
std::vector<PropertyAddress> DesktopDevice::setServerBuffering(uint32_t bufferedFrames, uint64_t latencyMicros) {
    std::vector<PropertyAddress> out;
    const PropertyScope s = scope();
    // Zero means no figure to report and keeps the last one; a latency of zero, by contrast, is
    // stored like any other.
    if (bufferedFrames != 0 && bufferedFrames != serverBufferedFrames_) {
        serverBufferedFrames_ = bufferedFrames;
        out.push_back({kAudioDevicePropertySafetyOffset, s});
    }
    if (latencyMicros != info_.configuredLatencyMicros) {
        info_.configuredLatencyMicros = latencyMicros;
        out.push_back({kAudioDevicePropertyLatency, s});
    }
    return out;
}

// Only compares and stores nothing. The scope and the monitor's presence come from this device,
// and the rest from the two descriptions.
std::vector<PropertyAddress> DesktopDevice::changes(const DesktopDeviceInfo& before,
                                                    const DesktopDeviceInfo& after) const {
    std::vector<PropertyAddress> out;
    const PropertyScope s = scope();
    if (before.description != after.description) {
        out.push_back({kAudioObjectPropertyName});
        out.push_back({kAudioDevicePropertyDeviceName});
    }
    if (before.running != after.running) {
        out.push_back({kAudioDevicePropertyDeviceIsRunning});
    }
    // The stream format, configuration and layout are all built from the rate or the channel map,
    // so a change in either reports the whole group.
    if (before.sampleRate != after.sampleRate || before.channelMap != after.channelMap) {
        out.push_back({kAudioDevicePropertyNominalSampleRate});
        out.push_back({kAudioDevicePropertyStreamFormat, s});
        out.push_back({kAudioDevicePropertyStreamConfiguration, s});
        out.push_back({kAudioDevicePropertyPreferredChannelLayout, s});
        // The monitor's input has the same format as its sink, so its listeners need the same
        // notices under the input scope.
        if (hasMonitorInput()) {
            out.push_back({kAudioDevicePropertyStreamFormat, kAudioObjectPropertyScopeInput});
            out.push_back({kAudioDevicePropertyStreamConfiguration, kAudioObjectPropertyScopeInput});
            out.push_back({kAudioDevicePropertyPreferredChannelLayout, kAudioObjectPropertyScopeInput});
        }
    }
    if (before.configuredLatencyMicros != after.configuredLatencyMicros) {
        out.push_back({kAudioDevicePropertyLatency, s});
    }
    if (before.activePort != after.activePort || before.ports != after.ports) {
        out.push_back({kAudioDevicePropertyDataSource, s});
        // transportOf() looks at the active port, so moving from a speaker to an HDMI port can
        // change the transport as well.
        out.push_back({kAudioDevicePropertyTransportType});
    }
    if (before.volumes != after.volumes) {
        const size_t n = std::max(before.volumes.size(), after.volumes.size());
        // A channel missing from the shorter list counts as zero, which lets lists of different
        // lengths be compared.
        auto at = [](const std::vector<uint32_t>& v, size_t i) { return i < v.size() ? v[i] : 0u; };
        auto loudest = [](const std::vector<uint32_t>& v) {
            return v.empty() ? 0u : *std::max_element(v.begin(), v.end());
        };
        // Element 0 reads as the loudest channel, so it is reported only when that moves. Going
        // from 40000 and 20000 to 40000 and 10000 reports element 2 but not element 0.
        if (loudest(before.volumes) != loudest(after.volumes)) {
            out.push_back({kAudioDevicePropertyVolumeScalar, s, 0});
            out.push_back({kAudioDevicePropertyVolumeDecibels, s, 0});
        }
        for (size_t c = 0; c < n; ++c) {
            if (at(before.volumes, c) != at(after.volumes, c)) {
                // Channel indexes start at 0 and elements at 1, as element 0 is the whole device.
                const auto element = static_cast<PropertyElement>(c + 1);
                out.push_back({kAudioDevicePropertyVolumeScalar, s, element});
                out.push_back({kAudioDevicePropertyVolumeDecibels, s, element});
            }
        }
        // Compared through panOf() because a volume change need not shift the balance: halving
        // 40000 and 20000 leaves the pan at 0.25, while lowering only the right to 10000 moves it
        // to 0.125.
        if (after.isSink && panOf(before) != panOf(after)) {
            out.push_back({kAudioDevicePropertyStereoPan, s});
        }
    }
    if (before.muted != after.muted) {
        out.push_back({kAudioDevicePropertyMute, s, 0});
    }
    return out;
}

} // namespace hal

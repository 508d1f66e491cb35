#pragma once

#include "platform/audio/hal/Properties.h"
#include "platform/audio/hal/Types.h"
#include "platform/foundation/Expected.h"
#include "platform/foundation/Value.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace hal {

// A property that the provider of a device answers itself, as the virtual device's driver answers its own. Values
// handed out by reference are any fnd::Value; plain values are kept as data (bytes). Tests may hook gets and sets
// to model what the provider does.
struct CustomProperty {
    // Scope and element may be wildcards: the property then answers in every scope or element.
    PropertyAddress address{0, kAudioObjectPropertyScopeWildcard, kAudioObjectPropertyElementWildcard};
    fnd::Value value;
    // The value is plain bytes (value holds data) rather than a reference.
    bool isBytes = false;
    bool settable = true;
    // Answers a get in place of `value` (called without the back end's locks held).
    std::function<OSStatus(const fnd::Value& qualifier, fnd::Value& out)> onGet;
    // Sees a set first; a non-zero status refuses it. On success the value is stored and the change reported.
    std::function<OSStatus(const fnd::Value& newValue)> onSet;
};

// A simulated device as a test or a JSON file describes it (fromValue reads the JSON form; see the keys there).
struct DeviceDescription {
    struct Volume {
        PropertyScope scope = kAudioObjectPropertyScopeOutput;
        PropertyElement element = kAudioObjectPropertyElementMain;
        float scalar = 1.0f;
        bool settable = true;
    };
    struct Mute {
        PropertyScope scope = kAudioObjectPropertyScopeOutput;
        PropertyElement element = kAudioObjectPropertyElementMain;
        bool muted = false;
        bool settable = true;
    };

    std::string name = "Simulated Device";
    // Empty: made from the name.
    std::string uid;
    std::string modelUID;
    // Empty: the main bundle's name (its Info value CFBundleName).
    std::string manufacturer;
    uint32_t transportType = kAudioDeviceTransportTypeBuiltIn;
    // Data sources per scope ('ispk', 'hdpn', ...); 0 means the device has no data source in that scope.
    uint32_t inputDataSource = 0;
    uint32_t outputDataSource = 0;
    std::vector<uint32_t> availableDataSources;
    // Channels of each stream, in order.
    std::vector<uint32_t> inputStreams;
    std::vector<uint32_t> outputStreams = {2};
    double sampleRate = 48000;
    std::vector<double> availableSampleRates = {44100, 48000, 88200, 96000};
    uint32_t bufferFrameSize = 512;
    ValueRange bufferFrameSizeRange{32, 4096};
    uint32_t inputSafetyOffset = 0;
    uint32_t outputSafetyOffset = 0;
    uint32_t inputLatency = 0;
    uint32_t outputLatency = 0;
    bool canBeDefaultInput = true;
    bool canBeDefaultOutput = true;
    bool canBeDefaultSystemOutput = true;
    bool hidden = false;
    // How fast the device's clock runs against the host clock.
    double rateScalar = 1.0;
    // Devices answering the same non-zero domain run on one clock; 0: unknown.
    uint32_t clockDomain = 0;
    // Each cycle comes up to this many seconds late (deterministically pseudo-random, in order, so that a late one
    // and those due meanwhile come as a burst), and the device's time is then read from its cycles' arrivals, with a
    // rate scalar measured from them, as a desktop server's devices give it.
    double timingJitter = 0;
    std::vector<Volume> volumes = {Volume{}};
    std::vector<Mute> mutes = {Mute{}};
    // Stereo pan of the output (0 left, 0.5 centre, 1 right); a negative value: the device has none.
    float stereoPan = -1.0f;
    bool stereoPanSettable = true;
    std::array<uint32_t, 2> preferredStereoChannels = {1, 2};
    // Labels of the preferred channel layout; empty: 1, 2, 3 ... in channel order.
    std::vector<uint32_t> channelLayout;
    std::string iconURL;
    std::vector<CustomProperty> customProperties;

    uint32_t channels(PropertyScope scope) const;

    // Keys: name, uid, modelUID, manufacturer, transport ("usb ", four characters), dataSource ({"input": "....",
    // "output": "...."}), dataSources (["ispk", ...]), inputStreams / outputStreams (channel counts), sampleRate,
    // sampleRates, bufferFrameSize, bufferFrameSizeRange ([min, max]), safetyOffset / latency ({"input": n, "output":
    // n}), canBeDefault ({"input": b, "output": b, "system": b}), hidden, rateScalar, clockDomain, timingJitter
    // (seconds), volumes ([{"scope": "outp", "element": 0, "scalar": 1.0, "settable": true}]), mutes ([{"scope",
    // "element", "muted", "settable"}]), pan, panSettable, stereoChannels ([1, 2]), layout ([labels]), icon, custom
    // ([{"selector": "shms", "scope": "glob", "element": 0, "value": ..., "settable": true}], values by reference).
    // Unknown keys are ignored; a known key of the wrong type is an error.
    static fnd::Expected<DeviceDescription> fromValue(const fnd::Value& value);
};

} // namespace hal

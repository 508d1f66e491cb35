#pragma once

#include "platform/audio/hal/Types.h"
#include "platform/audio/hal/io/IOThread.h"
#include "platform/audio/hal/sim/DeviceDescription.h"
#include "platform/audio/hal/sim/DeviceIO.h"
#include "platform/audio/hal/sim/PropertyAnswer.h"
#include "platform/audio/hal/sim/Recording.h"
#include "platform/audio/hal/sim/Signal.h"
#include "platform/audio/units/StreamDescription.h"
#include "platform/foundation/Value.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace hal {

// A device of the simulation (a plain one or an aggregate) with its streams: the state its properties show, the
// answers and the checks of sets, and the I/O engine with its thread. The back end owns the devices, allocates
// their ids, pauses I/O around changes and reports them.
class SimulatedDevice {
public:
    struct Stream {
        ObjectID id = kAudioObjectUnknown;
        bool isInput = false;
        uint32_t channels = 2;
        uint32_t startingChannel = 1;
        bool active = true;
    };
    // A set's value: bytes, or a value handed over by reference.
    struct SetRequest {
        uint32_t size = 0;
        const void* data = nullptr;
        const fnd::Value* value = nullptr;
    };
    // What a set changed, per object.
    struct Change {
        ObjectID object;
        std::vector<PropertyAddress> addresses;
    };
    // The aggregate's composition as the back end resolved it.
    struct Aggregate {
        fnd::Value composition;
        std::vector<std::string> subDeviceUIDs;
        std::vector<std::string> tapUIDs;
        std::vector<ObjectID> activeSubDevices;
        std::vector<ObjectID> activeTaps;
    };

    SimulatedDevice(ObjectID id, DeviceDescription description);

    ObjectID id() const { return id_; }
    const DeviceDescription& description() const { return description_; }
    DeviceDescription& description() { return description_; }
    bool isAlive() const { return alive_; }
    void setAlive(bool alive) { alive_ = alive; }
    bool isAggregate() const { return aggregate_.has_value(); }
    std::optional<Aggregate>& aggregate() { return aggregate_; }
    const std::optional<Aggregate>& aggregate() const { return aggregate_; }

    std::vector<Stream>& streams(bool input) { return input ? inputStreams_ : outputStreams_; }
    const std::vector<Stream>& streams(bool input) const { return input ? inputStreams_ : outputStreams_; }
    bool ownsStream(ObjectID id) const;
    std::vector<uint32_t> streamChannels(bool input) const;

    // Answers for the device or one of its streams; nullopt when the object lacks the property. Custom properties
    // are the back end's to answer.
    std::optional<PropertyAnswer> answer(ObjectID object, const PropertyAddress& address) const;
    bool isSettable(ObjectID object, const PropertyAddress& address) const;
    OSStatus set(ObjectID object, const PropertyAddress& address, const SetRequest& request,
                 std::vector<Change>& changes);
    // Sets that change what the I/O cycle reads, so that I/O pauses around them.
    static bool changesIO(PropertySelector selector);
    CustomProperty* findCustom(const PropertyAddress& address);

    // Volume, mute and pan per output channel, as the listener hears them.
    std::vector<float> outputGains() const;

    DeviceIO& io() { return *io_; }
    const DeviceIO& io() const { return *io_; }
    std::unique_ptr<IOThread>& thread() { return thread_; }
    std::vector<Signal>& inputSignals() { return inputSignals_; }
    std::shared_ptr<Recording>& recording() { return recording_; }

private:
    std::optional<PropertyAnswer> answerDevice(const PropertyAddress& address) const;
    std::optional<PropertyAnswer> answerStream(const Stream& stream, const PropertyAddress& address) const;
    const DeviceDescription::Volume* findVolume(const PropertyAddress& address) const;
    const DeviceDescription::Mute* findMute(const PropertyAddress& address) const;
    au::StreamDescription formatOf(const Stream& stream) const;
    const Stream* findStream(ObjectID id) const;
    // One of the device's streams; the id must be one.
    Stream& mutableStream(ObjectID id);
    const Stream* firstStream(PropertyScope scope) const;
    OSStatus setFormat(const SetRequest& request, const Stream* stream, std::vector<Change>& changes);
    OSStatus setSampleRate(double rate, std::vector<Change>& changes);
    std::vector<uint32_t> layoutLabels(bool input) const;

    const ObjectID id_;
    DeviceDescription description_;
    bool alive_ = true;
    std::optional<Aggregate> aggregate_;
    std::vector<Stream> inputStreams_;
    std::vector<Stream> outputStreams_;
    std::vector<Signal> inputSignals_;
    std::shared_ptr<Recording> recording_;
    std::unique_ptr<DeviceIO> io_;
    std::unique_ptr<IOThread> thread_;
};

} // namespace hal

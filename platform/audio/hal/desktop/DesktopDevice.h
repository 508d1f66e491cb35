#pragma once

#include "platform/audio/hal/Types.h"
#include "platform/audio/hal/desktop/DesktopDeviceInfo.h"
#include "platform/audio/hal/sim/PropertyAnswer.h"

#include <optional>
#include <vector>

namespace hal {

// One sink (an output device) or non-monitor source (an input device) of the desktop's server as the device layer
// sees it: answers from the last information the server sent, what a change of that information means for
// listeners, and what a property set asks the server to do. It never calls the server itself.
class DesktopDevice {
public:
    static constexpr uint32_t kMinimumBufferFrames = 64;
    static constexpr uint32_t kMaximumBufferFrames = 4096;
    static constexpr float kMinimumDecibels = -96.0f;
    static constexpr uint32_t kFullVolume = 0x10000;

    // What a set asks of the server.
    struct Request {
        enum class Kind { None, Volume, Mute, Port, BufferFrames };
        Kind kind = Kind::None;
        std::vector<uint32_t> volumes;
        bool muted = false;
        std::string port;
        uint32_t bufferFrames = 0;
    };

    DesktopDevice(ObjectID id, ObjectID streamID, DesktopDeviceInfo info);

    ObjectID id() const { return id_; }
    ObjectID streamID() const { return streamID_; }
    // The UID every process knows it by: the sink or source name, or for a sink standing for a hosted device, that
    // device's own UID.
    std::string uid() const;
    std::string displayName() const;
    // What the bridge writes on its sink (DesktopBackend's kDeviceUIDProperty and kDeviceNameProperty).
    static constexpr const char* kHostedUIDProperty = "orvo.device.uid";
    static constexpr const char* kHostedNameProperty = "orvo.device.name";
    const DesktopDeviceInfo& info() const { return info_; }
    void setInfo(DesktopDeviceInfo info) { info_ = std::move(info); }
    bool isAlive() const { return alive_; }
    void setAlive(bool alive) { alive_ = alive; }
    bool isInput() const { return !info_.isSink; }
    PropertyScope scope() const;
    // A sink that stands for a hosted device in a process without the host also has that device's input: the
    // sink's monitor, published through a second stream.
    void setMonitorStream(ObjectID stream) { monitorStreamID_ = stream; }
    ObjectID monitorStreamID() const { return monitorStreamID_; }
    bool hasMonitorInput() const { return monitorStreamID_ != kAudioObjectUnknown; }
    // The device and the ids of its streams.
    std::vector<ObjectID> objectIDs() const;
    uint32_t bufferFrames() const { return bufferFrames_; }
    void setBufferFrames(uint32_t frames) { bufferFrames_ = frames; }
    // The playback target the device's own output stream asks of the server (raised after under-runs); a stream
    // opens with it.
    uint32_t safetyOffsetFrames() const { return safetyOffsetFrames_; }
    void setSafetyOffsetFrames(uint32_t frames) { safetyOffsetFrames_ = frames; }
    // How the server set that stream up: the frames it keeps buffered for it ('saft' from then on) and the sink's
    // configured latency ('ltnc'). The addresses whose answers changed.
    std::vector<PropertyAddress> setServerBuffering(uint32_t bufferedFrames, uint64_t latencyMicros);
    // Where a playback target raised by under-runs comes back down to: 20 ms of the device's rate.
    uint32_t defaultSafetyOffsetFrames() const { return info_.sampleRate / 50; }

    std::optional<PropertyAnswer> answer(ObjectID object, const PropertyAddress& address) const;
    bool isSettable(ObjectID object, const PropertyAddress& address) const;
    // kAudioHardwareNoError with what to ask of the server, or why the set is refused.
    OSStatus prepareSet(ObjectID object, const PropertyAddress& address, uint32_t size, const void* data,
                        Request& out) const;
    // The addresses of this device whose answers differ between two versions of its information.
    std::vector<PropertyAddress> changes(const DesktopDeviceInfo& before, const DesktopDeviceInfo& after) const;

    // How the server's information maps to the device layer's words.
    static uint32_t transportOf(const DesktopDeviceInfo& info);
    // The clock a device runs on: kSystemClockDomain for a sink or source the server times itself (a null sink runs
    // on the system's monotonic clock), else one of the device's own (a sound card's crystal), never 0.
    static uint32_t clockDomainOf(const DesktopDeviceInfo& info);
    static constexpr uint32_t kSystemClockDomain = 1;
    static std::vector<uint32_t> layoutOf(const DesktopDeviceInfo& info);
    // The data source id of each port, in the server's order: headphones 'hdpn', speakers 'ispk', others numbered.
    static std::vector<uint32_t> dataSourcesOf(const DesktopDeviceInfo& info);
    static float scalarOf(uint32_t volume);
    static float decibelsOf(uint32_t volume);
    static uint32_t volumeOfScalar(float scalar);
    // The balance of left and right as a pan from 0 (left) to 1 (right); 0.5 is centred.
    static float panOf(const DesktopDeviceInfo& info);

private:
    std::optional<PropertyAnswer> answerStream(const PropertyAddress& address, bool input) const;
    // The scope answers for this address: the device's own, or the monitor's input of a hosted device's view.
    bool hasScope(PropertyScope scope) const;
    // The volume of an element: 0 the loudest channel, else channel `element`; nullopt when there is none.
    std::optional<uint32_t> volumeAt(const PropertyAddress& address) const;

    const ObjectID id_;
    const ObjectID streamID_;
    ObjectID monitorStreamID_ = kAudioObjectUnknown;
    DesktopDeviceInfo info_;
    bool alive_ = true;
    uint32_t bufferFrames_;
    uint32_t safetyOffsetFrames_;
    // 0 until the server has set a stream of the device up.
    uint32_t serverBufferedFrames_ = 0;
};

} // namespace hal

/*
 * Turns one process's playback streams into the answers of an audio process object. setStreams
 * replaces the stream list, and isRunningOutput, volume and devicesOf compute their results from
 * it afresh on each call, so nothing derived is cached. answer picks among them by selector, and
 * changes runs the same computations on an earlier list to tell which properties now answer
 * differently.
 */
#include "platform/audio/hal/desktop/DesktopProcess.h"

#include "platform/audio/hal/Properties.h"
#include "platform/audio/hal/desktop/DesktopDevice.h"

#include <algorithm>

namespace hal {

DesktopProcess::DesktopProcess(ObjectID id, int32_t pid, std::string applicationID)
    : id_(id), pid_(pid), applicationID_(std::move(applicationID)) {}

// One uncorked stream is enough; a process with no streams is not running.
bool DesktopProcess::isRunningOutput() const {
    return std::any_of(streams_.begin(), streams_.end(), [](const Stream& s) { return !s.corked; });
}

// Takes the highest raw channel volume across the streams, corked ones included, and converts it
// to a scalar once at the end. Without streams or channels the raw value stays 0.
float DesktopProcess::volume() const {
    uint32_t loudest = 0;
    for (const auto& s : streams_) {
        for (uint32_t v : s.volumes) {
            loudest = std::max(loudest, v);
        }
    }
    return DesktopDevice::scalarOf(loudest);
}

// Keeps the order in which the streams first reach each device, and leaves out sinks the map does
// not know. Streams on sinks 3, 5, 3 with only 3 mapped, to device 40, give just {40}.
std::vector<ObjectID> DesktopProcess::devicesOf(const std::map<uint32_t, ObjectID>& devices) const {
    std::vector<ObjectID> list;
    for (const auto& s : streams_) {
        auto it = devices.find(s.sink);
        if (it != devices.end() && std::find(list.begin(), list.end(), it->second) == list.end()) {
            list.push_back(it->second);
        }
    }
    return list;
}

std::optional<PropertyAnswer> DesktopProcess::answer(const PropertyAddress& a,
                                                     const std::map<uint32_t, ObjectID>& devices) const {
    switch (a.selector) {
    case kAudioObjectPropertyBaseClass:
        return PropertyAnswer::of(kAudioObjectClassID);
    case kAudioObjectPropertyClass:
        return PropertyAnswer::of(kAudioProcessClassID);
    case kAudioObjectPropertyOwner:
        return PropertyAnswer::of(kAudioObjectSystemObject);
    case kAudioProcessPropertyPID:
        return PropertyAnswer::of(pid_);
    case kAudioProcessPropertyBundleID:
        return PropertyAnswer::reference(fnd::Value(applicationID_));
    case kAudioProcessPropertyDevices:
        return PropertyAnswer::list(devicesOf(devices));
    case kAudioProcessPropertyIsRunning:
    case kAudioProcessPropertyIsRunningOutput:
        return PropertyAnswer::of(uint32_t{isRunningOutput() ? 1u : 0u});
    case kAudioProcessPropertyIsRunningInput:
        // The object is built from playback streams only, so input never counts as running.
        return PropertyAnswer::of(uint32_t{0});
    case kAudioDevicePropertyVolumeScalar:
        // The volume is a single value for the whole process, so other elements than 0 get no
        // answer.
        return a.element == 0 ? std::optional(PropertyAnswer::of(volume())) : std::nullopt;
    default:
        return std::nullopt;
    }
}

// Call it after setStreams, with the list that was held before. A temporary process holds that
// list, so both sides go through the same methods.
std::vector<PropertyAddress> DesktopProcess::changes(const std::vector<Stream>& before) const {
    std::vector<PropertyAddress> out;
    DesktopProcess old(id_, pid_, applicationID_);
    old.setStreams(before);
    auto sinks = [](const std::vector<Stream>& list) {
        std::vector<uint32_t> s;
        for (const auto& x : list) {
            s.push_back(x.sink);
        }
        // Order and repeats do not matter here: sinks 5, 3, 5 and sinks 3, 5 compare equal.
        std::sort(s.begin(), s.end());
        s.erase(std::unique(s.begin(), s.end()), s.end());
        return s;
    };
    if (sinks(before) != sinks(streams_)) {
        out.push_back({kAudioProcessPropertyDevices});
    }
    if (old.isRunningOutput() != isRunningOutput()) {
        out.push_back({kAudioProcessPropertyIsRunning});
        out.push_back({kAudioProcessPropertyIsRunningOutput});
    }
    if (old.volume() != volume()) {
        out.push_back({kAudioDevicePropertyVolumeScalar, kAudioObjectPropertyScopeGlobal, 0});
    }
    return out;
}

} // namespace hal

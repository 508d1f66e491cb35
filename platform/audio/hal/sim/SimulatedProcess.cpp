/*
 * Answers property queries about one simulated process from its fixed identity and the device it
 * currently plays into. play() and stop() change the device and its signals together, and answer()
 * works out the running state from the device on each query, so there is no separate flag to keep
 * in step.
 */
#include "platform/audio/hal/sim/SimulatedProcess.h"

#include "platform/audio/hal/Properties.h"

namespace hal {

SimulatedProcess::SimulatedProcess(ObjectID id, int32_t pid, std::string bundleID)
    : id_(id), pid_(pid), bundleID_(std::move(bundleID)) {}

void SimulatedProcess::play(ObjectID device, std::vector<Signal> signals) {
    // With kAudioObjectUnknown as the device, the process counts as not playing, even though the
    // signals are kept.
    device_ = device;
    signals_ = std::move(signals);
}

void SimulatedProcess::stop() {
    device_ = kAudioObjectUnknown;
    signals_.clear();
}

std::optional<PropertyAnswer> SimulatedProcess::answer(const PropertyAddress& address) const {
    const uint32_t playing = device_ != kAudioObjectUnknown ? 1 : 0;
    switch (address.selector) {
    case kAudioObjectPropertyBaseClass:
        return PropertyAnswer::of(kAudioObjectClassID);
    case kAudioObjectPropertyClass:
        return PropertyAnswer::of(kAudioProcessClassID);
    case kAudioObjectPropertyOwner:
        return PropertyAnswer::of(kAudioObjectSystemObject);
    case kAudioProcessPropertyPID:
        return PropertyAnswer::of(pid_);
    case kAudioProcessPropertyBundleID:
        return PropertyAnswer::reference(fnd::Value(bundleID_));
    case kAudioProcessPropertyDevices:
        return PropertyAnswer::list(playing ? std::vector<ObjectID>{device_} : std::vector<ObjectID>{});
    case kAudioProcessPropertyIsRunning:
    case kAudioProcessPropertyIsRunningOutput:
        return PropertyAnswer::of(playing);
    case kAudioProcessPropertyIsRunningInput:
        return PropertyAnswer::of(uint32_t{0});
    default:
        // An empty optional marks a selector this object does not have, as distinct from an answer
        // of 0.
        return std::nullopt;
    }
}

} // namespace hal

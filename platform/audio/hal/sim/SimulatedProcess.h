#pragma once

#include "platform/audio/hal/Types.h"
#include "platform/audio/hal/sim/PropertyAnswer.h"
#include "platform/audio/hal/sim/Signal.h"

#include <atomic>
#include <optional>
#include <string>
#include <vector>

namespace hal {

// A process of the simulation: what the process object answers (pid, bundle id, whether it plays) and, while it
// plays into a device, its signal per channel and its volume.
class SimulatedProcess {
public:
    SimulatedProcess(ObjectID id, int32_t pid, std::string bundleID);

    ObjectID id() const { return id_; }
    int32_t pid() const { return pid_; }
    const std::string& bundleID() const { return bundleID_; }

    // The device it plays into, or kAudioObjectUnknown.
    ObjectID device() const { return device_; }
    const std::vector<Signal>& signals() const { return signals_; }
    const std::atomic<float>& volume() const { return volume_; }
    void play(ObjectID device, std::vector<Signal> signals);
    void stop();
    void setVolume(float volume) { volume_.store(volume, std::memory_order_relaxed); }

    std::optional<PropertyAnswer> answer(const PropertyAddress& address) const;

private:
    const ObjectID id_;
    const int32_t pid_;
    const std::string bundleID_;
    ObjectID device_ = kAudioObjectUnknown;
    std::vector<Signal> signals_;
    std::atomic<float> volume_{1.0f};
};

} // namespace hal

#pragma once

#include "platform/audio/units/AudioUnit.h"

#include <atomic>

namespace au {

// An output unit: the end of a chain that something outside pulls. Rendering output bus 0 pulls input bus 0 into
// it. start() and stop() switch it on and off; this base only records the state, which is all the generic output
// needs (its owner pulls it). Device-bound output units derive from it, run their device in start() and call
// render() on bus 0 from the device's I/O thread.
class OutputUnit : public AudioUnit {
public:
    OSStatus start() override;
    OSStatus stop() override;
    bool isRunning() const override { return running_.load(std::memory_order_acquire); }

protected:
    OutputUnit(const ComponentDescription& description, uint32_t inputBuses, uint32_t outputBuses);

    OSStatus renderBus(uint32_t& flags, const TimeStamp& timeStamp, uint32_t bus, uint32_t frames,
                       BufferList& out) noexcept override;
    OSStatus ownGetProperty(PropertyId id, Scope scope, Element element, void* data, uint32_t& size) override;
    OSStatus ownPropertyInfo(PropertyId id, Scope scope, Element element, uint32_t& size, bool& writable) override;
    void setRunning(bool running) { running_.store(running, std::memory_order_release); }

private:
    std::atomic<bool> running_{false};
};

} // namespace au

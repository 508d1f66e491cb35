#pragma once

#include "engine/capture/DeviceInput.h"
#include "engine/capture/RealTimeHandle.h"
#include "platform/audio/hal/PropertyListenerBlock.h"
#include "platform/audio/units/BufferListStorage.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace au {
class AudioUnit;
}
namespace fnd {
class DispatchQueue;
}

// Captures the virtual device's input stream (the audio applications play to it, looped back) through an input-only
// device unit, renders every input cycle into its own per-channel buffers and hands them to the observer. It sets
// the device to the chain's rate and asks for a restart when the device's rate changes later.
class OrvoDeviceAudioInput : public DeviceInput {
public:
    // 0 captures the system's default input device.
    explicit OrvoDeviceAudioInput(hal::ObjectID deviceId);
    ~OrvoDeviceAudioInput() override;

    int32_t prepareWithOutputSampleRate(double sampleRate) override;
    au::StreamDescription deviceStreamDescription() const override { return deviceStreamDescription_; }
    void stopAudio() override;
    void startAudio(std::weak_ptr<OrvoAudioInputObserver> observer) override;
    // Safe to call twice.
    void destroy() override;
    uint32_t bufferframeSize() const override { return bufferFrameSize_; }
    double frameDuration() const override { return frameDuration_; }

    bool isRunning() const;
    hal::ObjectID inputDevice() const { return inputDevice_; }
    float previousInputSampleRate() const { return previousInputSampleRate_; }
    // Main thread: a rate other than the one set at preparation asks the observer for a restart.
    void checkInputSampleRateAndRestart();

protected:
    // The pause between two attempts at the device's rate.
    virtual void waitForDevice();

private:
    int32_t setupInput();
    int32_t setupBuffers(double sampleRate);
    void addDeviceListeners();
    void removeDeviceListeners();
    std::vector<hal::ObjectID> inputStreams() const;
    static au::OSStatus inputCallback(void* refCon, uint32_t* flags, const au::TimeStamp* timeStamp, uint32_t bus,
                                      uint32_t frames, au::BufferList* data);

    hal::ObjectID inputDevice_;
    float previousInputSampleRate_ = 0;
    std::shared_ptr<fnd::DispatchQueue> streamListenerQueue_;
    std::unique_ptr<au::AudioUnit> inputDeviceUnit_;
    au::BufferListStorage inputBuffers_;
    au::StreamDescription deviceStreamDescription_;
    uint32_t bufferFrameSize_ = 0;
    double frameDuration_ = 0;
    // For the main thread's restart requests.
    std::weak_ptr<OrvoAudioInputObserver> audioObserver_;
    // What the I/O thread calls, from start to stop; the observer withdraws (through stop or destroy) before it
    // goes away, so its destructor never runs on the I/O thread.
    RealTimeHandle<OrvoAudioInputObserver> renderObserver_;
    hal::PropertyListenerBlock streamListenerBlock_;
    // Lets a queued rate check find out that the capturer has gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

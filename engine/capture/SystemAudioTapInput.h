#pragma once

#include "engine/capture/AggregateDevice.h"
#include "engine/capture/DeviceInput.h"

#include <memory>

namespace fnd {
class UserDefaults;
}

// Captures what the running applications play, without the virtual device: a process tap, mixed to stereo, read
// through an aggregate device on the real output device. The tapped applications are silent on their own output
// while tapped. Delivers one interleaved stereo buffer per I/O cycle, its sample time counted from the start.
class SystemAudioTapInput : public DeviceInput {
public:
    static constexpr uint32_t kBufferFrameSize = 512;

    // Finds or creates the aggregate device and the tap at once.
    explicit SystemAudioTapInput(hal::ObjectID outputDevice, std::shared_ptr<fnd::UserDefaults> defaults = nullptr);
    ~SystemAudioTapInput() override;

    int32_t prepareWithOutputSampleRate(double sampleRate) override;
    au::StreamDescription deviceStreamDescription() const override;
    void stopAudio() override { aggregate_->stop(); }
    void startAudio(std::weak_ptr<OrvoAudioInputObserver> observer) override { aggregate_->start(std::move(observer)); }
    void destroy() override { aggregate_->stop(); }
    uint32_t bufferframeSize() const override { return kBufferFrameSize; }
    double frameDuration() const override { return frameDuration_; }

    const fnd::Value& getAsudioProcessInfo() const { return aggregate_->audioProcessInfo(); }
    const std::vector<hal::ObjectID>& ordereredAudioProcessList() const {
        return aggregate_->orderedAudioProcessList();
    }
    void updateAudioprocessInfo(const fnd::Value& info) { aggregate_->updateAudioProcessInfo(info); }

    hal::ObjectID deviceId() const { return deviceId_; }
    AggregateDevice& aggregateDevice() { return *aggregate_; }

private:
    std::unique_ptr<AggregateDevice> aggregate_;
    hal::ObjectID deviceId_;
    double sampleRate_ = 0;
    double frameDuration_ = 0;
};

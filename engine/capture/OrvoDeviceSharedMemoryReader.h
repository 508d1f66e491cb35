#pragma once

#include "engine/capture/DeviceInput.h"
#include "platform/audio/hal/host/SharedRingReader.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Captures system audio straight from the virtual device's shared-memory ring: each render cycle copies frames from
// a fixed distance behind the device's write position into the chain's buffers. It never calls its observer; the
// player's pull path calls fillAudioBuffer.
//
// The ring is mapped read-only and its length comes from the mapped object itself, so neither a rate mismatch nor
// a bad write index can take a read past the mapping.
class OrvoDeviceSharedMemoryReader : public DeviceInput {
public:
    // Frames the reader stays behind the device's write position.
    static constexpr int32_t kReadLag = 2048;
    static constexpr uint32_t kBufferFrameSize = 512;

    explicit OrvoDeviceSharedMemoryReader(hal::ObjectID deviceId);
    ~OrvoDeviceSharedMemoryReader() override;

    int32_t prepareWithOutputSampleRate(double sampleRate) override;
    au::StreamDescription deviceStreamDescription() const override;
    void stopAudio() override;
    void startAudio(std::weak_ptr<OrvoAudioInputObserver> observer) override;
    void destroy() override;
    uint32_t bufferframeSize() const override { return kBufferFrameSize; }

    bool isRunning() const { return true; }
    bool isMapped() const { return ring_.has_value(); }
    // Frames in the mapped ring; 0 while unmapped.
    uint32_t ringFrames() const { return ring_ ? ring_->frames() : 0; }
    int32_t channelCount() const { return channelMode_; }
    int32_t channelMode() const { return channelMode_; }
    // The ring's channel count; the player sets it to the device's output channels before preparing.
    void setChannelMode(int32_t mode) { channelMode_ = mode; }
    int32_t frameReadIndex() const { return frameReadIndex_; }

    // Fills the first channelCount buffers (one channel each) with `frames` frames; frames beyond what the lag
    // covers are zeroed. Unmapped or without a readable write index the buffers keep what they held.
    // // real-time
    void fillAudioBuffer(au::BufferList& buffers, int64_t sampleTime, uint32_t frames) noexcept;

    // The device's write index, -1 when it cannot be read.
    virtual int32_t getDriverWriteIndex() const noexcept;

protected:
    // Switches the device between its shared ring and its private one.
    virtual int32_t setSharedMemoryMode(bool on);
    // The ring's shared-memory name.
    static std::string ringName();

private:
    hal::ObjectID inputDeviceId_;
    int32_t channelMode_ = 0;
    double sampleRate_ = 0;
    int32_t frameReadIndex_ = -1;
    std::optional<hal::SharedRingReader> ring_;
    // Interleaved frames of one fill, sized when the ring is mapped.
    std::vector<float> scratch_;
    std::weak_ptr<OrvoAudioInputObserver> audioObserver_;
};

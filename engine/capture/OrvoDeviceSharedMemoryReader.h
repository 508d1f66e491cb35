#pragma once

#include "engine/capture/DeviceInput.h"
#include "engine/capture/RealTimeHandle.h"
#include "platform/audio/hal/PropertyListenerRegistration.h"
#include "platform/audio/hal/host/SharedRingReader.h"

#include <atomic>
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
//
// The device replaces its shared object (unlinks it and creates another under the same name) on every rate change
// and every new 'shms' set; a mapping of the old object would play its last audio for ever. The reader therefore
// watches the device's rate and 'shms', and compares the object under the name with the one it mapped, on the main
// thread; a new object is mapped there and handed to the render side, and the old mapping is released only once no
// fill uses it.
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
    bool isMapped() const { return mapping_ != nullptr; }
    // Frames in the mapped ring; 0 while unmapped.
    uint32_t ringFrames() const { return mapping_ ? mapping_->ring.frames() : 0; }
    int32_t channelCount() const { return channelMode_; }
    int32_t channelMode() const { return channelMode_; }
    // The ring's channel count; the player sets it to the device's output channels before preparing.
    void setChannelMode(int32_t mode) { channelMode_ = mode; }
    int32_t frameReadIndex() const { return frameReadIndex_.load(std::memory_order_relaxed); }

    // Main thread, while started: maps the ring again when the object under its name is not the one mapped (the
    // device re-created it). True when the render side was handed another mapping.
    bool refreshMapping();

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
    // Which object a name stood for: a re-created object is another file even under the same name.
    struct ObjectIdentity {
        uint64_t device = 0;
        uint64_t inode = 0;
        bool operator==(const ObjectIdentity&) const = default;
    };
    struct Mapping {
        hal::SharedRingReader ring;
        // Interleaved frames of one fill, sized with the mapping.
        std::vector<float> scratch;
        ObjectIdentity identity;
    };
    static std::optional<ObjectIdentity> objectIdentity();
    std::unique_ptr<Mapping> mapRing() const;
    // Hands `next` to the render side and releases the current mapping once no fill uses it.
    void install(std::unique_ptr<Mapping> next);
    void watchDevice();

    hal::ObjectID inputDeviceId_;
    int32_t channelMode_ = 0;
    double sampleRate_ = 0;
    std::atomic<int32_t> frameReadIndex_{-1};
    bool started_ = false;
    std::unique_ptr<Mapping> mapping_;      // owned by the main thread
    RealTimeHandle<Mapping> renderMapping_; // what fills use
    std::vector<hal::PropertyListenerRegistration> deviceWatch_;
    std::weak_ptr<OrvoAudioInputObserver> audioObserver_;
};

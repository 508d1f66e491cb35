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

// Captures system audio straight from the virtual device's shared-memory ring. The reader keeps a read position of its
// own that advances by what each render cycle asks for; it is placed so that a cycle's frames end one device period
// behind the write position the device publishes in the object, so the device may run a period late without the
// reader catching up with it, and nothing more is held back. The player's drift controller keeps that distance
// (readDistance) against the clocks' drift; should it be lost all the same (the writer stalls, or runs a ring ahead),
// the next cycle places the read position again, never back over frames it has played: a writer that stops leaves
// silence. It never calls its observer; the player's pull path calls fillAudioBuffer.
//
// The ring is mapped read-only and its length comes from the mapped object itself, so neither a rate mismatch nor
// a bad write index can take a read past the mapping.
//
// The device replaces its shared object (unlinks it and creates another under the same name) on every rate change
// and every new 'shms' set; a mapping of the old object would play its last audio for ever. The reader therefore
// watches the device's rate and 'shms', and compares the object under the name with the one it mapped, on the main
// thread; a new object is mapped there and handed to the render side, and the old mapping is released only once no
// fill uses it. The ring's frames are at the device's rate and the chain is told the rate the reader was prepared
// with: while the two differ the reader reads nothing (the player rebuilds playthrough at the new rate) rather than
// play the frames at the wrong pitch.
class OrvoDeviceSharedMemoryReader : public DeviceInput {
public:
    static constexpr uint32_t kBufferFrameSize = 512;
    // Frames one fill reads at most (the engine's largest slice); the rest of a longer request is silence.
    static constexpr uint32_t kMaximumFillFrames = 4096;

    // How far the read position stood behind the write position at the last fill, and where it should stand.
    struct ReadDistance {
        int64_t frames = 0;
        int64_t target = 0;
    };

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
    // The device's period: the frames its every cycle writes. Taken from the device when it starts.
    uint32_t devicePeriod() const { return devicePeriod_.load(std::memory_order_relaxed); }
    // Nothing until a fill has read from the ring. Any thread.
    std::optional<ReadDistance> readDistance() const noexcept;

    // Main thread, while started: maps the ring again when the object under its name is not the one mapped (the
    // device re-created it), and lets it go while the device's rate is not the one prepared (fills are silent then).
    // True when the render side was handed another mapping or none.
    bool refreshMapping();
    // Main thread: whether the device runs at another rate than the one this reader was prepared with (and
    // describes to the chain); its frames are not read meanwhile.
    bool deviceRateDiffers() const;

    // Fills the first channelCount buffers (one channel each) with `frames` frames; silence while the device has
    // not yet written a period and the request, once it stops writing, and while unmapped.
    // // real-time
    void fillAudioBuffer(au::BufferList& buffers, int64_t sampleTime, uint32_t frames) noexcept;

protected:
    // Switches the device between its shared ring and its private one.
    virtual int32_t setSharedMemoryMode(bool on);
    // The frames the device writes per cycle; 0 when it cannot say.
    virtual uint32_t readDevicePeriod() const;
    // The device's nominal rate, the rate of the ring's frames; 0 when it cannot say.
    virtual double readDeviceSampleRate() const;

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
        // The render side's own: a new object starts counting from 0, so its mapping starts unplaced.
        uint64_t readPosition = 0;
        // Where the frames played so far end: never read again.
        uint64_t playedEnd = 0;
        bool placed = false;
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
    std::atomic<uint32_t> devicePeriod_{kBufferFrameSize};
    std::atomic<int64_t> distance_{-1};
    std::atomic<int64_t> targetDistance_{0};
    bool started_ = false;
    std::unique_ptr<Mapping> mapping_;      // owned by the main thread
    RealTimeHandle<Mapping> renderMapping_; // what fills use
    std::vector<hal::PropertyListenerRegistration> deviceWatch_;
    std::weak_ptr<OrvoAudioInputObserver> audioObserver_;
};

#pragma once

#include "driver/LTAudioDriverObject.h"
#include "driver/LTAudioRing.h"
#include "driver/LTReaderGate.h"
#include "driver/LTRunningClients.h"
#include "platform/foundation/Value.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Object 3: the virtual output device "OrvoAudio". It mixes what its clients play into its ring, plays the ring back
// on its input stream (or leaves it to the capture side in shared memory), keeps a clock computed from the host's,
// and answers the standard device properties and eighteen of the product's own, through which the product's
// programs steer it.
//
// Locks: the state mutex guards the device's own values; the I/O mutex orders starts and stops; the configuration
// mutex orders the replacements of the ring. The state mutex may be held while the configuration mutex is taken, never
// the reverse. The I/O operations take none of them and never wait: the ring and what a cycle keeps of it live in
// one object that a configuration replaces whole and hands over through a reader gate (the old one goes once no
// cycle holds it), so every client's mix lands in a ring. A clear ('dbcl') and the restart of the first start are
// asked of the cycle, which does them at its next operation; the zero time stamps' line is published by sequence.
// What the cycle needs of the clients comes from lock-free mirrors. A configuration that changes nothing keeps the
// ring, and only the first start restarts it, so clients joining or leaving while others play never cost anybody a
// buffer.
class LTAudioDevice : public LTAudioDriverObject {
public:
    static LTAudioDevice& GetInstance();

    // Latency, configuration, channel labels, sample size, host, then ConfigureDevice.
    void Initialize(hal::PlugInHostRef host);

    bool HasProperty(hal::ObjectID objectID, int32_t clientPID, const hal::PropertyAddress& address) const override;
    hal::OSStatus IsPropertySettable(hal::ObjectID objectID, int32_t clientPID, const hal::PropertyAddress& address,
                                     bool& outSettable) const override;
    hal::OSStatus GetPropertyDataSize(hal::ObjectID objectID, int32_t clientPID, const hal::PropertyAddress& address,
                                      uint32_t qualifierSize, const void* qualifier, uint32_t& outSize) const override;
    hal::OSStatus GetPropertyData(hal::ObjectID objectID, int32_t clientPID, const hal::PropertyAddress& address,
                                  uint32_t qualifierSize, const void* qualifier, uint32_t dataSize, uint32_t& outSize,
                                  void* outData) const override;
    hal::OSStatus SetPropertyData(hal::ObjectID objectID, int32_t clientPID, const hal::PropertyAddress& address,
                                  uint32_t qualifierSize, const void* qualifier, uint32_t dataSize, const void* data,
                                  uint32_t& outChangedCount, hal::PropertyAddress outChanged[2]) override;

    // ---- I/O.
    hal::OSStatus StartIO(hal::ObjectID deviceID, uint32_t clientID);
    hal::OSStatus StopIO(hal::ObjectID deviceID, uint32_t clientID);
    // real-time
    hal::OSStatus GetZeroTimeStamp(hal::ObjectID deviceID, uint32_t clientID, double* outSampleTime,
                                   uint64_t* outHostTime, uint64_t* outSeed) noexcept;
    hal::OSStatus WillDoIOOperation(hal::ObjectID deviceID, uint32_t clientID, uint32_t operationID, bool* outWillDo,
                                    bool* outWillDoInPlace) const noexcept;
    // real-time
    hal::OSStatus BeginIOOperation(hal::ObjectID deviceID, uint32_t clientID, uint32_t operationID, uint32_t frames,
                                   const hal::PlugInIOCycleInfo* cycleInfo) noexcept;
    // real-time
    hal::OSStatus DoIOOperation(hal::ObjectID deviceID, hal::ObjectID streamID, uint32_t clientID, uint32_t operationID,
                                uint32_t frames, const hal::PlugInIOCycleInfo* cycleInfo, void* mainBuffer,
                                void* secondaryBuffer) noexcept;
    hal::OSStatus EndIOOperation(hal::ObjectID deviceID, uint32_t clientID, uint32_t operationID, uint32_t frames,
                                 const hal::PlugInIOCycleInfo* cycleInfo) const noexcept;
    // Scales one client's output by its relative volume, clipped to -1..1. // real-time
    void ApplyVolume(float* buffer, uint32_t frames, uint32_t clientID) const noexcept;
    void SetIOEnabled(bool enabled);
    bool IsIOEnabled() const;
    bool CheckForSilence(const float* buffer) const;

    // ---- Rings.
    // Sizes the ring for the nominal rate in the form 'shms' selects. When the shared ring cannot be made the
    // device returns to its private ring with 'shms' off, and answers false. A name held by another user is told in
    // the log, and to the 'shms' listeners, once a run.
    bool ConfigureDevice();
    void CleanupPreviousConfiguration();
    // real-time
    void WriteMixedOutputData(uint32_t frames, double outputSampleTime, const float* samples) noexcept;
    // real-time
    void ReadInputData(uint32_t frames, double inputSampleTime, float* buffer) noexcept;
    void InitializeBuffer(size_t bytes);
    size_t RingBufferSize() const;

    uint32_t GetChannelLabel(uint32_t index) const;
    // Asks the host, from a global queue, to change the nominal rate; the current rate asks nothing.
    hal::OSStatus RequestSampleRate(double rate);

private:
    LTAudioDevice() = default;

    bool IsOwnProperty(hal::PropertySelector selector) const;
    bool IsScoped(hal::PropertySelector selector) const;
    hal::OSStatus GetOwnProperty(hal::PropertySelector selector, uint32_t dataSize, uint32_t& outSize,
                                 void* outData) const;
    hal::OSStatus SetOwnProperty(hal::PropertySelector selector, uint32_t dataSize, const void* data, bool& outReport);
    hal::OSStatus WriteScalars(const fnd::Value& value);
    hal::OSStatus WriteRealDeviceBalanceLevels(const fnd::Value& value);
    hal::OSStatus WriteChannelLabels(const fnd::Value& value);
    hal::OSStatus WriteClientVolumes(const fnd::Value& value, bool& outApplied);
    hal::OSStatus SetSharedMemory(bool enabled, bool& outChanged);
    std::vector<uint8_t> ChannelLayoutBytes() const;
    std::vector<hal::ObjectID> OwnedObjects(hal::PropertyScope scope) const;
    std::vector<hal::ObjectID> Streams(hal::PropertyScope scope) const;
    std::optional<std::string> IconURL() const;
    // Sets 'ioac' once sound is seen and reports it. // real-time
    void NoteActivity() noexcept;
    // Tells, the first time in a run, that another user's object holds the shared ring's name.
    void TellSharedNameTaken(const std::string& name);

    // The ring with what the cycle keeps of it: replaced whole by a configuration.
    struct RingState {
        LTAudioRing ring;
        double hostTicksPerFrame = 0;
        uint32_t length = 0;
        // The cycle's own: the clients that mixed into the cycle at mixCycle (output sample time), and the requests
        // it has carried out.
        double mixCycle = std::numeric_limits<double>::quiet_NaN();
        std::array<uint32_t, 64> mixed{};
        size_t mixedCount = 0;
        uint64_t clearsDone = 0;
        uint64_t restartsDone = 0;
    };
    // A reader's hold on the current ring, for one operation. // real-time
    class RingHold {
    public:
        explicit RingHold(const LTAudioDevice& device) noexcept
            : gate_(device.ringGate_), half_(gate_.Enter()), state_(device.ring_.load(std::memory_order_seq_cst)) {}
        ~RingHold() { gate_.Leave(half_); }
        RingHold(const RingHold&) = delete;
        RingHold& operator=(const RingHold&) = delete;
        RingState* get() const noexcept { return state_; }

    private:
        LTReaderGate& gate_;
        const uint32_t half_;
        RingState* const state_;
    };
    // Carries out the clears and the restart asked since the cycle last looked. // real-time
    void TakeRequests(RingState& state) noexcept;
    // Publishes the ring's write position once every running client has mixed into the cycle. // real-time
    void NoteClientMixed(RingState& state, uint32_t clientID, double outputSampleTime) noexcept;
    // The configuration mutex held: publishes `next` and frees the ring it replaces once no cycle holds it.
    void ReplaceRing(std::unique_ptr<RingState> next);

    // Flags the I/O thread reads without a lock.
    std::atomic<bool> ioActive_{false};
    std::atomic<bool> hostPlayerActive_{true};
    std::atomic<bool> visible_{true};
    std::atomic<bool> clientVolumeApplied_{false};
    std::atomic<bool> sharedMemory_{false};
    std::atomic<bool> balanceFix_{false};
    std::atomic<bool> toldSharedNameTaken_{false};

    // Under the state mutex.
    int32_t latency_ = 0;
    double asdt_ = 0;
    std::optional<std::string> hostBundleID_;
    std::vector<int32_t> channelLabels_;
    uint32_t channelCount_ = 0;
    uint32_t sampleSize_ = 0;
    // Set once at initialisation.
    std::string sharedRingName_;

    // Starts and stops, one at a time; the I/O thread reads the running clients without it.
    LTAudioDriverMutex ioMutex_;
    LTRunningClients running_;
    std::atomic<uint64_t> ioCount_{0};

    // The ring, replaced under the configuration mutex; the cycle reads it through the gate.
    LTAudioDriverMutex configureMutex_;
    mutable LTReaderGate ringGate_;
    std::atomic<RingState*> ring_{nullptr};
    std::unique_ptr<RingState> ownedRing_;
    std::atomic<uint32_t> ringLength_{16384};
    // Requests for the cycle: clears of the ring (with the bytes to clear), and restarts of its timeline.
    std::atomic<uint64_t> clears_{0};
    std::atomic<size_t> clearBytes_{SIZE_MAX};
    std::atomic<uint64_t> restarts_{0};

    // The zero time stamps' line: where it starts (written by the first start, odd sequence while it is), and the
    // periods it has moved on, with the start they count from (sequence / 2) in the upper half.
    std::atomic<uint32_t> clockSequence_{0};
    std::atomic<uint64_t> anchorHostTime_{0};
    std::atomic<uint64_t> stampCount_{0};
    // The last zero time stamp, answered while the line is being moved.
    std::atomic<double> lastZeroSampleTime_{0};
    std::atomic<uint64_t> lastZeroHostTime_{0};
};

#pragma once

#include "platform/audio/units/AudioUnit.h"
#include "platform/audio/units/Resampler.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace media {

class AudioFile;
class DecodedStream;

// Properties of the file-player unit, global scope, element 0.
constexpr au::PropertyId kPropertyScheduleStartTimeStamp = 3301; // FullTimeStamp; sample time -1: next cycle
constexpr au::PropertyId kPropertyCurrentPlayTime = 3302;        // FullTimeStamp, read only, lock-free
constexpr au::PropertyId kPropertyScheduledFileIDs = 3310;       // AudioFile*[]
constexpr au::PropertyId kPropertyScheduledFileRegion = 3321;    // ScheduledAudioFileRegion
constexpr au::PropertyId kPropertyScheduledFilePrime = 3322;     // uint32_t frames, 0: the default amount

// The platform's 64-byte time stamp, as the scheduling properties carry it: the sample time and flags matter here.
struct FullTimeStamp {
    double sampleTime = 0;
    uint64_t hostTime = 0;
    double rateScalar = 0;
    uint64_t wordClockTime = 0;
    uint8_t smpteTime[24] = {};
    uint32_t flags = 0;
    uint32_t reserved = 0;

    static FullTimeStamp withSampleTime(double sampleTime) {
        FullTimeStamp t;
        t.sampleTime = sampleTime;
        t.flags = au::kTimeStampSampleTimeValid;
        return t;
    }
};
static_assert(sizeof(FullTimeStamp) == 64);

struct ScheduledAudioFileRegion;
// Called once when a region has played to its end (status 0), on the unit's own thread, never the render thread.
using ScheduledAudioFileRegionCompletionProc = void (*)(void* userData, ScheduledAudioFileRegion* region,
                                                        au::OSStatus result);

// A stretch of a file to play: from startFrame, framesToPlay frames (at the file's rate), then loopCount repeats.
struct ScheduledAudioFileRegion {
    FullTimeStamp timeStamp; // sample time valid: frames after the start time at which the region begins
    ScheduledAudioFileRegionCompletionProc completionProc = nullptr;
    void* completionProcUserData = nullptr;
    AudioFile* audioFile = nullptr;
    uint32_t loopCount = 0;
    int64_t startFrame = 0;
    uint32_t framesToPlay = 0;
};
static_assert(sizeof(ScheduledAudioFileRegion) == 112);

// The audio-file player unit ('augn'/'afpl'): plays a scheduled region of one of its scheduled files from a start
// time. A worker thread decodes ahead, converting to the output rate and folding the file's channels onto the
// output's (`ChannelFoldDown`, by the file's layout and the output bus's channel layout property), into a lock-free
// ring; the render only copies from the ring, so it never decodes, locks, allocates or waits. Setting a region replaces
// what was scheduled (playback stops until the next start time stamp); reset forgets regions and the play time.
class FilePlayerUnit : public au::AudioUnit {
public:
    static constexpr au::ComponentDescription kDescription{au::kTypeGenerator, au::fourcc("afpl"),
                                                           au::kManufacturerApple, 0, 0};
    // Frames the ring holds at the output rate; the default prime fills it.
    static constexpr uint32_t kRingFrames = 1u << 16;

    FilePlayerUnit();
    ~FilePlayerUnit() override;

    // Waits (on an event, not a clock) until the worker has filled the ring or decoded the whole region; for
    // tests and offline rendering that must not run ahead of the decoder.
    void waitUntilBuffered();

protected:
    au::OSStatus initializeUnit() override;
    void resetUnit() override;
    au::OSStatus renderBus(uint32_t& flags, const au::TimeStamp& timeStamp, uint32_t bus, uint32_t frames,
                           au::BufferList& out) noexcept override;
    au::OSStatus ownPropertyInfo(au::PropertyId id, au::Scope scope, au::Element element, uint32_t& size,
                                 bool& writable) override;
    au::OSStatus ownGetProperty(au::PropertyId id, au::Scope scope, au::Element element, void* data,
                                uint32_t& size) override;
    au::OSStatus ownSetProperty(au::PropertyId id, au::Scope scope, au::Element element, const void* data,
                                uint32_t size) override;

private:
    struct Schedule;

    au::OSStatus setRegion(const ScheduledAudioFileRegion& region);
    au::OSStatus prime(uint32_t frames);
    void setStart(const FullTimeStamp& start);
    void stopAndForget();
    // The output's channel labels: its layout property (output scope, element 0) when set, else the usual ones of
    // its channel count.
    std::vector<uint32_t> outputLabels();
    // Remakes the schedule's fold-down for the file and the output as they are now. Holds mutex_.
    void refold(Schedule& s);
    void workerLoop();
    // Decodes into the ring while it has room, at most up to `limit` frames buffered. Holds mutex_.
    void fill(uint64_t limit);
    static au::OSStatus pull(void* context, uint32_t maxFrames, const float* const** channels, uint32_t* frames);

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable buffered_;
    bool quit_ = false;
    std::vector<AudioFile*> files_;
    std::unique_ptr<Schedule> schedule_;
    std::thread worker_;

    // The ring, sized at initialize; positions count frames ever written and read.
    uint32_t channels_ = 0;
    std::vector<std::vector<float>> ring_;
    std::atomic<uint64_t> writePos_{0};
    std::atomic<uint64_t> readPos_{0};
    // Where the current region's frames end in the ring, once the worker has written them all.
    std::atomic<uint64_t> regionEnd_{UINT64_MAX};
    std::atomic<uint64_t> regionBegin_{0};
    std::atomic<uint32_t> regionGeneration_{0};
    std::atomic<uint32_t> finishedGeneration_{0};
    // Start: not armed, next cycle, or a sample time of the render's clock.
    std::atomic<bool> armed_{false};
    std::atomic<bool> startNextCycle_{false};
    std::atomic<double> startSampleTime_{0};
    std::atomic<bool> started_{false};
    std::atomic<int64_t> framesPlayed_{0};
};

} // namespace media

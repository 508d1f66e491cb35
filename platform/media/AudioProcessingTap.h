#pragma once

#include "platform/audio/units/BufferList.h"
#include "platform/audio/units/StreamDescription.h"
#include "platform/media/AudioFileStatus.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace media {

class AudioProcessingTap;

// What a tap's client gives: its own pointer and the five callbacks of a tap's life. process runs on the render
// thread (real-time rules apply to it); the others on the thread that sets up or tears down playback.
struct AudioProcessingTapCallbacks {
    void* clientInfo = nullptr;
    void (*init)(AudioProcessingTap* tap, void* clientInfo, void** tapStorageOut) = nullptr;
    void (*finalize)(AudioProcessingTap* tap) = nullptr;
    void (*prepare)(AudioProcessingTap* tap, uint32_t maxFrames,
                    const au::StreamDescription& processingFormat) = nullptr;
    void (*unprepare)(AudioProcessingTap* tap) = nullptr;
    void (*process)(AudioProcessingTap* tap, uint32_t numberFrames, uint32_t flags, au::BufferList* bufferListInOut,
                    uint32_t* numberFramesOut, uint32_t* flagsOut) = nullptr;
};

// A processing tap on an audio track of a player item: the player hands each block of the track's audio to the
// tap's process callback, which fetches the source audio (getSourceAudio) into the buffers, changes it as it likes,
// and what it leaves in them is played. init runs at creation, finalize at destruction.
class AudioProcessingTap {
public:
    static std::shared_ptr<AudioProcessingTap> create(const AudioProcessingTapCallbacks& callbacks);
    ~AudioProcessingTap();
    AudioProcessingTap(const AudioProcessingTap&) = delete;
    AudioProcessingTap& operator=(const AudioProcessingTap&) = delete;

    void* storage() const { return storage_; }

    // Inside process only: fills the list with the next frames of the track's audio. // real-time
    OSStatus getSourceAudio(uint32_t numberFrames, au::BufferList* bufferListInOut, uint32_t* flagsOut,
                            uint32_t* numberFramesOut) noexcept;

    // The player's side. A source fills a buffer list with the track's next frames. // real-time
    using Source = OSStatus (*)(void* context, uint32_t frames, au::BufferList& into) noexcept;
    void prepare(uint32_t maxFrames, const au::StreamDescription& format);
    void unprepare();
    bool isPrepared() const { return prepared_; }
    // Runs process for one block; false when the tap failed to produce the frames. // real-time
    bool processBlock(uint32_t frames, au::BufferList& io, Source source, void* context) noexcept;

private:
    AudioProcessingTap() = default;

    AudioProcessingTapCallbacks callbacks_;
    void* storage_ = nullptr;
    bool prepared_ = false;
    Source source_ = nullptr;
    void* sourceContext_ = nullptr;
};

} // namespace media

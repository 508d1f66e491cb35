#pragma once

#include "platform/audio/units/BufferList.h"
#include "platform/audio/units/StreamDescription.h"
#include "platform/media/Asset.h"

#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
#include <vector>

class LTDefaultAudioSystem;
class LTDestinationUnit;
class LTSourceUnit;
class OrvoEffect;
namespace au {
class AudioUnit;
}
namespace media {
class AudioProcessingTap;
struct AudioMix;
} // namespace media

// Routes a media player item's audio through the effects: its audio mix carries a processing tap whose process
// callback renders every block through a chain (a mixer source fed by the tap's source audio, the effects, a
// generic output). Until the chain is ready, and for formats the chain cannot take (not non-interleaved float PCM),
// the source audio passes unchanged. A failed render leaves the block as the tap got it (nothing is logged there:
// it is the render thread).
//
// Threads: made on the main thread; the tap's prepare and unprepare come from the player's set-up (main thread),
// its process from the render thread, which only reads what prepare published.
class OrvoAVAudioProcessor : public std::enable_shared_from_this<OrvoAVAudioProcessor> {
public:
    // What the tap keeps between its callbacks.
    struct Context {
        bool supported = false;
        bool nonInterleaved = false;
        double sampleRate = NAN;
        uint32_t channels = 0;
        std::atomic<au::AudioUnit*> outputUnit{nullptr};
        double sampleTime = 0;
        std::atomic<uint64_t> renderedBlocks{0};
        OrvoAVAudioProcessor* processor = nullptr; // not owned; cleared when the processor goes
        media::AudioProcessingTap* tap = nullptr;
    };

    static std::shared_ptr<OrvoAVAudioProcessor>
    initWithAudioAssetTracks(std::vector<media::AssetTrack> tracks, std::vector<std::shared_ptr<OrvoEffect>> effects);
    ~OrvoAVAudioProcessor();

    // Made on first request: one input per audio track, all through one tap; null without audio tracks or when the
    // tap cannot be made.
    std::shared_ptr<media::AudioMix> audioMix();
    Context* context() const;
    void reload();
    void mute();
    void unmute();
    const std::shared_ptr<LTDefaultAudioSystem>& audioSystem() const { return audioSystem_; }
    // Blocks rendered through the chain so far.
    uint64_t renderedBlocks() const;

private:
    OrvoAVAudioProcessor() = default;
    void prepareChain(Context& context);
    void releaseChain();
    static void tapInit(media::AudioProcessingTap* tap, void* clientInfo, void** storage);
    static void tapFinalize(media::AudioProcessingTap* tap);
    static void tapPrepare(media::AudioProcessingTap* tap, uint32_t maxFrames, const au::StreamDescription& format);
    static void tapUnprepare(media::AudioProcessingTap* tap);
    static void tapProcess(media::AudioProcessingTap* tap, uint32_t frames, uint32_t flags, au::BufferList* io,
                           uint32_t* framesOut, uint32_t* flagsOut);

    std::vector<media::AssetTrack> audioAssetTracks_;
    std::vector<std::shared_ptr<OrvoEffect>> effectsList_;
    std::shared_ptr<media::AudioMix> audioMix_;
    std::shared_ptr<media::AudioProcessingTap> tap_;
    std::shared_ptr<LTDefaultAudioSystem> audioSystem_;
    std::shared_ptr<LTSourceUnit> sourceUnit_;
    std::shared_ptr<LTDestinationUnit> destinationUnit_;
};

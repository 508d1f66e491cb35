#pragma once

#include "engine/streaming/LTAudioStream.h"
#include "engine/streaming/LTAudioStreamDelegate.h"
#include "engine/streaming/LTAudioStreamingFilterProcessor.h"
#include "engine/streaming/LTAudioStreamingPlayerDelegate.h"
#include "engine/units/SingleProducerQueue.h"
#include "platform/audio/units/BufferList.h"
#include "platform/audio/units/Graph.h"
#include "platform/audio/units/StreamDescription.h"
#include "platform/foundation/Url.h"
#include "platform/media/AudioFile.h"
#include "platform/media/CircularBuffer.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace au {
class AudioUnit;
class Engine;
class EngineNode;
struct TimeStamp;
} // namespace au
namespace fnd {
class DispatchTimerSource;
}
namespace media {
class AudioConverter;
class AudioFileStream;
} // namespace media

// Plays one network audio resource: the stream's bytes are parsed into packets, converted to 44.1 kHz float
// stereo and kept in a 30 s ring that a small graph (converter → [filter processor] → default output) plays from.
// Waits for a pre-buffer before playing, holds and resumes the download by fill level, seeks by restarting the
// download at a byte offset, and reports its states to the delegate on the main queue, in order. Make it with
// std::make_shared: work posted to the main queue holds it weakly.
class LTAudioStreamingPlayer : public LTAudioStreamDelegate,
                               public std::enable_shared_from_this<LTAudioStreamingPlayer> {
public:
    enum Status : int64_t { Idle = 0, Prepared = 1, Buffering = 2, Playing = 3, Paused = 4, Ended = 5, Failed = 6 };
    enum ErrorCode : int64_t { ParserError = 0, ConverterError = 1, ParseBytesError = 2, NetworkError = 3 };
    static constexpr double kSampleRate = 44100;
    static constexpr uint32_t kBytesPerFrame = 8;
    // At or below this the render side has run dry.
    static constexpr uint32_t kUnderrunBytes = 8192;

    LTAudioStreamingPlayer();
    explicit LTAudioStreamingPlayer(LTAudioStreamingFilterProcessor* filterProcessor);
    ~LTAudioStreamingPlayer() override;

    // Main queue.
    void preparePlayerWithURL(const std::optional<fnd::Url>& url,
                              std::function<void(std::optional<fnd::Error>)> completion);
    void preparePlayerWithURL(const std::optional<fnd::Url>& url);
    void play();
    void pause();
    void stop();
    void destroy();
    void seekToTime(double seconds, std::function<void(bool)> completion = {});
    double currentPlaybackTime() const;
    double duration() const;
    double calculatedBitRate() const;
    bool isPrepared() const { return hasGraph_; }
    // Builds the graph if needed and plays from an empty buffer (silence, then a buffering suspension).
    void testPrepare();

    int64_t status() const { return status_; }
    int64_t streamErrorCode() const { return streamErrorCode_; }
    std::map<std::string, std::string> httpHeaders() const;
    void setDelegate(LTAudioStreamingPlayerDelegate* delegate) { delegate_ = delegate; }
    LTAudioStreamingFilterProcessor* filterProcessor() const { return filterProcessor_; }
    bool useGraphEngine() const { return useGraphEngine_; }
    void setUseGraphEngine(bool value) { useGraphEngine_ = value; }
    double bufferCachingInSeconds() const { return bufferCachingInSeconds_; }
    void setBufferCachingInSeconds(double seconds) { bufferCachingInSeconds_ = seconds; }
    double preBufferingCacheInSeconds() const { return preBufferingCacheInSeconds_; }
    uint64_t playbackBufferPreCacheInBytes() const { return playbackBufferPreCacheInBytes_; }
    uint32_t framesPlayed() const { return framesPlayed_; }
    // Converted bytes received and not yet played since the last start or seek.
    uint64_t bufferedBytes() const { return waitingBytes(); }
    const std::shared_ptr<LTAudioStream>& audioStream() const { return audioStream_; }
    // Extra TLS anchors for the streams this player opens (a test authority).
    void setAdditionalTrustAnchorsPem(std::vector<std::string> anchors) { trustAnchors_ = std::move(anchors); }

    // The graph (graph variant) or the engine object.
    const std::shared_ptr<au::Graph>& audioGraph() const { return audioGraph_; }
    const std::shared_ptr<au::Engine>& audioEngine() const { return audioEngine_; }
    au::AudioUnit* getConverterAudioUnit() const;
    au::AudioUnit* getMixerAudioUnit() const;
    static au::StreamDescription getOutputStreamDescription();
    static au::StreamDescription getPlaybackStreamDescription();
    bool isRunning() const;

    // LTAudioStreamDelegate.
    void didReceiveDataBytes(const uint8_t* bytes, uint64_t length) override;
    void didCompletedReading() override;
    void didEncounteredAnError(const std::optional<fnd::Error>& error) override;
    void seekStarted() override;
    void connectionDidLost() override;
    void didEndReading() override {}

    // The render callback of the converter unit's input. // real-time
    static au::OSStatus render(void* refCon, uint32_t* flags, const au::TimeStamp* timeStamp, uint32_t bus,
                               uint32_t frames, au::BufferList* data);

private:
    enum class RenderEvent : uint8_t { Suspend, ResumeDownload };

    void setupPlaybackGraph(std::function<void()> completion);
    void setupEngineObject(std::function<void()> connected);
    static void setConverterProperties(au::AudioUnit* unit);
    static void setOutputProperties(au::AudioUnit* unit);
    void resetGraphBuffers();
    void startEngine();
    void stopEngine();
    void cleanup();
    void clearCounters();
    void reportStatus(int64_t status);
    void setStatusFromAnyThread(int64_t status);
    void failWithError(int64_t code);
    void resumeDownload();
    void holdDownload();
    void startOutputIfBuffered();
    bool seekStep();
    void suspendPlaybackForBuffering();
    void drainRenderEvents();
    uint64_t waitingBytes() const;
    bool isUncompressed() const;

    // Parser callbacks, on the reader thread.
    static void propertyListener(void* clientData, media::AudioFileStream* stream, uint32_t property, uint32_t* flags);
    static void packetsProc(void* clientData, uint32_t numberBytes, uint32_t numberPackets, const void* inputData,
                            const media::PacketDescription* descriptions);
    void setupPlayback(const au::StreamDescription& format);
    void storePackets(const void* data, uint32_t packets, uint32_t bytes, const media::PacketDescription* descriptions);
    void convertBuffer(uint32_t packets, uint32_t bytes, const media::PacketDescription* descriptions);
    // Posts work for the main queue from the reader thread, holding this player weakly.
    void onMain(std::function<void(LTAudioStreamingPlayer&)> work);

    LTAudioStreamingFilterProcessor* filterProcessor_ = nullptr;
    std::atomic<LTAudioStreamingPlayerDelegate*> delegate_{nullptr};
    bool useGraphEngine_ = false;
    std::optional<fnd::Url> playURL_;
    std::shared_ptr<LTAudioStream> audioStream_;
    std::vector<std::string> trustAnchors_;

    // Reader side (guarded by pipelineMutex_, which only the reader thread and the main queue's teardown take).
    std::mutex pipelineMutex_;
    std::unique_ptr<media::AudioFileStream> audioFileStream_;
    std::unique_ptr<media::AudioConverter> streamToPCMConverter_;
    au::StreamDescription inputStreamDescription_;
    std::vector<uint8_t> packetData_;
    std::vector<media::PacketDescription> packetDescriptions_;
    std::vector<float> pcmBuffer_;
    uint32_t pcmBufferTotalFrameCount_ = 0;
    bool discontinuous_ = false;
    std::atomic<uint64_t> processedPacketsCount_{0};
    std::atomic<uint64_t> processedPacketsSizeTotal_{0};
    uint64_t audioDataByteCount_ = 0;
    bool audioDataByteCountKnown_ = false;
    std::atomic<uint64_t> fileLength_{0};
    std::atomic<int64_t> dataOffset_{0};
    std::atomic<double> packetDuration_{0};
    std::atomic<double> sampleRate_{0};
    std::atomic<uint32_t> inputBytesPerFrame_{0};
    std::atomic<uint64_t> packetBufferSize_{0};
    std::atomic<int64_t> contentLength_{0};
    mutable std::mutex headersMutex_;
    std::map<std::string, std::string> httpHeaders_;

    media::CircularBuffer playbackBuffer_;
    std::atomic<uint64_t> playbackBufferReceivedInBytes_{0};
    std::atomic<uint64_t> playbackBufferUsedInBytes_{0};
    std::atomic<uint64_t> playbackBufferPreCacheInBytes_{0};
    std::atomic<uint32_t> framesPlayed_{0};
    std::atomic<bool> downloadPaused_{false};
    std::atomic<bool> abandon_{false}; // the reader must let go (teardown)

    std::atomic<int64_t> status_{Idle};
    std::atomic<int64_t> streamErrorCode_{0};
    bool hasGraph_ = false;
    std::atomic<bool> isInTestMode_{false};
    double bufferCachingInSeconds_ = 30;
    double preBufferingCacheInSeconds_ = 2;

    double requestedSeekTime_ = 0;
    std::atomic<bool> seekRequested_{false};
    uint64_t seekByteOffset_ = 0;
    std::atomic<double> seekTime_{0};

    // Engine-object variant.
    std::shared_ptr<au::Engine> audioEngine_;
    std::shared_ptr<au::EngineNode> converterEngineUnit_;
    std::shared_ptr<au::EngineNode> outputEngineUnit_;
    std::shared_ptr<au::EngineNode> mixerEngineUnit_;
    // Graph variant.
    std::shared_ptr<au::Graph> audioGraph_;
    au::NodeId converterNode_ = 0;
    au::NodeId outputNode_ = 0;
    au::NodeId mixerNode_ = 0;
    au::AudioUnit* converterUnit_ = nullptr;
    au::AudioUnit* outputUnit_ = nullptr;
    au::AudioUnit* mixerUnit_ = nullptr;

    // Render → main: what the render thread may not do itself, drained on the main run loop in order.
    SingleProducerQueue<RenderEvent, 16> renderEvents_;
    std::atomic<bool> suspendPending_{false};
    std::atomic<bool> resumePending_{false};
    std::shared_ptr<fnd::DispatchTimerSource> drainTimer_;
};

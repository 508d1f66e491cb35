#pragma once

#include "engine/units/OrvoEffect.h"
#include "platform/audio/units/ChannelLayout.h"
#include "platform/foundation/Url.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace au {
class PlayerNode;
}
namespace media {
class AudioFile;
class ProcessingFormatFile;
} // namespace media

// Told when a file unit reaches the end of its file.
class LTFilePlayerDelegate {
public:
    virtual ~LTFilePlayerDelegate() = default;
    // 0 for a normal end. Main queue.
    virtual void didCompletePlaybackWithError(int16_t status) = 0;
};

// One audio file inside a player unit: on the audio-unit graph the file-player unit ('afpl') plays it, on the
// engine object a player node. Both convert the file's rate to the chain's, so positions here count frames at the
// playback rate (playbackSampleRate) while totalFrames and sampleRate are the file's own. Both fold the file's
// channels onto the chain's by their labels (the chain's labels come from the output layout): the file player
// itself, the node through a folded reader.
//
// The end of the file is reported by the platform's completion (a region's, or a scheduled segment's), never
// guessed from the position: a pause and resume close to the end must still play to the true end. The report
// reaches the delegate on the main queue, 1.5 seconds after the end, or at once while a crossfade fades this unit
// out.
//
// Threads: main thread, except getTrackPosition and handleAVEngineNodeRenderCallback (render thread) and the
// completions (the platform's threads), which only touch atomics and post to the main queue.
class LTFileUnit : public OrvoEffect {
public:
    // Seconds between the end of a file and its report, when no crossfade runs.
    static constexpr double kCompletionReportDelay = 1.5;
    // Frames of the six scratch channels of the channel re-ordering.
    static constexpr uint32_t kScratchFrames = 4096;

    LTFileUnit();
    ~LTFileUnit() override;

    // Sets the file and loads it; 0.
    au::OSStatus reloadUnitWithURL(const fnd::Url& url);
    // Opens the file for the current path. The unit counts as loaded afterwards whatever the status, as the
    // completions expect; the status tells whether the file could be read.
    au::OSStatus loadAudioFile(const fnd::Url& url);

    void loadAudioNodesIntoGraph(const std::shared_ptr<LTAudioEngine>& engine, UnitCompletion completion) override;
    au::OSStatus unloadAudioNodesFromEngine(LTAudioEngine& engine) override;
    // The unit has no input: nothing to set.
    au::OSStatus applyInputFormat(const au::StreamDescription& format) override;
    au::OSStatus applyOutputFormat(const au::StreamDescription& format) override;

    void pausePlayer();
    au::OSStatus resumePlayer();
    void setVolume(float volume);
    // Schedules playback from a frame at the playback rate to the end of the file.
    void seekToPosition(uint64_t frame);
    // Frames at the playback rate: where the schedule began plus what has played since. // real-time
    double getTrackPosition() const noexcept;
    double currentTime() const;
    // The rate at which the unit renders. // real-time
    float playbackSampleRate() const noexcept;
    void unloadUnit();
    void reset();
    // The end of the file (or a failure, status non-zero). Any thread.
    void informCompletionWithError(int16_t status);
    // The player node on the engine object, null on the graph.
    std::shared_ptr<au::PlayerNode> audioPlayer() const;

    // The labels of a chain's channels, by index, from an output layout (label → channel); the usual ones of the
    // count where the layout names none of them, and always for one or two channels, whatever numbers a device's
    // stereo pair has.
    static std::vector<uint32_t> labelsOfOutputLayout(const std::map<std::string, int>& layout, uint32_t channels);
    // The label of a file channel under the file's layout.
    static uint32_t getChannelIdForIndex(uint32_t index, const au::ChannelLayout& layout);
    // Moves the file's six channels to the output channels that carry their labels (engine object only). // real-time
    void handleAVEngineNodeRenderCallback(au::BufferList& buffers) noexcept;

    // ---- Properties.
    bool useAVAudioEngine() const { return usesAVAudioEngine_; }
    bool usesAVAudioEngine() const { return usesAVAudioEngine_; }
    void setUsesAVAudioEngine(bool value) { usesAVAudioEngine_ = value; }
    const std::map<std::string, int>& outputChannelLayout() const { return outputChannelLayout_; }
    void setOutputChannelLayout(std::map<std::string, int> layout);
    std::shared_ptr<LTFilePlayerDelegate> playbackDelegate() const { return playbackDelegate_.lock(); }
    void setPlaybackDelegate(const std::shared_ptr<LTFilePlayerDelegate>& delegate) { playbackDelegate_ = delegate; }
    bool hasCompletedPlayback() const { return hasCompletedPlayback_.load(std::memory_order_acquire); }
    bool crossfadeStarted() const { return crossfadeStarted_.load(std::memory_order_acquire); }
    void setCrossfadeStarted(bool value) { crossfadeStarted_.store(value, std::memory_order_release); }
    bool isChangingSeekPosition() const { return isChangingSeekPosition_.load(std::memory_order_acquire); }
    bool isloaded() const { return isloaded_.load(std::memory_order_acquire); }
    bool isPlaying() const { return isPlaying_.load(std::memory_order_acquire); }
    float sampleRate() const { return sampleRate_.load(std::memory_order_relaxed); }
    double totalFrames() const { return totalFrames_.load(std::memory_order_relaxed); }
    double duration() const { return duration_; }
    double startFrame() const { return startFrame_.load(std::memory_order_relaxed); }
    double audioUnitSampleRate() const { return audioUnitSampleRate_.load(std::memory_order_relaxed); }
    const fnd::Url& fileURL() const { return fileURL_; }
    const au::StreamDescription& fileStreamDescription() const { return fileStreamDescription_; }
    const au::ChannelLayout& fileChannelLayout() const { return fileChannelLayout_; }
    uint16_t channelCount() const { return channelCount_; }

private:
    au::OSStatus loadAUGraphEngineWithAudioFile(const fnd::Url& url);
    au::OSStatus loadAVAudioEngineWithAudioFile(const fnd::Url& url);
    void seekOnPlayerNode(int64_t fileFrame);
    void seekOnFilePlayer(int64_t fileFrame);
    au::AudioUnit* filePlayerUnit() const;
    // Where each file channel goes on a six-channel output, from the file's labels and the output layout.
    void updateChannelTargets();
    // The labels of the chain's channels, from the output layout.
    std::vector<uint32_t> chainLabels(uint32_t channels) const;
    // Invalidates the reports on their way to the delegate.
    void forgetCompletion();

    // The file-player unit's completion finds the unit by this key, so a late completion never reaches a unit
    // that is gone.
    uint64_t registryKey_ = 0;
    std::shared_ptr<media::ProcessingFormatFile> audioFile_;
    std::unique_ptr<media::AudioFile> audioInputFileId_;
    au::StreamDescription fileStreamDescription_;
    au::ChannelLayout fileChannelLayout_;
    std::vector<std::vector<float>> channelData_;
    uint16_t channelCount_ = 0;
    std::atomic<bool> hasCompletedPlayback_{false};
    std::atomic<bool> crossfadeStarted_{false};
    bool usesAVAudioEngine_ = false;
    std::atomic<bool> isChangingSeekPosition_{false};
    std::atomic<bool> isloaded_{false};
    std::atomic<bool> isPlaying_{false};
    std::atomic<float> sampleRate_{0};
    std::weak_ptr<LTFilePlayerDelegate> playbackDelegate_;
    std::atomic<double> totalFrames_{0};
    fnd::Url fileURL_;
    std::map<std::string, int> outputChannelLayout_;
    std::atomic<double> startFrame_{0};
    double duration_ = 0;
    std::atomic<double> audioUnitSampleRate_{0};
    // The rate of the output format, cached for the render thread; 0 until known.
    std::atomic<double> outputRate_{0};
    // Channels of the chain the unit renders into, from the last output format applied.
    uint32_t chainChannels_ = 0;
    std::shared_ptr<au::PlayerNode> playerNode_;
    // What the render thread reads the position from.
    std::atomic<au::PlayerNode*> renderPlayerNode_{nullptr};
    std::atomic<au::AudioUnit*> renderFileUnit_{nullptr};
    // Bumped by every load, unload and reset: a report made before is dropped.
    std::atomic<uint64_t> completionGeneration_{0};
    // Output channel of each file channel for the re-ordering, -1 when unmapped; all -1 unless six are mapped.
    std::array<std::atomic<int>, 6> channelTargets_;
    std::atomic<bool> reorders_{false};
};

#pragma once

#include "engine/chain/LTSourceUnit.h"
#include "engine/players/LTFileUnit.h"
#include "platform/audio/units/Properties.h"
#include "platform/foundation/Url.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace fnd {
class Timer;
}

// Told of the end of a file and of failures by a player unit. Main queue.
class LTPlayerUnitDelegate {
public:
    virtual ~LTPlayerUnitDelegate() = default;
    virtual void playbackDidCompleted() = 0;
    virtual void playbackDidEndedWithError(int32_t status) = 0;
    virtual bool shouldCrossfadeForNextItem() = 0;
};

// The source unit of a chain that plays local files: a multichannel mixer fed by two file units on its input buses
// 0 and 1. One plays the current file; the next file loads into the other, so that a new file starts without
// rebuilding the chain and the end of one file can fade out while the next fades in.
//
// Positions count frames at the playback rate (the rate the file units render at). Every resume schedules the
// active file again from the paused position.
//
// Threads: the render notification only reads the active unit's position and the crossfade settings and raises a
// flag when the crossfade is due; a timer on the main run loop, running while the unit plays with crossfade on,
// picks the flag up. Everything else runs on the main thread.
class LTPlayerUnit : public LTSourceUnit, public LTFilePlayerDelegate {
public:
    // Period of the crossfade's gain updates, and of the watch for its start.
    static constexpr double kCrossfadeTimerInterval = 0.1;

    LTPlayerUnit();
    explicit LTPlayerUnit(fnd::Url url);
    static std::shared_ptr<LTPlayerUnit> initWithFileURL(const fnd::Url& url);
    ~LTPlayerUnit() override;

    // ---- The owner.
    void pausePlayer();
    au::OSStatus resumePlayer();
    au::OSStatus reloadPlayerWithURL(const fnd::Url& url);
    void seekToTime(double seconds);
    double currentTime() const;
    double duration() const;
    float playbackSampleRate() const;
    float sampleRate() const;

    // ---- The chain.
    void loadAudioNodesIntoGraph(const std::shared_ptr<LTAudioEngine>& engine, UnitCompletion completion) override;
    au::OSStatus unloadAudioNodesFromEngine(LTAudioEngine& engine) override;
    au::OSStatus connectToUnit(OrvoEffect* previous, LTAudioEngine& engine) override;
    au::OSStatus removeConnectionfromGraph(LTAudioEngine& engine) override;
    au::OSStatus setMaximumFramesPerSlice(uint32_t frames) override;
    // The chain's format on every bus of the mixer: both file units render at it.
    au::OSStatus applyInputFormat(const au::StreamDescription& format) override;
    au::OSStatus applySettings() override;
    // Before the mixer renders: the position and the crossfade's start; after: the preamp and the active unit's
    // channel re-ordering. // real-time
    void handleRenderCallback(au::BufferList& buffers, uint32_t* actionFlags, uint32_t busNumber,
                              uint32_t numberFrames) noexcept override;

    // ---- LTFilePlayerDelegate, from the active unit.
    void didCompletePlaybackWithError(int16_t status) override;

    // ---- Steps, public for the owner's tests.
    void lt_swapAudioUnits();
    void lt_seekToTime(uint64_t frames);
    void lt_beginCrossfadeTimer();
    void lt_endCrossfadeTimer();
    void lt_crossFade();
    void lt_endCrossFade();
    std::shared_ptr<LTFileUnit> lastActiveUnit() const;
    double currentTimeOfUnit(const LTFileUnit& unit) const;
    double durationOfAudioUnit(const LTFileUnit& unit) const;
    au::OSStatus setMixerInput(uint32_t bus, bool enabled);
    au::OSStatus setMixerInputGain(uint32_t bus, float gain, au::Scope scope = au::kScopeInput);
    float mixerInputGain(uint32_t bus) const;
    void didCrossFadeBegin();
    void informPlayerCompletion();
    void handlePlaybackError(int32_t status);

    // ---- Properties.
    bool isPlaying() const { return isPlaying_.load(std::memory_order_acquire); }
    float trackPosition() const { return trackPosition_.load(std::memory_order_relaxed); }
    bool shouldFadeNextSong() const { return shouldFadeNextSong_; }
    bool usesAVAudioEngine() const { return usesAVAudioEngine_; }
    void setUsesAVAudioEngine(bool value) { usesAVAudioEngine_ = value; }
    bool enableCrossFade() const { return enableCrossFade_.load(std::memory_order_relaxed); }
    void setEnableCrossFade(bool value) { enableCrossFade_.store(value, std::memory_order_relaxed); }
    float crossfadeDuration() const { return crossfadeDuration_.load(std::memory_order_relaxed); }
    void setCrossfadeDuration(float seconds) { crossfadeDuration_.store(seconds, std::memory_order_relaxed); }
    std::shared_ptr<LTPlayerUnitDelegate> playerDelegate() const { return playerDelegate_.lock(); }
    void setPlayerDelegate(const std::shared_ptr<LTPlayerUnitDelegate>& delegate) { playerDelegate_ = delegate; }
    const std::map<std::string, int>& outputChannelLayout() const { return outputChannelLayout_; }
    void setOutputChannelLayout(std::map<std::string, int> layout) { outputChannelLayout_ = std::move(layout); }
    uint64_t pausedPosition() const { return pausedPosition_; }
    std::shared_ptr<LTFileUnit> activeUnit() const;
    int64_t crossFadeState() const { return crossFadeState_.load(std::memory_order_acquire); }
    const fnd::Url& fileURL() const { return fileURL_; }
    const std::shared_ptr<LTFileUnit>& firstUnit() const { return firstUnit_; }
    const std::shared_ptr<LTFileUnit>& secondUnit() const { return secondUnit_; }

private:
    void lt_loadPlayerUnitsWithURL(const fnd::Url& url);
    void setActiveUnit(const std::shared_ptr<LTFileUnit>& unit);
    void loadFileUnits(const std::shared_ptr<LTAudioEngine>& engine, UnitCompletion completion);
    au::OSStatus connectFileUnit(LTFileUnit& unit, uint32_t bus, LTAudioEngine& engine);
    void startCrossfadeWatch();
    void stopCrossfadeWatch();
    void checkCrossfadeStart();

    std::atomic<bool> isPlaying_{false};
    std::atomic<float> trackPosition_{0};
    bool shouldFadeNextSong_ = true;
    bool usesAVAudioEngine_ = false;
    std::atomic<bool> enableCrossFade_{false};
    std::atomic<float> crossfadeDuration_{0};
    std::weak_ptr<LTPlayerUnitDelegate> playerDelegate_;
    std::map<std::string, int> outputChannelLayout_;
    uint64_t pausedPosition_ = 0;
    mutable std::mutex activeMutex_;
    std::weak_ptr<LTFileUnit> activeUnit_;
    // The active unit as the render thread sees it; both units live as long as this unit.
    std::atomic<LTFileUnit*> renderActive_{nullptr};
    std::atomic<int64_t> crossFadeState_{0};
    // Raised by the render notification when the crossfade is due; taken by the watch on the main thread.
    std::atomic<bool> crossfadeBeginPending_{false};
    std::shared_ptr<fnd::Timer> crossFadeTimer_;
    std::shared_ptr<fnd::Timer> crossfadeWatch_;
    fnd::Url fileURL_;
    std::shared_ptr<LTFileUnit> firstUnit_;
    std::shared_ptr<LTFileUnit> secondUnit_;
    std::weak_ptr<LTAudioEngine> engine_;
};

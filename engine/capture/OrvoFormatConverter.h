#pragma once

#include "engine/capture/OrvoDataPullUnit.h"

#include <atomic>
#include <memory>

// The data-pull unit as players use it: parameter 0 is the varispeed's playback rate, through which a player keeps
// two device clocks together, and a dynamics stage can follow the unit's output, with a plain and a ducking setting
// (used while a screen reader speaks).
class OrvoFormatConverter : public OrvoDataPullUnit {
public:
    static constexpr uint32_t kParameterPlaybackRate = 0;

    explicit OrvoFormatConverter(std::weak_ptr<OrvoAudioDataSource> provider);
    static std::shared_ptr<OrvoFormatConverter> initWithDataProvider(const std::shared_ptr<OrvoAudioDataSource>& p);

    // Whether the dynamics stage is in the line. Switched while the nodes are loaded, it takes effect at the next
    // connection (the chain pauses and resumes around it).
    bool enableDRC() const { return enableDRC_; }
    void setEnableDRC(bool value) { enableDRC_ = value; }
    // Makes the dynamics node at loading even while it is not in the line, so that it can be switched on later
    // without loading the unit again.
    bool drcAvailable() const { return drcAvailable_; }
    void setDrcAvailable(bool value) { drcAvailable_ = value; }
    bool audioDuckingEnabled() const { return audioDuckingEnabled_; }
    void setAudioDuckingEnabled(bool value);
    const std::shared_ptr<LTAudioEngineNode>& drcUnit() const { return drcUnit_; }
    void setDrcUnit(std::shared_ptr<LTAudioEngineNode> node) { drcUnit_ = std::move(node); }
    // Writes the current setting's values into the dynamics node.
    void setDRCDefaultValues();

    // The rate for render code and timers: sets the varispeed's rate directly, without the parameter store. While the
    // varispeed's two sides run at one sample rate, its resampler would mostly delay the signal (by some 240 frames):
    // at rate 1 it is bypassed, and rates within kInterpolatedRateSpan of 1 (drift control's) are played by the
    // unit's own interpolator with it bypassed (24 frames of delay); larger rates put it back in the line.
    // // real-time
    void setPlaybackRate(float rate) noexcept;
    // Whether the varispeed node is bypassed at the moment.
    bool isVarispeedBypassed() const;
    float playbackRate() const noexcept { return playbackRate_.load(std::memory_order_relaxed); }

    void lt_didChangeParameter(uint32_t parameterId) override;
    std::shared_ptr<LTAudioEngineNode> getOutputAudioUnit() const override;
    void loadAudioNodesIntoGraph(const std::shared_ptr<LTAudioEngine>& engine, UnitCompletion completion) override;
    au::OSStatus unloadAudioNodesFromEngine(LTAudioEngine& engine) override;
    au::OSStatus applyInputFormat(const au::StreamDescription& format) override;
    au::OSStatus applyOutputFormat(const au::StreamDescription& format) override;
    au::OSStatus connectToUnit(OrvoEffect* previous, LTAudioEngine& engine) override;
    au::OSStatus removeConnectionfromGraph(LTAudioEngine& engine) override;

private:
    bool drcInLine() const { return enableDRC_ && drcUnit_ != nullptr; }
    // Main thread, after the varispeed's formats change: whether its sides' sample rates match.
    void refreshSampleRatesMatch();
    // real-time
    void applyBypass(float rate) noexcept;

    bool enableDRC_ = false;
    bool drcAvailable_ = false;
    bool audioDuckingEnabled_ = false;
    std::shared_ptr<LTAudioEngineNode> drcUnit_;
    bool drcConnected_ = false;
    std::atomic<float> playbackRate_{1.0f};
    std::atomic<bool> sampleRatesMatch_{false};
};

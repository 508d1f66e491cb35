#pragma once

#include "engine/effects/BassTreble.h"
#include "engine/effects/LTOrvo3DEffect.h"
#include "engine/effects/Surround3DBranchDelay.h"
#include "engine/effects/Surround3DBranchGain.h"
#include "engine/effects/Surround3DChannelCache.h"
#include "engine/effects/Surround3DGlide.h"
#include "engine/effects/Surround3DLaws.h"
#include "engine/effects/Surround3DNodeSet.h"
#include "engine/effects/Surround3DTable.h"
#include "engine/units/SingleProducerQueue.h"
#include "platform/audio/units/RenderCallback.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

// The 3D surround effect: the chain's two channels, or the channels of a 5.1 or 7.1 stream, placed on virtual
// speakers around the head by the HRTF 3D mixer, each speaker behind its own band equalizer, plus a low-passed
// woofer and a high-passed tweeter whose gains follow the music's bass and treble; it always delivers two channels.
//
// It runs two node networks that it builds in the chain's engine itself: the two-channel network (fifteen nodes,
// the effect's own node being its final stereo mixer) and the multichannel one (twenty-one nodes serving both the
// 5.1 and the 7.1 wiring). The input format's channel count picks the network on every call. Which channel reaches
// which speaker, at what level, is decided by post-render notifications on the networks' splitters, after the
// source mode that the stream's format and layout stand for: never after which channels happen to be audible, so
// that a quiet centre or woofer moves no other channel to another speaker. The 3D mixer's block convolution delays
// the speakers by the latency it reports; the woofer and the tweeter reach the final mixer beside it, so their gain
// notifications hold them back by as much, and the effect's latency stays the mixer path's.
//
// Parameters: n (0 to 8) speaker n on (non-zero) or off, 10 + n its level; speakers 0 left front, 1 left surround,
// 2 right front, 3 right surround, 4 tweeter, 5 woofer, 6 centre, 7 left side, 8 right side. The surround intensity
// is the graphic equalizer's parameter 1, read through the quality consultant.
//
// Threads: everything but the notifications runs on the main thread. Render code reads parameters from the render
// slots, flags, the source mode and table copies from atomics, and hands mid level and bass level to the main
// thread through a queue; applyRenderResults (paced while the effect renders) applies them.
class OrvoMac3DEffect : public LTOrvo3DEffect {
public:
    enum StereoNode : int {
        kOwnNode,
        kSurroundMixer,
        kRootSplitter,
        kFilterSplitter,
        kWooferBand,
        kTweeter,
        kSurroundRootSplitter,
        kLeftSplitter,
        kRightSplitter,
        kRightConverter,
        kLeftConverter,
        kBand0,
        kBand1,
        kBand2,
        kBand3,
        kStereoNodeCount
    };
    enum MultiNode : int {
        kPassthrough,
        kConverter,
        kMultiRootSplitter,
        kMultiSurroundRootSplitter,
        kMultiSurroundSplitter,
        kMultiFilterSplitter,
        kSideSplitter,
        kFrontRearSplitter,
        kMultiLeftSplitter,
        kMultiRightSplitter,
        kMultiWooferBand,
        kMultiTweeter,
        kMultiBand0,
        kMultiBand1,
        kMultiBand2,
        kMultiBand3,
        kMultiBand4,
        kMultiBand5,
        kMixer51,
        kMixer71,
        kFinalMixer,
        kMultiNodeCount
    };

    // Crossover frequencies of the woofer and the tweeter.
    static constexpr float kWooferCutoff = 82.0f;
    static constexpr float kTweeterCutoff = 8200.0f;
    static constexpr float kPauseVolume = 0.7f;
    // The full-bass slider's range; setFullBassValue clamps into it and refuses what is no number.
    static constexpr float kFullBassMinimum = -0.32f;
    static constexpr float kFullBassMaximum = 1.18f;
    // How long a moved level, intensity or full bass takes to be reached, and the woofer's fade-in after a
    // connection (100 cycles of 512 frames at 48 kHz, counted in time so that any cycle fades alike).
    static constexpr double kGlideSeconds = 0.02;
    static constexpr double kFadeInSeconds = 51200.0 / 48000.0;

    OrvoMac3DEffect();
    ~OrvoMac3DEffect() override;

    // ---- Engine steps.
    void loadAudioNodesIntoGraph(const std::shared_ptr<LTAudioEngine>& engine, UnitCompletion completion) override;
    au::OSStatus applySettings() override;
    au::OSStatus unloadSettings() override;
    void setInputFormat(const au::StreamDescription& format) override;
    au::OSStatus applyInputFormat(const au::StreamDescription& format) override;
    au::OSStatus applyOutputFormat(const au::StreamDescription& format) override;
    au::OSStatus setMaximumFramesPerSlice(uint32_t frames) override;
    au::OSStatus connectToUnit(OrvoEffect* previous, LTAudioEngine& engine) override;
    void applyInitialValues() override;
    au::OSStatus removeConnectionfromGraph(LTAudioEngine& engine) override;
    au::OSStatus unloadAudioNodesFromEngine(LTAudioEngine& engine) override;
    std::shared_ptr<LTAudioEngineNode> getInputAudioUnit() const override;
    std::shared_ptr<LTAudioEngineNode> getOutputAudioUnit() const override;
    void pause() override;
    void resume() override;
    au::OSStatus applyMuteState() override { return au::kNoErr; }
    void setMute(bool mute) override;
    bool supports3D() const override { return true; }
    au::StreamDescription supportedOutputFormat() const override;
    void lt_didChangeParameter(uint32_t parameterId) override;
    // Speaker switches and levels (ids 0 to 8 and 10 to 18) clamp to 0 to 1.
    std::optional<float> acceptedValue(uint32_t parameterId, float value) const override;
    void setSoftRendering(bool value) override;

    // ---- 3D settings.
    void setFullBassValue(float value) override;
    void setQualitySetting(int64_t value) override;
    void setPause(bool pause) override;
    void setUseTapBasedUnit(bool value) override { useTapBasedUnit_.store(value, std::memory_order_relaxed); }
    bool useTapBasedUnit() const { return useTapBasedUnit_.load(std::memory_order_relaxed); }
    bool reduceTreble() const { return reduceTreble_.load(std::memory_order_relaxed); }
    void setReduceTreble(bool value) { reduceTreble_.store(value, std::memory_order_relaxed); }
    bool enable3DProcessing() const { return enable3DProcessing_.load(std::memory_order_relaxed); }
    void setEnable3DProcessing(bool value) { enable3DProcessing_.store(value, std::memory_order_relaxed); }

    // ---- Correction and source.
    void defineEQCorrection();
    void updateAudioSourceMode(uint64_t mode);
    uint64_t audioContentSourceMode() const { return audioContentSourceMode_; }
    bool isSurroundSoundSourcePlayback() const;
    void midLevelChanged(float midLevel);

    // ---- Layout, nodes and tables.
    surround3d::Layout layout() const { return surround3d::layoutOfChannelMode(channelMode()); }
    const Surround3DNodeSet& stereoNodes() const { return stereo_; }
    const Surround3DNodeSet& multiChannelNodes() const { return multi_; }
    std::shared_ptr<LTAudioEngineNode> stereoModeEqualizerUnitforBus(uint32_t entry) const;
    std::shared_ptr<LTAudioEngineNode> equalizerUnitforBusFrom5_1DriverAudioEngine(uint32_t entry) const;
    std::shared_ptr<LTAudioEngineNode> equalizerUnitforBusFrom7_1DriverAudioEngine(uint32_t entry) const;
    au::AudioUnit* getSurroundMixerUnit() const;
    // Every 3D mixer bus of a layout with the table entry that places it.
    static std::vector<std::pair<uint32_t, int>> mixerBusEntries(surround3d::Layout layout);
    const fnd::Value& surroundProperties() const { return surroundProperties_; }
    void setSurroundProperties(fnd::Value properties);
    const Surround3DTable& table() const { return table_; }
    uint16_t multiChannelCount() const { return multiChannelCount_; }
    float fadeInLevel() const { return fadeInLevel_.load(std::memory_order_relaxed); }
    float numberOfBands() const { return numberOfBands_; }
    // Makes the channel cache for `count` channels, or zeroes it when it has that many already (main thread).
    void initializeCacheBuffer(uint32_t count);
    const BassTreble& leftAnalyser() const { return left_; }
    const BassTreble& rightAnalyser() const { return right_; }

    // ---- Placement and curves.
    void lt_initializeParameters();
    void lt_setEqualizerBands();
    void lt_apply3DRenderingBands();

protected:
    void applyRenderResults() override;
    void inputChannelLayoutChanged() override;

private:
    // The gains of the speaker feeds that glide: one per feed and bus, so that each is asked once a cycle.
    enum GlideSlot : int {
        kGlideStereoLeftFront,
        kGlideStereoLeftSurround,
        kGlideStereoRightFront,
        kGlideStereoRightSurround,
        kGlideLeftFront,
        kGlideLeftSurround,
        kGlideRightFront,
        kGlideRightSurround,
        kGlideLeftSide,
        kGlideRightSide,
        kGlideCentre,
        kGlideLevelOnly, // six: left, left rear, right, right rear, centre, woofer
        kGlideSlotCount = kGlideLevelOnly + 6
    };
    struct RenderReport {
        float mid = 0;
        float bass = 0;
    };
    struct Notification {
        // Held so that a unit the engine has disposed of reads as null instead of dangling.
        std::shared_ptr<LTAudioEngineNode> node;
        au::RenderProc proc;
    };

    void finishStereoLoad(std::optional<fnd::Error> error);
    void finishMultiChannelLoad();
    au::StreamDescription mixerFormat(au::AudioUnit* mixer, const au::StreamDescription& format) const;
    au::OSStatus connectStereo(OrvoEffect* previous, LTAudioEngine& engine);
    au::OSStatus connectMultiChannel(OrvoEffect* previous, LTAudioEngine& engine, bool sevenOne);
    void disconnectLayout(LTAudioEngine& engine);
    void applyCurve(const std::shared_ptr<LTAudioEngineNode>& equalizer, const Surround3DTable::Curve& curve);
    void applyCrossover(au::AudioUnit* woofer, au::AudioUnit* tweeter);
    void placeMixer(au::AudioUnit* mixer, surround3d::Layout layout);
    void setSpatialization(au::AudioUnit* mixer, uint32_t buses);
    void applySpatialBass();
    void applySourceBypass();
    // Sizes the woofer's and the tweeter's delays for the 3D mixers' reported latency (formats applied, nothing
    // rendering).
    void prepareBranchDelays();
    // Takes the source mode from the input format and layout, for render code and the main thread alike.
    void applyFormatSourceMode();
    void loadTestOverrides();
    void lt_addRenderNotification();
    void lt_removeRenderNotification();
    void addNotification(const std::shared_ptr<LTAudioEngineNode>& node, au::RenderProc proc);
    void reportMidLevel(const RenderReport& report) noexcept;

    // ---- Render code. // real-time
    float level(uint32_t speaker) const noexcept;
    float intensity() const noexcept;
    static bool postRender(const uint32_t* flags, const au::BufferList* data) noexcept;
    static au::OSStatus captureInput(void*, uint32_t*, const au::TimeStamp*, uint32_t, uint32_t, au::BufferList*);
    static au::OSStatus stereoLeftFeeds(void*, uint32_t*, const au::TimeStamp*, uint32_t, uint32_t, au::BufferList*);
    static au::OSStatus stereoRightFeeds(void*, uint32_t*, const au::TimeStamp*, uint32_t, uint32_t, au::BufferList*);
    static au::OSStatus wooferGain(void*, uint32_t*, const au::TimeStamp*, uint32_t, uint32_t, au::BufferList*);
    static au::OSStatus tweeterGain(void*, uint32_t*, const au::TimeStamp*, uint32_t, uint32_t, au::BufferList*);
    static au::OSStatus analyserFeed(void*, uint32_t*, const au::TimeStamp*, uint32_t, uint32_t, au::BufferList*);
    static au::OSStatus channelCache(void*, uint32_t*, const au::TimeStamp*, uint32_t, uint32_t, au::BufferList*);
    static au::OSStatus levelOnly(void*, uint32_t*, const au::TimeStamp*, uint32_t, uint32_t, au::BufferList*);
    static au::OSStatus leftFeeds(void*, uint32_t*, const au::TimeStamp*, uint32_t, uint32_t, au::BufferList*);
    static au::OSStatus rightFeeds(void*, uint32_t*, const au::TimeStamp*, uint32_t, uint32_t, au::BufferList*);
    static au::OSStatus sideFeeds(void*, uint32_t*, const au::TimeStamp*, uint32_t, uint32_t, au::BufferList*);
    static au::OSStatus centreFeed(void*, uint32_t*, const au::TimeStamp*, uint32_t, uint32_t, au::BufferList*);
    static au::OSStatus crossoverFeeds(void*, uint32_t*, const au::TimeStamp*, uint32_t, uint32_t, au::BufferList*);
    void frontFeeds(bool right, uint32_t bus, uint32_t frames, au::BufferList& data) noexcept;
    Surround3DGlide::Ramp glide(GlideSlot slot, float target, uint32_t frames) noexcept;
    void applyBranchGains(std::array<Surround3DBranchGain, 2>& gains, float BassTreble::Change::*factor,
                          const Surround3DBranchGain::Values& targets, Surround3DBranchGain::Law law,
                          const void* context, uint32_t frames, au::BufferList& data) noexcept;
    // Sets the glides' and the fade-in's lengths for the stream's rate (formats applied, nothing rendering).
    void prepareGlides(double sampleRate);
    void feedAnalysers(const au::BufferList& data, uint32_t frames) noexcept;
    // Publishes which channels carry sound, for the panels; it decides nothing here.
    void detectSource(const au::BufferList& data) noexcept;

    Surround3DNodeSet stereo_;
    Surround3DNodeSet multi_;
    std::vector<Notification> notifications_;

    fnd::Value surroundProperties_;
    Surround3DTable table_;
    bool constructed_ = false;
    uint64_t audioContentSourceMode_ = 2;
    uint16_t multiChannelCount_ = 0;
    float numberOfBands_ = 5.0f;
    bool hasActiveMixerBypass_ = false;

    std::atomic<bool> reduceTreble_{false};
    std::atomic<bool> useTapBasedUnit_{false};
    std::atomic<bool> enable3DProcessing_{true};

    // What render code reads: copies made on the main thread.
    std::atomic<int> renderLayout_{static_cast<int>(surround3d::Layout::TwoChannel)};
    std::atomic<bool> hasTestMix_{false};
    std::atomic<float> testLeftFront_{0};
    std::atomic<float> testRightFront_{0};
    std::atomic<float> testCenter_{0};

    // Render state.
    std::atomic<float> fadeInLevel_{0};
    std::atomic<uint64_t> renderSourceMode_{2};
    // The buffer of a one-channel source.
    std::atomic<int32_t> renderActiveIndex_{-1};
    std::vector<float> leftData_;
    std::vector<float> rightData_;
    Surround3DChannelCache cache_;
    // The woofer and the tweeter, held back by the 3D mixer's latency; one of each serves whichever network plays.
    Surround3DBranchDelay wooferDelay_;
    Surround3DBranchDelay tweeterDelay_;
    std::array<Surround3DGlide, kGlideSlotCount> glides_;
    // Per channel (left, right) the woofer's and the tweeter's gains, and the gains of one cycle.
    std::array<Surround3DBranchGain, 2> wooferGains_;
    std::array<Surround3DBranchGain, 2> tweeterGains_;
    std::vector<float> gainScratch_;
    BassTreble left_;
    BassTreble right_;
    SingleProducerQueue<RenderReport, 16> reports_;
    bool midPending_ = false;
};

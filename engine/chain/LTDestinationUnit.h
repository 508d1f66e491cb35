#pragma once

#include "engine/units/OrvoEffect.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

namespace fnd {
class Url;
}
class LTSourceUnit;
class OutputCapturer;

// The last unit of a chain: a load that never fails the chain, the fade-in that brings the output back after a
// reconnection (a cross-fade from the source unit's cached dry frames to the processed ones), the clip check, and
// recording of the unit's output into a WAVE file. The output unit derives from it and runs the fade and the clip
// check in its render path.
class LTDestinationUnit : public OrvoEffect {
public:
    // Buffers of a rendered list the fade mixes with cached frames.
    static constexpr uint32_t kMaxFadeBuffers = 64;
    // Render cycles a fade lasts: the scale grows by this much per cycle.
    static constexpr float kFadeStep = 0.032f;
    // The share of the processed signal during a fade.
    static constexpr float kFadeWetGain = 0.93f;
    // Samples beyond this magnitude silence their buffer for the cycle.
    static constexpr float kClipLimit = 500.0f;

    LTDestinationUnit();
    explicit LTDestinationUnit(const au::ComponentDescription& description);
    explicit LTDestinationUnit(int64_t unitType);
    ~LTDestinationUnit() override;

    // Completes without error whatever the base reported: the chain checks the unit's nodes itself.
    void loadUnitIntoEngine(const std::shared_ptr<LTAudioEngine>& engine, UnitCompletion completion) override;
    au::OSStatus unloadAudioNodesFromEngine(LTAudioEngine& engine) override;
    au::OSStatus applySettings() override;
    au::OSStatus unloadSettings() override;
    void pause() override;
    void resume() override;
    void startFading() override;

    // One fade step after a render; true while a fade is in progress. // real-time
    bool applyFadeToAudioBuffer(au::BufferList& buffers, uint32_t* actionFlags, uint32_t busNumber,
                                uint32_t numberFrames) noexcept;
    // Silences buffers with samples beyond ±500 or not numbers, and tells the delegate when the last buffer with
    // data was one of them. // real-time
    void checkforClip(au::BufferList& buffers) noexcept;

    // Records the unit's output into <path without extension>.wav, or the first of <path>0.wav, <path>1.wav, ...
    // that does not exist yet. One recording at a time.
    void beginRecording(const fnd::Url& fileURL);
    void endRecording();
    // The file of the recording in progress, empty when there is none.
    const std::string& recordingPath() const { return recordingPath_; }

    std::shared_ptr<LTSourceUnit> sourceUnit() const { return sourceUnit_.lock(); }
    void setSourceUnit(const std::shared_ptr<LTSourceUnit>& unit);
    // The rate of the unit's output format.
    float playbackSampleRate() const { return static_cast<float>(outputFormat().sampleRate); }
    float fadeInScale() const { return fadeInScale_.load(std::memory_order_relaxed); }

private:
    std::atomic<float> fadeInScale_{0};
    // The source unit's cached channels for the current fade step; sized here, filled by the source unit.
    std::array<float*, kMaxFadeBuffers> fadeAudioBuffers_{};
    std::unique_ptr<OutputCapturer> capturer_;
    std::string recordingPath_;
    std::weak_ptr<LTSourceUnit> sourceUnit_;
    std::atomic<LTSourceUnit*> renderSourceUnit_{nullptr};
};

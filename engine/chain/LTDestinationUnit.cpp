/*
 * Runs the end of a processing chain: it fades the output in, silences broken buffers and records
 * what the unit produces. Control calls reset the fade scale to 0, and each render-side fade step
 * reads it, mixes the buffers in place and stores the scale raised by one step. The two sides
 * share the scale and the source pointer through atomics, so the render path takes no lock. A
 * recording depends on the loaded audio unit, so loading, unloading and destruction end it first.
 */
#include "engine/chain/LTDestinationUnit.h"

#include "engine/chain/LTSourceUnit.h"
#include "engine/chain/OutputCapturer.h"
#include "engine/units/OVUnitRenderDelegate.h"
#include "platform/audio/units/AudioUnit.h"
#include "platform/foundation/Url.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>

LTDestinationUnit::LTDestinationUnit() = default;

LTDestinationUnit::LTDestinationUnit(const au::ComponentDescription& description) : OrvoEffect(description) {}

LTDestinationUnit::LTDestinationUnit(int64_t unitType) : OrvoEffect(unitType) {}

LTDestinationUnit::~LTDestinationUnit() {
    endRecording();
}

void LTDestinationUnit::loadUnitIntoEngine(const std::shared_ptr<LTAudioEngine>& engine, UnitCompletion completion) {
    // A new load replaces the node a recording would be listening to.
    endRecording();
    // The completion is copied into the lambda, so it is still there if the base calls back after
    // this function has returned.
    OrvoEffect::loadUnitIntoEngine(engine, [completion](std::optional<fnd::Error>) { completion(std::nullopt); });
}

au::OSStatus LTDestinationUnit::unloadAudioNodesFromEngine(LTAudioEngine& engine) {
    // The capturer was given the unit's raw pointer, so it has to go before the base unloads the
    // nodes.
    endRecording();
    return OrvoEffect::unloadAudioNodesFromEngine(engine);
}

au::OSStatus LTDestinationUnit::applySettings() {
    setIsPaused(false);
    const au::OSStatus status = OrvoEffect::applySettings();
    // The scale returns to 0 even when the base reports a failure, so whatever renders next begins
    // a new fade.
    fadeInScale_.store(0.0f, std::memory_order_relaxed);
    return status;
}

au::OSStatus LTDestinationUnit::unloadSettings() {
    setIsPaused(true);
    return OrvoEffect::unloadSettings();
}

void LTDestinationUnit::pause() {
    setIsPaused(true);
    OrvoEffect::pause();
}

void LTDestinationUnit::resume() {
    setIsPaused(false);
    OrvoEffect::resume();
}

void LTDestinationUnit::startFading() {
    fadeInScale_.store(0.0f, std::memory_order_relaxed);
}

void LTDestinationUnit::setSourceUnit(const std::shared_ptr<LTSourceUnit>& unit) {
    sourceUnit_ = unit;
    // The render path reads this raw copy instead of locking the weak pointer; the release here
    // pairs with the acquire in applyFadeToAudioBuffer.
    renderSourceUnit_.store(unit.get(), std::memory_order_release);
}

// ---------------------------------------------------------------------------------------------------------------
// Fade

// real-time
bool LTDestinationUnit::applyFadeToAudioBuffer(au::BufferList& buffers, uint32_t* actionFlags, uint32_t,
                                               uint32_t numberFrames) noexcept {
    const float h = fadeInScale_.load(std::memory_order_relaxed);
    LTSourceUnit* source = renderSourceUnit_.load(std::memory_order_acquire);
    // At full scale the buffers are left alone. The source is told on each such call, so its
    // stopFading must tolerate repeats.
    if (h >= 1.0f) {
        if (source) {
            source->stopFading();
        }
        return false;
    }
    if (*actionFlags & au::kRenderActionPostRender) {
        // Clearing the table first means a channel the source does not fill stays null and is
        // skipped in the mix below.
        fadeAudioBuffers_.fill(nullptr);
        uint32_t count = std::min(buffers.count(), kMaxFadeBuffers);
        float extra = 1.0f;
        const uint32_t cached =
            source ? source->numberFramesWithAudioBuffers(fadeAudioBuffers_.data(), &count, &extra) : 0;
        // The mix needs cached frames for exactly this slice; on a mismatch the output passes
        // unscaled and only the scale advances.
        if (cached == numberFrames) {
            // With h = 0.512 and extra = 0.4, wet is 0.512 * 0.93 = 0.47616 and dry is 0.488 * 0.4
            // = 0.1952.
            const float wet = h * kFadeWetGain;
            const float dry = (1.0f - h) * extra;
            const int32_t mixed[] = {getLeftChannelIndex(),      getRightChannelIndex(),  getLeftRearChannelIndex(),
                                     getRightRearChannelIndex(), getCenterChannelIndex(), getWooferChannelIndex()};
            for (uint32_t i = 0; i < std::min(count, buffers.count()); ++i) {
                if (!buffers[i].data) {
                    continue;
                }
                float* samples = buffers.floats(i);
                const uint32_t n = buffers[i].floatCount();
                for (uint32_t k = 0; k < n; ++k) {
                    samples[k] *= wet;
                }
                const bool isMixed =
                    std::find(std::begin(mixed), std::end(mixed), static_cast<int32_t>(i)) != std::end(mixed);
                // A buffer outside the six layout channels gets no dry signal, so it simply fades
                // in from silence.
                if (isMixed && fadeAudioBuffers_[i]) {
                    const float* cache = fadeAudioBuffers_[i];
                    for (uint32_t k = 0, m = std::min(n, cached); k < m; ++k) {
                        samples[k] += cache[k] * dry;
                    }
                }
            }
        }
    }
    // The step is added on pre-render calls and cache mismatches too, so neither can hold a fade
    // open. From 0, the 32nd call stores about 1.024 and the next one ends the fade.
    fadeInScale_.store(static_cast<float>(double(h) + double(kFadeStep)), std::memory_order_relaxed);
    return true;
}

// ---------------------------------------------------------------------------------------------------------------
// Clip check

// real-time
void LTDestinationUnit::checkforClip(au::BufferList& buffers) noexcept {
    bool sawData = false;
    float lastPeak = 0;
    for (au::AudioBuffer& buffer : buffers) {
        if (!buffer.data) {
            continue;
        }
        sawData = true;
        float* samples = buffer.floats();
        const uint32_t n = buffer.floatCount();
        // The magnitude counts: a large negative excursion is as broken as a large positive one.
        float before = 0;
        bool notANumber = false;
        for (uint32_t k = 0; k < n; ++k) {
            // NaN needs its own flag because std::max(before, NaN) returns before and would hide
            // it.
            if (std::isnan(samples[k])) {
                notANumber = true;
            } else {
                before = std::max(before, std::fabs(samples[k]));
            }
        }
        float after = std::min(before, kClipLimit);
        for (uint32_t k = 0; k < n; ++k) {
            samples[k] = std::clamp(samples[k], -kClipLimit, kClipLimit);
        }
        if (notANumber) {
            after = std::numeric_limits<float>::quiet_NaN();
        }
        // A peak of 600 is limited to 500, differs from the original and zeroes the buffer. A peak
        // of exactly 500 is unchanged, so the samples stay, yet it still meets the >= test below.
        if (notANumber || after != before) {
            std::memset(buffer.data, 0, buffer.dataByteSize);
        }
        lastPeak = after;
    }
    if (sawData && (std::isnan(lastPeak) || lastPeak >= kClipLimit)) {
        if (OVUnitRenderDelegate* delegate = renderDelegate()) {
            delegate->didPlaybackInteruptedDueToError();
        }
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Recording

void LTDestinationUnit::beginRecording(const fnd::Url& fileURL) {
    endRecording();
    std::filesystem::path base(fileURL.path());
    base.replace_extension();
    const std::string stem = base.string();
    std::string candidate = stem + ".wav";
    // For take.m4a with take.wav and take0.wav present, the candidates run take.wav, take0.wav,
    // take1.wav, and the last is used.
    for (int counter = 0; std::filesystem::exists(candidate); ++counter) {
        candidate = stem + std::to_string(counter) + ".wav";
    }
    au::AudioUnit* unit = platformUnit(audioUnit());
    // Without a platform unit the capturer gets a null unit and a default-constructed client
    // format.
    const au::StreamDescription client = unit ? unit->streamFormat(au::kScopeOutput, 0) : au::StreamDescription{};
    capturer_ = std::make_unique<OutputCapturer>(unit, candidate, supportedOutputFormat().channelsPerFrame, client);
    recordingPath_ = candidate;
}

void LTDestinationUnit::endRecording() {
    // Does nothing when no recording is active, which is why callers invoke it unconditionally.
    capturer_.reset();
    recordingPath_.clear();
}

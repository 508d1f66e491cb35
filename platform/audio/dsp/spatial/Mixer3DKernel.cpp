#include "platform/audio/dsp/spatial/Mixer3DKernel.h"

#include "platform/foundation/Precondition.h"

#include "platform/audio/dsp/ScopedNoDenormals.h"
#include "platform/audio/dsp/spatial/HrtfSet.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace dsp {

void Mixer3DKernel::prepare(const ProcessSpec& setup, int sources, std::shared_ptr<const HrtfSet> set) {
    const double sampleRate = setup.sampleRate;
    sampleRate_ = sampleRate;
    maxFrames_ = std::max(setup.maxFrames, 1);
    set_ = std::move(set);
    sources_.clear();
    sources_.resize(static_cast<std::size_t>(std::max(sources, 0)));
    for (SpatialSource& source : sources_) {
        source.prepare(sampleRate, maxFrames_, set_.get());
    }
    room_.prepare({sampleRate, maxFrames_, 2});
    roomSettings_.dryWetPercent = 100;
    room_.setSettings(roomSettings_);
    roomTailFrames_ = static_cast<long>(std::ceil(room_.tailSeconds() * sampleRate_));
    send_.assign(static_cast<std::size_t>(2 * maxFrames_), 0.0f);
    bus_.assign(set_ ? SpatialSource::spectralBusSize(maxFrames_) : 0, 0.0f);
    reset();
}

// real-time
void Mixer3DKernel::setSource(int index, const SpatialSource::Settings& settings) noexcept {
    if (index < 0 || index >= sourceCount()) {
        return;
    }
    SpatialSource::Settings s = settings;
    if (!roomEnabled_) {
        s.reverbBlend = 0;
    }
    sources_[static_cast<std::size_t>(index)].setSettings(s);
}

// real-time
void Mixer3DKernel::setRoom(bool enabled, const MatrixReverbKernel::Settings& room) noexcept {
    roomEnabled_ = enabled;
    MatrixReverbKernel::Settings wet = room;
    wet.dryWetPercent = 100;
    if (wet == roomSettings_) {
        return;
    }
    roomSettings_ = wet;
    room_.setSettings(wet);
    roomTailFrames_ = static_cast<long>(std::ceil(room_.tailSeconds() * sampleRate_));
}

// real-time
void Mixer3DKernel::reset() noexcept {
    for (SpatialSource& source : sources_) {
        source.reset();
    }
    room_.reset();
    framesSinceSend_ = std::numeric_limits<long>::max() / 2;
    fresh_ = true;
}

double Mixer3DKernel::tailSeconds() const {
    const double filters = set_ ? (set_->filterLength() + set_->maximumDelay()) / sampleRate_ : 0.0;
    return room_.tailSeconds() + filters;
}

// real-time
void Mixer3DKernel::process(const float* const* inputs, float* left, float* right, int frames) noexcept {
    ORVO_PRECONDITION(frames <= maxFrames_, "at most the frames the kernel was set up for");
    ScopedNoDenormals noDenormals;
    for (int offset = 0; offset < frames; offset += maxFrames_) {
        const int length = std::min(maxFrames_, frames - offset);
        std::fill(left + offset, left + offset + length, 0.0f);
        std::fill(right + offset, right + offset + length, 0.0f);
        float* sendLeft = send_.data();
        float* sendRight = send_.data() + maxFrames_;
        std::fill(sendLeft, sendLeft + length, 0.0f);
        std::fill(sendRight, sendRight + length, 0.0f);
        SpatialSource::SpectralBus bus{bus_.data(), false};
        const bool spectral = !bus_.empty() && !sources_.empty() && SpatialSource::spectralBlock(length);
        if (spectral) {
            std::fill(bus_.begin(), bus_.begin() + static_cast<std::ptrdiff_t>(SpatialSource::spectralBusSize(length)),
                      0.0f);
        }
        for (std::size_t i = 0; i < sources_.size(); ++i) {
            const float* input = inputs && inputs[i] ? inputs[i] + offset : nullptr;
            sources_[i].process(input, length, left + offset, right + offset, sendLeft, sendRight,
                                spectral ? &bus : nullptr);
        }
        if (bus.used) {
            sources_.front().renderBus(bus, length, left + offset, right + offset);
        }

        const bool sent = std::any_of(sendLeft, sendLeft + length, [](float v) { return v != 0; }) ||
                          std::any_of(sendRight, sendRight + length, [](float v) { return v != 0; });
        framesSinceSend_ = sent ? 0 : framesSinceSend_ + length;
        if (framesSinceSend_ <= roomTailFrames_) {
            float* room[] = {sendLeft, sendRight};
            room_.process(room, 2, length);
            for (int n = 0; n < length; ++n) {
                left[offset + n] += sendLeft[n];
                right[offset + n] += sendRight[n];
            }
        }

        if (fresh_) {
            currentVolume_ = volume_;
            fresh_ = false;
        }
        if (currentVolume_ != 1 || volume_ != 1) {
            const double step = (volume_ - currentVolume_) / length;
            for (int n = 0; n < length; ++n) {
                const auto g = static_cast<float>(currentVolume_ + step * (n + 1));
                left[offset + n] *= g;
                right[offset + n] *= g;
            }
        }
        currentVolume_ = volume_;
    }
}

} // namespace dsp

/*
 * Mixes a number of mono or stereo sources into one stereo output, placing them in space and
 * adding a shared room. Callers may pass blocks of any size: process gathers the inputs until a
 * partition of kLatencyFrames is full, renders it whole, and meanwhile hands out the partition
 * rendered before, which makes the delay constant. A partition goes either through the sources,
 * the room and the volume ramp, or, when bypassed, through a plain sum. prepare must come first,
 * since it sizes every buffer the real-time methods use.
 */
#include "platform/audio/dsp/spatial/Mixer3DKernel.h"

#include "platform/foundation/Precondition.h"

#include "platform/audio/dsp/ScopedNoDenormals.h"
#include "platform/audio/dsp/spatial/HrtfSet.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace dsp {

// Sources receive a bare pointer to the set, so set_ takes ownership before they are prepared and
// keeps it alive for them. A null set leaves bus_ empty, which turns the spectral path off in
// renderPlaced.
void Mixer3DKernel::prepare(const ProcessSpec& setup, int sources, std::shared_ptr<const HrtfSet> set) {
    const double sampleRate = setup.sampleRate;
    sampleRate_ = sampleRate;
    set_ = std::move(set);
    sources_.clear();
    sources_.resize(static_cast<std::size_t>(std::max(sources, 0)));
    // Sources and room only ever see whole partitions, whatever the caller's blocks.
    for (SpatialSource& source : sources_) {
        source.prepare(sampleRate, kLatencyFrames, set_.get());
    }
    room_.prepare({sampleRate, kLatencyFrames, 2});
    // The room yields its wet signal alone, because the direct sound is already in the output it
    // is added to.
    roomSettings_.dryWetPercent = 100;
    room_.setSettings(roomSettings_);
    roomTailFrames_ = static_cast<long>(std::ceil(room_.tailSeconds() * sampleRate_));
    send_.assign(static_cast<std::size_t>(2 * kLatencyFrames), 0.0f);
    bus_.assign(set_ ? SpatialSource::spectralBusSize(kLatencyFrames) : 0, 0.0f);
    gathered_.assign(sources_.size() * 2 * kLatencyFrames, 0.0f);
    state_.assign(sources_.size(), Gathered{});
    pointers_.assign(sources_.size(), nullptr);
    out_.assign(static_cast<std::size_t>(2 * kLatencyFrames), 0.0f);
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
    // A tail still ringing fades out through the room's cross-fade, which moves only while the room runs: stopping at
    // a new, shorter tail would cut the old one to silence now and play its frozen rest when sound returns.
    const long tail = static_cast<long>(std::ceil(room_.tailSeconds() * sampleRate_));
    // The extra partition covers rounding, since the room runs in whole partitions. With
    // partitions of 256 and a cross-fade of 1000 frames, 1256 allows four more runs, or 1024
    // frames; 1000 alone would allow three, or 768.
    const long fade =
        static_cast<long>(std::ceil(MatrixReverbKernel::kCrossfadeSeconds * sampleRate_)) + kLatencyFrames;
    // For example, 30000 frames after the last send, with a new tail of 20000 and a fade of 3000,
    // the room runs on until 33000.
    roomTailFrames_ = framesSinceSend_ <= roomTailFrames_ ? std::max(tail, framesSinceSend_ + fade) : tail;
}

// real-time
void Mixer3DKernel::resetSignal() noexcept {
    for (SpatialSource& source : sources_) {
        source.reset();
    }
    room_.reset();
    // Far beyond a room tail, so the room stays idle until something is sent, while half the range
    // remains for the partitions added to the count.
    framesSinceSend_ = std::numeric_limits<long>::max() / 2;
    fresh_ = true;
}

// real-time
void Mixer3DKernel::reset() noexcept {
    resetSignal();
    std::fill(gathered_.begin(), gathered_.end(), 0.0f);
    std::fill(state_.begin(), state_.end(), Gathered{});
    std::fill(out_.begin(), out_.end(), 0.0f);
    fill_ = 0;
    bypassed_ = false;
}

// Filter taps and delay are frames, hence the division: 512 taps and a delay of 40 at 44100 add
// about 12.5 ms.
double Mixer3DKernel::tailSeconds() const {
    const double filters = set_ ? (set_->filterLength() + set_->maximumDelay()) / sampleRate_ : 0.0;
    return room_.tailSeconds() + filters + latencySeconds();
}

// real-time
void Mixer3DKernel::process(const float* const* inputs, float* left, float* right, int frames) noexcept {
    process(inputs, nullptr, left, right, frames);
}

// real-time
void Mixer3DKernel::process(const float* const* inputs, const float* const* seconds, float* left, float* right,
                            int frames) noexcept {
    constexpr int kPartition = kLatencyFrames;
    for (int done = 0; done < frames;) {
        const int length = std::min(frames - done, kPartition - fill_);
        const auto count = static_cast<std::size_t>(length);
        // The inputs are taken in before the output is written, so that the caller may render in place.
        for (std::size_t i = 0; i < sources_.size(); ++i) {
            const float* first = inputs && inputs[i] ? inputs[i] + done : nullptr;
            // A second channel counts only beside a first; alone it is ignored.
            const float* second = first && seconds && seconds[i] ? seconds[i] + done : nullptr;
            Gathered& g = state_[i];
            if (second && !g.stereo) {
                // What came before in this partition had one channel (or none): its second is its first.
                std::copy_n(firstOf(i), fill_, secondOf(i));
                g.stereo = true;
            }
            float* to = firstOf(i) + fill_;
            if (first) {
                std::copy_n(first, count, to);
                g.heard = true;
            } else {
                std::fill_n(to, count, 0.0f);
            }
            if (g.stereo) {
                float* to2 = secondOf(i) + fill_;
                // When a stereo source loses its second channel midway, the first stands in, so
                // the later average returns it unchanged.
                if (second || first) {
                    std::copy_n(second ? second : first, count, to2);
                } else {
                    std::fill_n(to2, count, 0.0f);
                }
            }
        }
        std::copy_n(out_.data() + fill_, count, left + done);
        std::copy_n(out_.data() + kPartition + fill_, count, right + done);
        fill_ += length;
        done += length;
        if (fill_ == kPartition) {
            renderPartition();
            fill_ = 0;
        }
    }
}

// real-time
void Mixer3DKernel::renderPartition() noexcept {
    ScopedNoDenormals noDenormals;
    if (bypass_) {
        renderUnplaced();
        bypassed_ = true;
    } else {
        if (bypassed_) {
            // Whatever the sources held dates from before the bypass.
            resetSignal();
            bypassed_ = false;
        }
        renderPlaced();
    }
    std::fill(state_.begin(), state_.end(), Gathered{});
}

// real-time
void Mixer3DKernel::renderUnplaced() noexcept {
    constexpr int kPartition = kLatencyFrames;
    float* left = out_.data();
    float* right = left + kPartition;
    std::fill(out_.begin(), out_.end(), 0.0f);
    for (std::size_t i = 0; i < sources_.size(); ++i) {
        if (!state_[i].heard) {
            continue;
        }
        const float* l = firstOf(i);
        const float* r = state_[i].stereo ? secondOf(i) : l;
        for (int n = 0; n < kPartition; ++n) {
            left[n] += l[n];
            right[n] += r[n];
        }
    }
}

// real-time
void Mixer3DKernel::renderPlaced() noexcept {
    constexpr int length = kLatencyFrames;
    float* left = out_.data();
    float* right = left + length;
    for (std::size_t i = 0; i < sources_.size(); ++i) {
        // A source without input this partition is still processed below, with a null pointer.
        pointers_[i] = nullptr;
        if (!state_[i].heard) {
            continue;
        }
        float* mono = firstOf(i);
        if (state_[i].stereo) {
            const float* second = secondOf(i);
            for (int n = 0; n < length; ++n) {
                // Averaged in place; the buffer is refilled before it is read again.
                mono[n] = 0.5f * (mono[n] + second[n]);
            }
        }
        pointers_[i] = mono;
    }
    std::fill(out_.begin(), out_.end(), 0.0f);
    float* sendLeft = send_.data();
    float* sendRight = send_.data() + length;
    std::fill(send_.begin(), send_.end(), 0.0f);
    SpatialSource::SpectralBus bus{bus_.data(), false};
    const bool spectral = !bus_.empty() && !sources_.empty();
    if (spectral) {
        std::fill(bus_.begin(), bus_.end(), 0.0f);
    }
    for (std::size_t i = 0; i < sources_.size(); ++i) {
        sources_[i].process(pointers_[i], length, left, right, sendLeft, sendRight, spectral ? &bus : nullptr);
    }
    // The sources share one bus, so a single call renders it for them all. front() exists here, as
    // the bus is offered only when there are sources.
    if (bus.used) {
        sources_.front().renderBus(bus, length, left, right);
    }

    const bool sent = std::any_of(sendLeft, sendLeft + length, [](float v) { return v != 0; }) ||
                      std::any_of(sendRight, sendRight + length, [](float v) { return v != 0; });
    framesSinceSend_ = sent ? 0 : framesSinceSend_ + length;
    // With a tail of 1000 and partitions of 256, the room runs for three silent partitions (256,
    // 512, 768) and rests at 1024.
    if (framesSinceSend_ <= roomTailFrames_) {
        float* room[] = {sendLeft, sendRight};
        room_.process(room, 2, length);
        for (int n = 0; n < length; ++n) {
            left[n] += sendLeft[n];
            right[n] += sendRight[n];
        }
    }

    // After a reset the volume starts at its target instead of gliding from an old value.
    if (fresh_) {
        currentVolume_ = volume_;
        fresh_ = false;
    }
    if (currentVolume_ != 1 || volume_ != 1) {
        const double step = (volume_ - currentVolume_) / length;
        for (int n = 0; n < length; ++n) {
            // Using n + 1 makes the last frame land on the target: from 1 to 0.5 over four frames
            // gives 0.875, 0.75, 0.625, 0.5.
            const auto g = static_cast<float>(currentVolume_ + step * (n + 1));
            left[n] *= g;
            right[n] *= g;
        }
    }
    currentVolume_ = volume_;
}

} // namespace dsp

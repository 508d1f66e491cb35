/*
 * Folds the playback rate, the cents and the difference in sample rates into one resampler ratio.
 * initializeUnit() sizes the pointer tables and configures the resampler; after that each
 * renderBus() sets the ratio and hands produce() the callback pullForResampler(), through which
 * input is fetched. Input is requested on a sample clock of its own, started by the first render
 * after an initialize or reset.
 */
#include "platform/audio/units/Varispeed.h"

#include <algorithm>
#include <cmath>

namespace au {

namespace {

constexpr float kMinimumRate = 0.25f;
constexpr float kMaximumRate = 4.0f;

} // namespace

Varispeed::Varispeed() : AudioUnit(kDescription, 1, 1) {
    declareParameter(kScopeGlobal, ParameterInfo::make(kParamPlaybackRate, "playback rate", kMinimumRate, kMaximumRate,
                                                       1, ParameterUnit::Rate));
    declareParameter(kScopeGlobal,
                     ParameterInfo::make(kParamPlaybackCents, "playback cents", -2400, 2400, 0, ParameterUnit::Cents));
}

Varispeed::~Varispeed() = default;

void Varispeed::streamFormatChanged(Scope scope, Element) {
    // The varispeed never changes the channel count: the output follows the input's.
    if (scope == kScopeInput) {
        StreamDescription out = streamFormat(kScopeOutput, 0);
        const StreamDescription& in = streamFormat(kScopeInput, 0);
        if (out.channelsPerFrame != in.channelsPerFrame) {
            // Keeps the output's sample rate but rebuilds the rest as non-interleaved float. A
            // later change of the output alone is not adjusted here; initializeUnit() refuses a
            // mismatch.
            out = StreamDescription::float32(out.sampleRate, in.channelsPerFrame);
            setFormatDirect(kScopeOutput, 0, out);
        }
    }
}

OSStatus Varispeed::initializeUnit() {
    const StreamDescription& in = streamFormat(kScopeInput, 0);
    const StreamDescription& out = streamFormat(kScopeOutput, 0);
    if (in.channelsPerFrame != out.channelsPerFrame) {
        return kErrFormatNotSupported;
    }
    channels_ = in.channelsPerFrame;
    // Sized here so that rendering only overwrites entries and never has to grow the tables.
    inPointers_.assign(channels_, nullptr);
    outPointers_.assign(channels_, nullptr);
    haveInputTime_ = false;
    const double rateRatio = in.sampleRate / out.sampleRate;
    // The upper bound covers the fastest playback: 96000 Hz into 48000 Hz gives a ratio of 2 and a
    // bound of 8, while a ratio below 1 leaves it at 4.
    return resampler_.configure(channels_, rateRatio, true, kMaximumRate * std::max(1.0, rateRatio),
                                maximumFramesPerSlice());
}

void Varispeed::uninitializeUnit() {
    resampler_.release();
}

void Varispeed::resetUnit() {
    if (isInitialized()) {
        resampler_.clear();
    }
    haveInputTime_ = false;
}

double Varispeed::latencySeconds() const {
    const double rate = streamFormat(kScopeOutput, 0).sampleRate;
    return rate > 0 ? resampler_.delayFrames() / rate : 0.0;
}

// real-time
OSStatus Varispeed::pullForResampler(void* context, uint32_t maxFrames, const float* const** channels,
                                     uint32_t* frames) {
    auto& self = *static_cast<Varispeed*>(context);
    TimeStamp time = TimeStamp::withSampleTime(self.inputSampleTime_);
    // Advances by the frames requested, even if the pull then fails, so successive requests have
    // contiguous times.
    self.inputSampleTime_ += maxFrames;
    BufferList* in = nullptr;
    OSStatus status = self.pullInput(0, time, maxFrames, in);
    if (status != kNoErr) {
        *frames = 0;
        return status;
    }
    for (uint32_t c = 0; c < self.channels_; ++c) {
        self.inPointers_[c] = in->floats(c);
    }
    *channels = self.inPointers_.data();
    *frames = maxFrames;
    return kNoErr;
}

// real-time
OSStatus Varispeed::renderBus(uint32_t&, const TimeStamp& timeStamp, uint32_t, uint32_t frames,
                              BufferList& out) noexcept {
    const double rateRatio = streamFormat(kScopeInput, 0).sampleRate / streamFormat(kScopeOutput, 0).sampleRate;
    if (!haveInputTime_) {
        // Converts output time to input frames: output time 1000 with 96000 Hz in and 48000 Hz out
        // starts the input at 2000.
        inputSampleTime_ = timeStamp.hasSampleTime() ? timeStamp.sampleTime * rateRatio : 0;
        haveInputTime_ = true;
    }
    const float cents = parameter(kParamPlaybackCents);
    // Clamped after combining, which keeps the ratio within the bound given to configure(): rate 3
    // with 1200 cents makes 6, cut to 4.
    const float rate =
        std::clamp(parameter(kParamPlaybackRate) * std::exp2(cents / 1200.0f), kMinimumRate, kMaximumRate);
    resampler_.setRatio(rate * rateRatio);
    for (uint32_t c = 0; c < channels_; ++c) {
        outPointers_[c] = out.floats(c);
    }
    return resampler_.produce(outPointers_.data(), frames, &Varispeed::pullForResampler, this);
}

} // namespace au

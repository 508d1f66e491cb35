#include "platform/audio/units/Resampler.h"

#include "platform/foundation/Precondition.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace au {

namespace {

// Output frames over which a variable ratio moves to a new value; long enough to be inaudible, short enough to
// follow a rate that changes every cycle.
constexpr size_t kSlewFrames = 256;
// Cycles of silence run through at configure(), so that the converter's internal buffers reach their working
// size before the render thread uses it.
constexpr int kWarmUpCycles = 16;
constexpr uint32_t kWarmUpSlice = 512;

} // namespace

struct Resampler::State {
    soxr_t soxr = nullptr;
    uint32_t channels = 0;
    uint32_t maxInputFrames = 0;
    bool variable = false;
    double maxRatio = 1.0;
    PullFunction pull = nullptr;
    void* context = nullptr;
    OSStatus pullStatus = kNoErr;
    // Input frames the output so far calls for at the ratios asked, and input frames handed over. soxr asks for
    // far more than it needs (it sizes requests by the largest ratio), so input is handed over by this account
    // instead, which keeps the pulls in step with the output and the delay through soxr constant.
    double inputDue = 0;
    double inputGiven = 0;
    std::vector<float> silence;
    std::vector<const float*> silencePointers;
    // soxr's output side works in interleaved frames (its split output does not survive more than one input
    // round per call), so output goes through here.
    std::vector<float> interleaved;

    ~State() {
        if (soxr) {
            soxr_delete(soxr);
        }
    }

    // soxr's input function: hands it the next chunk from the pull function. A failed or empty pull feeds silence
    // instead, because telling soxr "no data" would end its stream for good. // real-time
    static size_t input(void* state, soxr_in_t* data, size_t requested) {
        State& s = *static_cast<State*>(state);
        const double owed = s.inputDue - s.inputGiven;
        const uint32_t want = static_cast<uint32_t>(
            std::clamp<double>(std::ceil(owed), 1.0, double(std::min<size_t>(requested, s.maxInputFrames))));
        const float* const* channels = nullptr;
        uint32_t got = 0;
        OSStatus status = s.pull ? s.pull(s.context, want, &channels, &got) : kErrNoConnection;
        if (status != kNoErr || got == 0 || !channels) {
            if (status != kNoErr && s.pullStatus == kNoErr) {
                s.pullStatus = status;
            }
            *data = s.silencePointers.data();
            s.inputGiven += want;
            return want;
        }
        *data = channels;
        ORVO_PRECONDITION(got <= want, "a pull function supplies at most the frames it is asked for");
        got = std::min(got, want);
        s.inputGiven += got;
        return got;
    }
};

Resampler::Resampler() = default;

Resampler::~Resampler() = default;

OSStatus Resampler::configure(uint32_t channels, double ioRatio, bool variable, double maxRatio,
                              uint32_t maxInputFrames) {
    release();
    if (channels == 0 || ioRatio <= 0 || maxInputFrames == 0) {
        return kErrParam;
    }
    auto state = std::make_unique<State>();
    state->channels = channels;
    state->maxInputFrames = maxInputFrames;
    state->variable = variable;
    state->maxRatio = std::max({maxRatio, ioRatio, 1.0});
    state->silence.assign(maxInputFrames, 0.0f);
    state->silencePointers.assign(channels, state->silence.data());
    // soxr reads a pointer's worth per channel beyond where it writes; the slack keeps that inside the buffer.
    state->interleaved.assign((size_t(maxInputFrames) + 2) * channels, 0.0f);

    // soxr's variable-rate engine serves fixed ratios too: unlike its block-based fixed-rate engine it takes its
    // input a little at a time, so every render cycle pulls about ratio x frames, as a real-time chain expects.
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_S, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, SOXR_VR);
    const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
    soxr_error_t error = nullptr;
    state->soxr = soxr_create(state->maxRatio, 1.0, channels, &error, &io, &quality, &runtime);
    if (!error && state->soxr) {
        error = soxr_set_io_ratio(state->soxr, ioRatio, 0);
    }
    if (error || !state->soxr) {
        return kErrFailedInitialization;
    }
    if ((error = soxr_set_input_fn(state->soxr, &State::input, state.get(), maxInputFrames)) != nullptr) {
        return kErrFailedInitialization;
    }
    state_ = std::move(state);
    ratio_ = ioRatio;

    std::vector<float> scratch(size_t(maxInputFrames) * channels);
    std::vector<float*> pointers(channels);
    for (uint32_t c = 0; c < channels; ++c) {
        pointers[c] = scratch.data() + size_t(c) * maxInputFrames;
    }
    // One slice of the largest size sizes soxr's buffers; the smaller ones that follow bring its queue back to
    // what ordinary slices leave in it, so that the delay through it stays short.
    produce(pointers.data(), maxInputFrames, nullptr, nullptr);
    for (int i = 0; i < kWarmUpCycles; ++i) {
        produce(pointers.data(), std::min<uint32_t>(maxInputFrames, kWarmUpSlice), nullptr, nullptr);
    }
    // From here on the account starts level: what soxr holds now is its working delay.
    state_->pullStatus = kNoErr;
    state_->inputDue = 0;
    state_->inputGiven = 0;
    return kNoErr;
}

void Resampler::release() {
    state_.reset();
    ratio_ = 1.0;
}

// real-time
void Resampler::setRatio(double ioRatio) noexcept {
    if (!state_ || !state_->variable || ioRatio <= 0 || ioRatio == ratio_) {
        return;
    }
    ratio_ = ioRatio;
    soxr_set_io_ratio(state_->soxr, ioRatio, kSlewFrames);
}

// real-time
OSStatus Resampler::produce(float* const* out, uint32_t frames, PullFunction pull, void* context) noexcept {
    if (!state_) {
        return kErrUninitialized;
    }
    State& s = *state_;
    s.pull = pull;
    s.context = context;
    s.pullStatus = kNoErr;
    s.inputDue += double(frames) * ratio_;
    uint32_t done = 0;
    while (done < frames) {
        const uint32_t chunk = std::min(frames - done, s.maxInputFrames);
        const size_t made = soxr_output(s.soxr, s.interleaved.data(), chunk);
        for (uint32_t c = 0; c < s.channels; ++c) {
            float* dst = out[c] + done;
            for (size_t i = 0; i < made; ++i) {
                dst[i] = s.interleaved[i * s.channels + c];
            }
            std::memset(dst + made, 0, (chunk - made) * sizeof(float));
        }
        done += chunk;
    }
    s.pull = nullptr;
    return s.pullStatus;
}

void Resampler::clear() {
    if (!state_) {
        return;
    }
    // soxr has no cheap way to forget its signal, so a fresh resampler takes its place.
    const uint32_t channels = state_->channels;
    const bool variable = state_->variable;
    const double maxRatio = state_->maxRatio;
    const uint32_t maxInputFrames = state_->maxInputFrames;
    configure(channels, ratio_, variable, maxRatio, maxInputFrames);
}

double Resampler::delayFrames() const {
    return state_ ? soxr_delay(state_->soxr) : 0.0;
}

} // namespace au

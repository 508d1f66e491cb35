#include "platform/audio/dsp/spatial/SpatialSource.h"

#include "platform/audio/dsp/VectorOps.h"
#include "platform/audio/dsp/spatial/HrtfSet.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

namespace dsp {
namespace {

// The convolution renders outputs in groups of 32, four vectors of eight; where the processor has AVX2 a clone
// of it runs on whole 256-bit registers.
constexpr int kGroup = 32;
typedef float Lanes __attribute__((vector_size(32)));

int roundUpToGroup(int n) {
    return (n + kGroup - 1) / kGroup * kGroup;
}

#if defined(__x86_64__)
#define ORVO_WIDE_CLONES __attribute__((target_clones("arch=x86-64-v3", "default")))
#else
#define ORVO_WIDE_CLONES
#endif

// y[n] = sum of h[k] x[n - k] for n < frames rounded up to a whole group; x must be readable from -(taps - 1) to
// that rounded end. // real-time
ORVO_WIDE_CLONES void convolve(const float* x, const float* h, int taps, float* y, int frames) noexcept {
    constexpr std::size_t kBytes = sizeof(Lanes);
    for (int n = 0; n < frames; n += kGroup) {
        Lanes a = {}, b = {}, c = {}, d = {};
        const float* at = x + n;
        for (int k = 0; k < taps; ++k) {
            const Lanes tap = Lanes{} + h[k];
            Lanes v0, v1, v2, v3;
            std::memcpy(&v0, at - k, kBytes);
            std::memcpy(&v1, at - k + 8, kBytes);
            std::memcpy(&v2, at - k + 16, kBytes);
            std::memcpy(&v3, at - k + 24, kBytes);
            a += tap * v0;
            b += tap * v1;
            c += tap * v2;
            d += tap * v3;
        }
        std::memcpy(y + n, &a, kBytes);
        std::memcpy(y + n + 8, &b, kBytes);
        std::memcpy(y + n + 16, &c, kBytes);
        std::memcpy(y + n + 24, &d, kBytes);
    }
}

double dbToGain(double db) {
    return std::pow(10.0, db / 20.0);
}

double finiteOr(double value, double fallback) {
    return std::isfinite(value) ? value : fallback;
}

struct Pan {
    double left, right;
};

Pan panOf(double azimuthDegrees) {
    const double pan = std::sin(azimuthDegrees * std::numbers::pi / 180);
    const double angle = (pan + 1) * std::numbers::pi / 4;
    return {std::cos(angle), std::sin(angle)};
}

// Interleaved complex (re, im, re, ...) to split real and imaginary parts, and back; n a multiple of 8 is fastest.
// // real-time
ORVO_WIDE_CLONES void split(const float* __restrict in, float* __restrict re, float* __restrict im, int n) noexcept {
    typedef float Eight __attribute__((vector_size(32)));
    typedef int Pick __attribute__((vector_size(32)));
    int k = 0;
    for (; k + 8 <= n; k += 8) {
        Eight a, b;
        std::memcpy(&a, in + 2 * k, sizeof a);
        std::memcpy(&b, in + 2 * k + 8, sizeof b);
        const Eight r = __builtin_shuffle(a, b, Pick{0, 2, 4, 6, 8, 10, 12, 14});
        const Eight i = __builtin_shuffle(a, b, Pick{1, 3, 5, 7, 9, 11, 13, 15});
        std::memcpy(re + k, &r, sizeof r);
        std::memcpy(im + k, &i, sizeof i);
    }
    for (; k < n; ++k) {
        re[k] = in[2 * k];
        im[k] = in[2 * k + 1];
    }
}

ORVO_WIDE_CLONES void interleave(const float* __restrict re, const float* __restrict im, float* __restrict out,
                                 int n) noexcept {
    typedef float Eight __attribute__((vector_size(32)));
    typedef int Pick __attribute__((vector_size(32)));
    int k = 0;
    for (; k + 8 <= n; k += 8) {
        Eight r, i;
        std::memcpy(&r, re + k, sizeof r);
        std::memcpy(&i, im + k, sizeof i);
        const Eight a = __builtin_shuffle(r, i, Pick{0, 8, 1, 9, 2, 10, 3, 11});
        const Eight b = __builtin_shuffle(r, i, Pick{4, 12, 5, 13, 6, 14, 7, 15});
        std::memcpy(out + 2 * k, &a, sizeof a);
        std::memcpy(out + 2 * k + 8, &b, sizeof b);
    }
    for (; k < n; ++k) {
        out[2 * k] = re[k];
        out[2 * k + 1] = im[k];
    }
}

} // namespace

// Plans for one 2 x kPartition real transform each way, made once (FFTW's planner is not for render threads), and
// the scratch they run on.
struct SpatialSource::Fft {
    static constexpr int kSize = 2 * kPartition;
    static constexpr int kBins = kPartition + 1;
    // Stored spectra are split: kPadded real parts, then kPadded imaginary parts, the bins padded with zeros to a
    // whole number of vectors, so the multiply-add runs on whole registers with no shuffles and no tail. FFTW
    // itself only ever sees `time` and `spectrum`.
    static constexpr int kPadded = (kBins + 7) / 8 * 8;
    static constexpr std::size_t kSlot = 2 * kPadded;
    fftwf_plan forward = nullptr;
    fftwf_plan inverse = nullptr;
    AlignedFloats time = AlignedFloats(kSize);
    AlignedFloats spectrum = AlignedFloats(kSlot);
    AlignedFloats sums = AlignedFloats(kSlot);
    Fft() {
        // Every array a plan later runs on is 64-byte aligned, so the plans may use FFTW's vector code.
        auto* t = time.data();
        auto* f = reinterpret_cast<fftwf_complex*>(spectrum.data());
        forward = fftwf_plan_dft_r2c_1d(kSize, t, f, FFTW_ESTIMATE);
        inverse = fftwf_plan_dft_c2r_1d(kSize, f, t, FFTW_ESTIMATE);
    }
    ~Fft() {
        fftwf_destroy_plan(forward);
        fftwf_destroy_plan(inverse);
    }
    Fft(const Fft&) = delete;
    Fft& operator=(const Fft&) = delete;
    // kSize samples at `in` (aligned like `time`) to a split spectrum at out. // real-time
    void toSpectrum(const float* in, float* out) noexcept {
        fftwf_execute_dft_r2c(forward, const_cast<float*>(in), reinterpret_cast<fftwf_complex*>(spectrum.data()));
        split(spectrum.data(), out, out + kPadded, kBins);
    }
    // A split spectrum back to kSize samples in `time`. // real-time
    void toTime(const float* in) noexcept {
        interleave(in, in + kPadded, spectrum.data(), kBins);
        fftwf_execute_dft_c2r(inverse, reinterpret_cast<fftwf_complex*>(spectrum.data()), time.data());
    }
};

namespace {

// acc (split, `padded` bins) = acc if `accumulate` else 0, plus the sum over the partitions j of the line's
// spectrum (head - j) times filter spectrum j: one pass over the bins, eight at a time, the sum held in registers.
// // real-time
ORVO_WIDE_CLONES void multiplyAddPartitions(const float* __restrict line, int head, int partitions,
                                            const float* __restrict filters, float* __restrict acc, bool accumulate,
                                            int padded) noexcept {
    typedef float Eight __attribute__((vector_size(32)));
    const auto slot = static_cast<std::size_t>(2 * padded);
    // Where each partition's pair of spectra starts, found once rather than per group of bins.
    constexpr int kMostAtOnce = 32;
    for (int first = 0; first < partitions; first += kMostAtOnce) {
        const int count = std::min(kMostAtOnce, partitions - first);
        const float* xs[kMostAtOnce];
        const float* hs[kMostAtOnce];
        for (int j = 0; j < count; ++j) {
            const int at = ((head - first - j) % partitions + partitions) % partitions;
            xs[j] = line + static_cast<std::size_t>(at) * slot;
            hs[j] = filters + static_cast<std::size_t>(first + j) * slot;
        }
        const bool add = accumulate || first > 0;
        for (int k = 0; k < padded; k += 8) {
            Eight re = {}, im = {};
            if (add) {
                std::memcpy(&re, acc + k, sizeof re);
                std::memcpy(&im, acc + padded + k, sizeof im);
            }
            for (int j = 0; j < count; ++j) {
                Eight xr, xi, hr, hi;
                std::memcpy(&xr, xs[j] + k, sizeof xr);
                std::memcpy(&xi, xs[j] + padded + k, sizeof xi);
                std::memcpy(&hr, hs[j] + k, sizeof hr);
                std::memcpy(&hi, hs[j] + padded + k, sizeof hi);
                re += xr * hr - xi * hi;
                im += xr * hi + xi * hr;
            }
            std::memcpy(acc + k, &re, sizeof re);
            std::memcpy(acc + padded + k, &im, sizeof im);
        }
    }
}

} // namespace

std::size_t SpatialSource::spectralBusSize(int maxFrames) {
    const int partitions = (std::max(maxFrames, 1) + kPartition - 1) / kPartition;
    return static_cast<std::size_t>(partitions * 2) * Fft::kSlot;
}

// real-time
void SpatialSource::renderBus(SpectralBus& bus, int frames, float* left, float* right) noexcept {
    if (!bus.used || !fft_) {
        return;
    }
    Fft& fft = *fft_;
    const std::size_t slot = Fft::kSlot;
    for (int o = 0; o < frames; o += kPartition) {
        float* sums = bus.sums + static_cast<std::size_t>(o / kPartition) * 2 * slot;
        for (int ear = 0; ear < 2; ++ear) {
            fft.toTime(sums + ear * slot);
            float* y = (ear == 0 ? left : right) + o;
            add(y, 1, fft.time.data() + kPartition, 1, y, 1, kPartition);
        }
    }
}

double SpatialSource::distanceGain(double distance) {
    return kReferenceDistance / std::max(finiteOr(distance, kReferenceDistance), kReferenceDistance);
}

void SpatialSource::prepare(double sampleRate, int maxFrames, const HrtfSet* set) {
    sampleRate_ = sampleRate;
    maxFrames_ = std::max(maxFrames, 1);
    set_ = set;
    const int taps = set ? set->filterLength() : 1;
    reach_ = taps - 1 + (set ? set->maximumDelay() : 0);
    partitions_ = set ? (reach_ + 1 + kPartition - 1) / kPartition : 0;
    past_ = std::max(reach_, partitions_ * kPartition);
    history_.assign(static_cast<std::size_t>(past_ + roundUpToGroup(maxFrames_)), 0.0f);
    scratch_.assign(static_cast<std::size_t>(5 * roundUpToGroup(maxFrames_)), 0.0f);
    const auto spectra = static_cast<std::size_t>(2 * partitions_) * Fft::kSlot;
    for (Placement* p : {&placement_, &next_}) {
        p->left.assign(static_cast<std::size_t>(taps), 0.0f);
        p->right.assign(static_cast<std::size_t>(taps), 0.0f);
        p->spectra.assign(spectra, 0.0f);
    }
    if (set) {
        fft_ = std::make_shared<Fft>();
        line_.assign(static_cast<std::size_t>(partitions_) * Fft::kSlot, 0.0f);
    }
    lineValid_ = false;
    targetsValid_ = false;
    directShelf_.prepare(1, 1, maxFrames_);
    sendShelf_.prepare(1, 1, maxFrames_);
    reset();
}

// real-time
void SpatialSource::reset() noexcept {
    std::fill(history_.begin(), history_.end(), 0.0f);
    directShelf_.reset();
    sendShelf_.reset();
    quietFrames_ = std::numeric_limits<long>::max() / 2;
    sendActive_ = false;
    fresh_ = true;
}

// real-time
SpatialSource::Targets SpatialSource::targetsOf(const Settings& s) const noexcept {
    Targets t;
    const double gain = s.gainDb > kSilentGainDb ? dbToGain(std::min(s.gainDb, 40.0)) : 0.0;
    const double distance = distanceGain(s.distance);
    const double blend = std::clamp(finiteOr(s.reverbBlend, 0), 0.0, 100.0) / 100;
    const double dry = blend >= 1 ? 0.0 : std::cos(blend * std::numbers::pi / 2);
    const double wet = blend <= 0 ? 0.0 : std::sin(blend * std::numbers::pi / 2);
    const double occlusion = std::clamp(finiteOr(s.occlusionDb, 0), -100.0, 0.0);
    const double obstruction = std::clamp(finiteOr(s.obstructionDb, 0), -100.0, 0.0);
    t.direct = gain * distance * dry * dbToGain((occlusion + obstruction) / 4);
    t.send = gain * std::sqrt(distance) * wet * dbToGain(occlusion / 4);
    t.directShelfDb = (occlusion + obstruction) * 3 / 4;
    t.sendShelfDb = occlusion * 3 / 4;
    const Pan pan = panOf(finiteOr(s.azimuth, 0));
    t.sendLeft = pan.left;
    t.sendRight = pan.right;
    return t;
}

// real-time
bool SpatialSource::samePlacement(const Placement& p, const Settings& s) const noexcept {
    return p.algorithm == s.algorithm && p.azimuth == s.azimuth &&
           (s.algorithm != Algorithm::Hrtf || p.elevation == s.elevation);
}

// real-time
void SpatialSource::place(Placement& p, const Settings& s) noexcept {
    p.algorithm = s.algorithm;
    p.azimuth = s.azimuth;
    p.elevation = s.elevation;
    const double azimuth = finiteOr(s.azimuth, 0);
    if (s.algorithm == Algorithm::Hrtf && set_) {
        double left = 0, right = 0;
        set_->interpolate(azimuth, finiteOr(s.elevation, 0), p.left.data(), p.right.data(), left, right);
        p.taps = set_->filterLength();
        p.delayLeft = std::clamp(static_cast<int>(std::lround(left)), 0, set_->maximumDelay());
        p.delayRight = std::clamp(static_cast<int>(std::lround(right)), 0, set_->maximumDelay());
        transform(p);
        return;
    }
    const Pan pan = panOf(azimuth);
    p.left[0] = static_cast<float>(pan.left);
    p.right[0] = static_cast<float>(pan.right);
    p.taps = 1;
    p.delayLeft = 0;
    p.delayRight = 0;
}

// real-time
void SpatialSource::setShelf(BiquadCascade& shelf, double& currentDb, double db) noexcept {
    if (db == currentDb) {
        return;
    }
    currentDb = db;
    shelf.setCoefficients(
        0, db == 0 ? BiquadCoefficients::identity()
                   : BiquadCoefficients::highShelf(sampleRate_, kShelfFrequency, db, std::numbers::sqrt2 / 2));
}

// real-time
void SpatialSource::process(const float* input, int frames, float* left, float* right, float* sendLeft,
                            float* sendRight, SpectralBus* bus) noexcept {
    while (frames > maxFrames_) {
        process(input, maxFrames_, left, right, sendLeft, sendRight, nullptr);
        input = input ? input + maxFrames_ : nullptr;
        left += maxFrames_;
        right += maxFrames_;
        sendLeft += maxFrames_;
        sendRight += maxFrames_;
        frames -= maxFrames_;
    }
    if (frames <= 0) {
        return;
    }
    if (!targetsValid_ || !(settings_ == targetsSettings_)) {
        // Powers and angles cost more than a block of most of what follows: only worked out when settings change.
        targets_ = targetsOf(settings_);
        targetsSettings_ = settings_;
        targetsValid_ = true;
    }
    const Targets t = targets_;
    if (fresh_) {
        current_ = t;
        place(placement_, settings_);
        setShelf(directShelf_, directShelfDb_, t.directShelfDb);
        setShelf(sendShelf_, sendShelfDb_, t.sendShelfDb);
        directShelf_.snapToTargets();
        sendShelf_.snapToTargets();
        fresh_ = false;
    }
    renderDirect(input, frames, t, left, right, bus);
    renderSend(input, frames, t, sendLeft, sendRight);
    current_ = t;
}

// real-time
void SpatialSource::transform(Placement& p) noexcept {
    if (!fft_) {
        return;
    }
    Fft& fft = *fft_;
    const float scale = 1.0f / Fft::kSize; // the inverse transform is unnormalized
    for (int ear = 0; ear < 2; ++ear) {
        const float* h = ear == 0 ? p.left.data() : p.right.data();
        const int delay = ear == 0 ? p.delayLeft : p.delayRight;
        for (int j = 0; j < partitions_; ++j) {
            // Piece j holds taps j x kPartition - delay onwards; outside the filter it is zero.
            const int first = j * kPartition - delay;
            const int from = std::clamp(-first, 0, kPartition);
            const int to = std::clamp(p.taps - first, from, kPartition);
            float* t = fft.time.data();
            std::fill(t, t + from, 0.0f);
            multiply(h + first + from, 1, scale, t + from, 1, static_cast<std::size_t>(to - from));
            std::fill(t + to, t + Fft::kSize, 0.0f);
            fft.toSpectrum(fft.time.data(),
                           p.spectra.data() + static_cast<std::size_t>(ear * partitions_ + j) * Fft::kSlot);
        }
    }
}

// real-time
void SpatialSource::convolveSpectra(const float* x, int frames, const Placement& p, float* yl, float* yr,
                                    const Placement* q, float* zl, float* zr, float* sums) noexcept {
    Fft& fft = *fft_;
    const std::size_t slot = Fft::kSlot;
    for (int o = 0; o < frames; o += kPartition) {
        // The newest partition of input joins the line; after a gap in it, all of them from the history.
        for (int j = lineValid_ ? 0 : partitions_ - 1; j >= 0; --j) {
            lineHead_ = (lineHead_ + 1) % partitions_;
            fft.toSpectrum(x + o - j * kPartition - kPartition, line_.data() + lineHead_ * slot);
        }
        lineValid_ = true;
        for (int which = 0; which < (q ? 2 : 1); ++which) {
            const Placement& filters = which == 0 ? p : *q;
            for (int ear = 0; ear < 2; ++ear) {
                float* sum = sums ? sums + static_cast<std::size_t>(o / kPartition * 2 + ear) * slot : fft.sums.data();
                multiplyAddPartitions(line_.data(), lineHead_, partitions_,
                                      filters.spectra.data() + static_cast<std::size_t>(ear * partitions_) * slot, sum,
                                      sums != nullptr, Fft::kPadded);
                if (sums) {
                    continue;
                }
                fft.toTime(sum);
                float* y = which == 0 ? (ear == 0 ? yl : yr) : (ear == 0 ? zl : zr);
                std::memcpy(y + o, fft.time.data() + kPartition, kPartition * sizeof(float));
            }
        }
    }
}

// real-time
void SpatialSource::renderDirect(const float* input, int frames, const Targets& t, float* left, float* right,
                                 SpectralBus* bus) noexcept {
    const bool audible = input && (current_.direct > 0 || t.direct > 0);
    setShelf(directShelf_, directShelfDb_, t.directShelfDb);
    if (quietFrames_ > reach_) {
        // Nothing of the past can still be heard: the settings apply as they are, without a glide.
        if (!samePlacement(placement_, settings_)) {
            place(placement_, settings_);
        }
        directShelf_.snapToTargets();
        directShelf_.reset();
        if (!audible) {
            lineValid_ = false; // the history stands still while the source sleeps
            return;
        }
    }
    float* x = history_.data() + past_;
    if (audible) {
        // The history reaches back a whole filter: one NaN kept there would poison every block it spans.
        copyFinite(input, x, static_cast<std::size_t>(frames));
        float* channels[] = {x};
        directShelf_.process(channels, 1, frames);
        const double from = current_.direct, step = (t.direct - from) / frames;
        multiplyRamped(x, static_cast<float>(from), static_cast<float>(step), static_cast<std::size_t>(frames));
        quietFrames_ = 0;
    } else {
        std::fill(x, x + frames, 0.0f);
        quietFrames_ += frames;
    }

    const int padded = roundUpToGroup(maxFrames_);
    float* yl = scratch_.data() + padded;
    float* yr = yl + padded;
    // Head-related filters run as partitioned overlap-save convolution when the block is a whole number of
    // partitions (the engine's power-of-two blocks); other blocks and the pan run in direct form.
    const bool spectral = fft_ && frames % kPartition == 0 && placement_.taps > 1;
    const bool moving = !samePlacement(placement_, settings_);
    float* zl = yr + padded;
    float* zr = zl + padded;
    bool nextDone = false;
    if (moving) {
        place(next_, settings_);
    }
    const bool onBus = spectral && bus && !moving;
    if (onBus) {
        convolveSpectra(x, frames, placement_, yl, yr, nullptr, zl, zr, bus->sums);
        bus->used = true;
    } else if (spectral) {
        nextDone = moving && next_.taps > 1;
        convolveSpectra(x, frames, placement_, yl, yr, nextDone ? &next_ : nullptr, zl, zr, nullptr);
    } else {
        convolve(x - placement_.delayLeft, placement_.left.data(), placement_.taps, yl, frames);
        convolve(x - placement_.delayRight, placement_.right.data(), placement_.taps, yr, frames);
        lineValid_ = false;
    }
    if (onBus) {
        // Rendered with every other still source when the mixer transforms the bus.
    } else if (!moving) {
        add(left, 1, yl, 1, left, 1, static_cast<std::size_t>(frames));
        add(right, 1, yr, 1, right, 1, static_cast<std::size_t>(frames));
    } else {
        // Crossfade from the old placement to the new one over the block.
        if (!nextDone) {
            convolve(x - next_.delayLeft, next_.left.data(), next_.taps, zl, frames);
            convolve(x - next_.delayRight, next_.right.data(), next_.taps, zr, frames);
        }
        // left += yl + r (zl - yl): the old filters' output fading out and the new ones' fading in.
        const float step = 1.0f / static_cast<float>(frames);
        const auto count = static_cast<std::size_t>(frames);
        add(left, 1, yl, 1, left, 1, count);
        add(right, 1, yr, 1, right, 1, count);
        multiply(yl, 1, -1.0f, yl, 1, count);
        multiply(yr, 1, -1.0f, yr, 1, count);
        add(zl, 1, yl, 1, zl, 1, count);
        add(zr, 1, yr, 1, zr, 1, count);
        addRamped(zl, 0.0f, step, left, count);
        addRamped(zr, 0.0f, step, right, count);
        std::swap(placement_, next_);
    }
    std::memmove(history_.data(), history_.data() + frames, static_cast<std::size_t>(past_) * sizeof(float));
}

// real-time
void SpatialSource::renderSend(const float* input, int frames, const Targets& t, float* sendLeft,
                               float* sendRight) noexcept {
    const bool sending = input && (current_.send > 0 || t.send > 0);
    setShelf(sendShelf_, sendShelfDb_, t.sendShelfDb);
    if (!sending || !sendActive_) {
        // Starting or stopped: no glide from a shelf that has not been running.
        sendShelf_.snapToTargets();
        sendShelf_.reset();
        sendActive_ = sending;
        if (!sending) {
            return;
        }
    }
    float* s = scratch_.data();
    copyFinite(input, s, static_cast<std::size_t>(frames));
    float* channels[] = {s};
    sendShelf_.process(channels, 1, frames);
    const double fromLeft = current_.send * current_.sendLeft, fromRight = current_.send * current_.sendRight;
    const double stepLeft = (t.send * t.sendLeft - fromLeft) / frames;
    const double stepRight = (t.send * t.sendRight - fromRight) / frames;
    const auto count = static_cast<std::size_t>(frames);
    addRamped(s, static_cast<float>(fromLeft), static_cast<float>(stepLeft), sendLeft, count);
    addRamped(s, static_cast<float>(fromRight), static_cast<float>(stepRight), sendRight, count);
}

} // namespace dsp

#include "platform/audio/dsp/spatial/HrtfSet.h"

#include "platform/audio/dsp/RealFFT.h"
#include "platform/audio/dsp/VectorOps.h"

#include <mysofa.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <numbers>
#include <numeric>
#include <system_error>
#include <thread>
#include <utility>

namespace dsp {
namespace {

constexpr const char* kInstalledSetPath = "/usr/share/libmysofa/default.sofa";
// Outside data stays within these sizes.
constexpr uint64_t kMaxTaps = 16384;
constexpr uint64_t kMaxMeasurements = 100000;
constexpr uint64_t kMaxSamples = uint64_t{1} << 26;
constexpr double kMinSampleRate = 8000;
constexpr double kMaxSampleRate = 768000;
constexpr double kMaxFilterLength = 65536;
constexpr unsigned kMaxWorkers = 4;
// A response starts where it first reaches this fraction of its peak (-20 dB).
constexpr double kOnsetThreshold = 0.1;
// Magnitudes more than 100 dB below a response's peak are raised to that floor before taking logarithms.
constexpr double kMagnitudeFloor = 1e-5;
// Measurements closer than this (degrees) count as one ring or one direction.
constexpr double kSameAngle = 0.01;
// Prepared sets kept for the next user even when nobody holds them (chain reloads create new mixers).
constexpr std::size_t kCachedSets = 4;
// Below this frequency (Hz) every response keeps its level there (see load()).
constexpr double kFlatBelow = 200.0;
// The diffuse-field equalizer lifts no bin by more than this factor (40 dB) over the bin the set is loudest in.
constexpr double kMaxEqualizerBoost = 100.0;

struct SofaDeleter {
    void operator()(MYSOFA_HRTF* hrtf) const { mysofa_free(hrtf); }
};
using SofaPointer = std::unique_ptr<MYSOFA_HRTF, SofaDeleter>;

fnd::Error failure(HrtfSet::ErrorCode code, const std::string& path, const std::string& why) {
    return fnd::Error::make(HrtfSet::kErrorDomain, code, "The HRTF set " + path + " " + why + ".");
}

int log2Ceil(uint64_t n) {
    int bits = 0;
    while ((uint64_t{1} << bits) < n) {
        ++bits;
    }
    return bits;
}

// Into [-180, 180).
double wrapAzimuth(double degrees) {
    double a = std::fmod(degrees + 180.0, 360.0);
    if (a < 0) {
        a += 360.0;
    }
    return a - 180.0;
}

// The fractional index where |x| first reaches the onset threshold of its peak.
double onset(const float* x, std::size_t n) {
    float peak = 0;
    for (std::size_t i = 0; i < n; ++i) {
        peak = std::max(peak, std::fabs(x[i]));
    }
    const double threshold = kOnsetThreshold * peak;
    double previous = 0;
    for (std::size_t i = 0; i < n && peak > 0; ++i) {
        const double v = std::fabs(x[i]);
        if (v >= threshold) {
            return i == 0 ? 0.0 : static_cast<double>(i - 1) + (threshold - previous) / (v - previous);
        }
        previous = v;
    }
    return 0;
}

// Runs work(0) to work(workers - 1), on up to workers - 1 more threads and this one.
void shareOut(unsigned workers, const std::function<void(unsigned)>& work) {
    std::vector<std::thread> threads;
    unsigned share = 1;
    try {
        for (; share < workers; ++share) {
            threads.emplace_back(work, share);
        }
    } catch (const std::system_error&) {
        // No more threads to be had: the remaining shares run here.
    }
    for (unsigned rest = share; rest < workers; ++rest) {
        work(rest);
    }
    work(0);
    for (std::thread& thread : threads) {
        thread.join();
    }
}

// Turns measured responses into minimum-phase filters at another rate: the magnitude of the zero-padded measured
// response is interpolated at the stream's frequency bins, and the real cepstrum of its logarithm, folded onto
// positive times, gives the minimum-phase filter with that magnitude.
class MinimumPhaseDesigner {
public:
    MinimumPhaseDesigner(std::size_t measuredTaps, double measuredRate, double rate, int taps)
        : measuredTaps_(measuredTaps), taps_(taps), measuredFft_(std::max(log2Ceil(8 * measuredTaps), 8)),
          fft_(log2Ceil(std::max<uint64_t>(
              8 * static_cast<uint64_t>(taps),
              static_cast<uint64_t>(
                  std::ceil(static_cast<double>(std::size_t{1} << measuredFft_.log2Size()) * rate / measuredRate))))),
          binRatio_(rate / static_cast<double>(fft_.size()) /
                    (measuredRate / static_cast<double>(measuredFft_.size()))) {
        measuredRe_.resize(measuredFft_.size() / 2);
        measuredIm_.resize(measuredFft_.size() / 2);
        magnitude_.resize(measuredFft_.size() / 2 + 1);
        re_.resize(fft_.size() / 2);
        im_.resize(fft_.size() / 2);
    }

    // Bins of the measured response's magnitude, from 0 to half the measured rate.
    std::size_t measuredBins() const { return measuredFft_.size() / 2 + 1; }
    std::size_t binOf(double frequency, double measuredRate) const {
        return std::min(measuredBins() - 1, static_cast<std::size_t>(std::lround(
                                                frequency / measuredRate * static_cast<double>(measuredFft_.size()))));
    }

    // The measured response's magnitude, measuredBins() values.
    const std::vector<double>& magnitude(const float* measured) {
        const std::size_t measuredHalf = measuredFft_.size() / 2;
        std::fill(measuredRe_.begin(), measuredRe_.end(), 0.0f);
        std::fill(measuredIm_.begin(), measuredIm_.end(), 0.0f);
        for (std::size_t i = 0; i < measuredTaps_; ++i) {
            (i % 2 == 0 ? measuredRe_ : measuredIm_)[i / 2] = measured[i];
        }
        measuredFft_.transform({measuredRe_.data(), measuredIm_.data()}, RealFFT::Direction::Forward);
        // The forward transform yields twice the spectrum.
        magnitude_[0] = std::fabs(measuredRe_[0]) / 2;
        magnitude_[measuredHalf] = std::fabs(measuredIm_[0]) / 2;
        for (std::size_t k = 1; k < measuredHalf; ++k) {
            magnitude_[k] = std::sqrt(static_cast<double>(measuredRe_[k]) * measuredRe_[k] +
                                      static_cast<double>(measuredIm_[k]) * measuredIm_[k]) /
                            2;
        }
        return magnitude_;
    }

    // Writes the filter whose magnitude is the measured one times `gain`, times the equalizer (measuredBins()
    // factors) when there is one; below bin `flatBelow` the result holds its value at that bin.
    void design(const float* measured, double gain, const std::vector<double>* equalizer, std::size_t flatBelow,
                float* out) {
        const std::size_t measuredHalf = measuredFft_.size() / 2;
        magnitude(measured);
        if (equalizer) {
            for (std::size_t k = 0; k <= measuredHalf; ++k) {
                magnitude_[k] *= (*equalizer)[k];
            }
        }
        flatBelow = std::min(flatBelow, measuredHalf);
        std::fill(magnitude_.begin(), magnitude_.begin() + static_cast<std::ptrdiff_t>(flatBelow),
                  magnitude_[flatBelow]);
        const double peak = *std::max_element(magnitude_.begin(), magnitude_.end());
        if (peak <= 0) {
            std::fill(out, out + taps_, 0.0f);
            return;
        }
        const double floor = peak * kMagnitudeFloor;
        const double logGain = std::log(gain);
        auto logMagnitudeAt = [&](std::size_t bin) {
            const double position = static_cast<double>(bin) * binRatio_;
            double m = magnitude_[measuredHalf];
            if (position < static_cast<double>(measuredHalf)) {
                const auto k = static_cast<std::size_t>(position);
                const double t = position - static_cast<double>(k);
                m = magnitude_[k] + t * (magnitude_[k + 1] - magnitude_[k]);
            }
            return static_cast<float>(std::log(std::max(m, floor)) + logGain);
        };

        const std::size_t size = fft_.size();
        const std::size_t half = size / 2;
        re_[0] = logMagnitudeAt(0);
        im_[0] = logMagnitudeAt(half);
        for (std::size_t j = 1; j < half; ++j) {
            re_[j] = logMagnitudeAt(j);
            im_[j] = 0;
        }
        fft_.transform({re_.data(), im_.data()}, RealFFT::Direction::Inverse);
        // Cepstrum (scaled by the size): even times in re_, odd in im_. Fold onto positive times.
        const float scale = 1.0f / static_cast<float>(size);
        for (std::size_t n = 0; n < size; ++n) {
            float& c = (n % 2 == 0 ? re_ : im_)[n / 2];
            const float fold = n == 0 || n == half ? 1.0f : n < half ? 2.0f : 0.0f;
            c *= scale * fold;
        }
        fft_.transform({re_.data(), im_.data()}, RealFFT::Direction::Forward);
        // exp of the (doubled) folded spectrum; DC and Nyquist are real.
        re_[0] = std::exp(re_[0] / 2);
        im_[0] = std::exp(im_[0] / 2);
        for (std::size_t k = 1; k < half; ++k) {
            const float e = std::exp(re_[k] / 2);
            const float phase = im_[k] / 2;
            re_[k] = e * std::cos(phase);
            im_[k] = e * std::sin(phase);
        }
        fft_.transform({re_.data(), im_.data()}, RealFFT::Direction::Inverse);
        for (int i = 0; i < taps_; ++i) {
            out[i] = (i % 2 == 0 ? re_ : im_)[static_cast<std::size_t>(i) / 2] * scale;
        }
    }

private:
    std::size_t measuredTaps_;
    int taps_;
    RealFFT measuredFft_;
    RealFFT fft_;
    double binRatio_; // measured bins per stream bin
    std::vector<float> measuredRe_, measuredIm_;
    std::vector<double> magnitude_;
    std::vector<float> re_, im_;
};

} // namespace

std::string HrtfSet::defaultPath() {
    const char* path = std::getenv(kPathEnvironmentKey);
    return path && *path ? std::string(path) : std::string(kInstalledSetPath);
}

fnd::Expected<std::shared_ptr<const HrtfSet>> HrtfSet::shared(const std::string& path, double sampleRate) {
    struct Entry {
        std::string path;
        double sampleRate;
        std::shared_ptr<const HrtfSet> set;
    };
    static std::mutex mutex;
    static std::deque<Entry> cache;
    std::lock_guard lock(mutex);
    for (auto it = cache.begin(); it != cache.end(); ++it) {
        if (it->path == path && it->sampleRate == sampleRate) {
            Entry entry = *it;
            cache.erase(it);
            cache.push_front(entry);
            return entry.set;
        }
    }
    auto loaded = load(path, sampleRate);
    if (loaded) {
        cache.push_front({path, sampleRate, *loaded});
        if (cache.size() > kCachedSets) {
            cache.pop_back();
        }
    }
    return loaded;
}

fnd::Expected<std::shared_ptr<const HrtfSet>> HrtfSet::load(const std::string& path, double sampleRate) {
    if (!(sampleRate >= kMinSampleRate && sampleRate <= kMaxSampleRate)) {
        return failure(kBadSampleRate, path, "cannot be prepared for " + std::to_string(sampleRate) + " Hz");
    }
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        return failure(kMissingFile, path, "does not exist");
    }
    int status = MYSOFA_OK;
    SofaPointer sofa(mysofa_load(path.c_str(), &status));
    if (!sofa || status != MYSOFA_OK) {
        return failure(kUnreadable, path, "could not be read (libmysofa error " + std::to_string(status) + ")");
    }
    if ((status = mysofa_check(sofa.get())) != MYSOFA_OK) {
        return failure(kUnsupported, path,
                       "holds no head-related impulse responses (libmysofa error " + std::to_string(status) + ")");
    }
    mysofa_tospherical(sofa.get());

    const uint64_t measurements = sofa->M;
    const uint64_t taps = sofa->N;
    const bool shaped = sofa->R == 2 && sofa->C == 3 && measurements > 0 && measurements <= kMaxMeasurements &&
                        taps > 0 && taps <= kMaxTaps && measurements * taps * 2 <= kMaxSamples && sofa->DataIR.values &&
                        sofa->DataIR.elements == measurements * 2 * taps && sofa->SourcePosition.values &&
                        sofa->SourcePosition.elements == measurements * 3 && sofa->DataSamplingRate.values &&
                        sofa->DataSamplingRate.elements >= 1;
    if (!shaped) {
        return failure(kUnsupported, path, "is not two ears of impulse responses by direction");
    }
    auto finite = [](const float* values, uint64_t count) {
        return std::all_of(values, values + count, [](float v) { return std::isfinite(v); });
    };
    if (!finite(sofa->DataIR.values, measurements * 2 * taps) ||
        !finite(sofa->SourcePosition.values, measurements * 3)) {
        return failure(kUnsupported, path, "holds values that are not numbers");
    }
    const double measuredRate = sofa->DataSamplingRate.values[0];
    if (!(measuredRate >= kMinSampleRate && measuredRate <= kMaxSampleRate) ||
        static_cast<double>(taps) * sampleRate / measuredRate > kMaxFilterLength) {
        return failure(kUnsupported, path, "has no usable sample rate");
    }
    // The left ear is the receiver further along +y (SOFA's y axis points to the listener's left).
    std::size_t leftReceiver = 0;
    if (sofa->ReceiverPosition.values && sofa->ReceiverPosition.elements >= 6 &&
        sofa->ReceiverPosition.values[4] > sofa->ReceiverPosition.values[1]) {
        leftReceiver = 1;
    }
    const float* sofaDelays = sofa->DataDelay.values;
    const uint64_t delayCount = sofaDelays ? sofa->DataDelay.elements : 0;
    auto sofaDelay = [&](std::size_t m, std::size_t receiver) -> double {
        if (delayCount == 2) {
            return sofaDelays[receiver];
        }
        return delayCount == measurements * 2 ? sofaDelays[m * 2 + receiver] : 0.0;
    };
    auto measured = [&](std::size_t m, std::size_t receiver) {
        return sofa->DataIR.values + (m * 2 + receiver) * taps;
    };
    const float* positions = sofa->SourcePosition.values;

    auto set = std::shared_ptr<HrtfSet>(new HrtfSet());
    set->sampleRate_ = sampleRate;
    set->measuredSampleRate_ = measuredRate;
    const auto length = static_cast<int>(std::ceil(static_cast<double>(taps) * sampleRate / measuredRate));
    set->filterLength_ = (length + 7) / 8 * 8;

    // The measurement nearest the front sets the normalization.
    std::size_t front = 0;
    double bestCosine = -2;
    for (std::size_t m = 0; m < measurements; ++m) {
        const double az = positions[m * 3] * std::numbers::pi / 180;
        const double el = positions[m * 3 + 1] * std::numbers::pi / 180;
        const double cosine = std::cos(az) * std::cos(el);
        if (cosine > bestCosine) {
            bestCosine = cosine;
            front = m;
        }
    }
    // Measurements are independent: a few threads share them out, this one included.
    const unsigned workers = std::clamp(std::thread::hardware_concurrency(), 1u, kMaxWorkers);

    // Diffuse-field equalization: the measured responses carry the measuring loudspeaker's and the ear canal's
    // colour in every direction alike (a loudspeaker that gives out below a few hundred hertz, a canal resonance
    // near 3 kHz), which leaves the lows and mids well below a pan of the same power and turns the lows' phase
    // ahead by up to a quarter turn. The mean power of all directions and ears is that colour; dividing it out
    // keeps only what differs between directions. Below kFlatBelow the measurements hold no direction at all,
    // so the response stays at its value there, in phase with a woofer or an unplaced path.
    std::vector<double> equalizer;
    std::size_t flatBelow = 0;
    {
        MinimumPhaseDesigner probe(taps, measuredRate, sampleRate, set->filterLength_);
        const std::size_t bins = probe.measuredBins();
        flatBelow = probe.binOf(kFlatBelow, measuredRate);
        std::vector<std::vector<double>> powers(workers, std::vector<double>(bins, 0.0));
        shareOut(workers, [&](unsigned share) {
            MinimumPhaseDesigner designer(taps, measuredRate, sampleRate, set->filterLength_);
            for (std::size_t m = share; m < measurements; m += workers) {
                for (std::size_t receiver = 0; receiver < 2; ++receiver) {
                    const std::vector<double>& magnitude = designer.magnitude(measured(m, receiver));
                    for (std::size_t k = 0; k < bins; ++k) {
                        powers[share][k] += magnitude[k] * magnitude[k];
                    }
                }
            }
        });
        equalizer.assign(bins, 0.0);
        for (const std::vector<double>& power : powers) {
            for (std::size_t k = 0; k < bins; ++k) {
                equalizer[k] += power[k];
            }
        }
        double loudest = 0;
        for (double& e : equalizer) {
            e = std::sqrt(e / static_cast<double>(2 * measurements));
            loudest = std::max(loudest, e);
        }
        // Where the measurements barely reach (their band's edges), the boost stops at kMaxEqualizerBoost.
        for (double& e : equalizer) {
            e = loudest > 0 ? 1.0 / std::max(e, loudest / kMaxEqualizerBoost) : 1.0;
        }
        // The frontal pair, equalized and at the stream's rate, carries a total energy of one.
        std::vector<float> filter(static_cast<std::size_t>(set->filterLength_));
        double frontEnergy = 0;
        for (std::size_t receiver = 0; receiver < 2; ++receiver) {
            probe.design(measured(front, receiver), 1.0, &equalizer, flatBelow, filter.data());
            frontEnergy += std::inner_product(filter.begin(), filter.end(), filter.begin(), 0.0);
        }
        set->normalization_ = frontEnergy > 0 ? 1.0 / std::sqrt(frontEnergy) : 1.0;
    }

    const auto filterLength = static_cast<std::size_t>(set->filterLength_);
    set->filters_.assign(measurements * 2 * filterLength, 0.0f);
    set->delays_.assign(measurements * 2, 0.0);
    shareOut(workers, [&](unsigned share) {
        MinimumPhaseDesigner designer(taps, measuredRate, sampleRate, set->filterLength_);
        for (std::size_t m = share; m < measurements; m += workers) {
            for (std::size_t ear = 0; ear < 2; ++ear) {
                const std::size_t receiver = ear == 0 ? leftReceiver : 1 - leftReceiver;
                const float* x = measured(m, receiver);
                float* filter = set->filters_.data() + (m * 2 + ear) * filterLength;
                designer.design(x, set->normalization_, &equalizer, flatBelow, filter);
                set->delays_[m * 2 + ear] =
                    (onset(x, taps) + sofaDelay(m, receiver)) / measuredRate - onset(filter, filterLength) / sampleRate;
            }
        }
    });
    const double earliest = *std::min_element(set->delays_.begin(), set->delays_.end());
    double latest = 0;
    for (double& d : set->delays_) {
        d = (d - earliest) * sampleRate;
        latest = std::max(latest, d);
    }
    set->maximumDelay_ = static_cast<int>(std::ceil(latest));

    // Rings of equal elevation, each sorted by azimuth; SOFA azimuths turn to the left, ours to the right.
    std::vector<std::size_t> order(measurements);
    std::iota(order.begin(), order.end(), std::size_t{0});
    auto elevationOf = [&](std::size_t m) { return std::clamp<double>(positions[m * 3 + 1], -90, 90); };
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return elevationOf(a) < elevationOf(b); });
    for (std::size_t first = 0; first < order.size();) {
        std::size_t end = first;
        std::vector<std::pair<double, std::size_t>> members;
        while (end < order.size() && elevationOf(order[end]) - elevationOf(order[first]) <= kSameAngle) {
            members.emplace_back(wrapAzimuth(-positions[order[end] * 3]), order[end]);
            ++end;
        }
        std::stable_sort(members.begin(), members.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        Ring ring;
        ring.elevation = elevationOf(order[first]);
        for (const auto& [azimuth, m] : members) {
            if (ring.azimuths.empty() || azimuth - ring.azimuths.back() > kSameAngle) {
                ring.azimuths.push_back(azimuth);
                ring.indices.push_back(m);
            }
        }
        set->rings_.push_back(std::move(ring));
        first = end;
    }
    return std::shared_ptr<const HrtfSet>(std::move(set));
}

int HrtfSet::ringWeights(const Ring& ring, double azimuth, double scale, Weight* out) const noexcept {
    const std::size_t n = ring.azimuths.size();
    if (n == 1) {
        out[0] = {ring.indices[0], scale};
        return 1;
    }
    std::size_t above = static_cast<std::size_t>(std::upper_bound(ring.azimuths.begin(), ring.azimuths.end(), azimuth) -
                                                 ring.azimuths.begin());
    if (above == n) {
        above = 0;
    }
    const std::size_t below = (above == 0 ? n : above) - 1;
    double span = ring.azimuths[above] - ring.azimuths[below];
    if (span <= 0) {
        span += 360;
    }
    double offset = azimuth - ring.azimuths[below];
    if (offset < 0) {
        offset += 360;
    }
    const double t = std::clamp(offset / span, 0.0, 1.0);
    out[0] = {ring.indices[below], scale * (1 - t)};
    out[1] = {ring.indices[above], scale * t};
    return 2;
}

// real-time
void HrtfSet::interpolate(double azimuth, double elevation, float* left, float* right, double& delayLeft,
                          double& delayRight) const noexcept {
    const double az = wrapAzimuth(std::isfinite(azimuth) ? azimuth : 0.0);
    const double el =
        std::clamp(std::isfinite(elevation) ? elevation : 0.0, rings_.front().elevation, rings_.back().elevation);
    Weight weights[4];
    int count = 0;
    const auto upper = std::upper_bound(rings_.begin(), rings_.end(), el,
                                        [](double e, const Ring& ring) { return e < ring.elevation; });
    if (upper == rings_.end() || upper == rings_.begin()) {
        count = ringWeights(upper == rings_.end() ? rings_.back() : rings_.front(), az, 1.0, weights);
    } else {
        const Ring& lower = *(upper - 1);
        const double t = (el - lower.elevation) / (upper->elevation - lower.elevation);
        count = ringWeights(lower, az, 1 - t, weights);
        count += ringWeights(*upper, az, t, weights + count);
    }
    const auto length = static_cast<std::size_t>(filterLength_);
    std::fill(left, left + length, 0.0f);
    std::fill(right, right + length, 0.0f);
    delayLeft = 0;
    delayRight = 0;
    for (int i = 0; i < count; ++i) {
        const Weight& w = weights[i];
        if (w.weight <= 0) {
            continue;
        }
        const float g = static_cast<float>(w.weight);
        const float* l = filters_.data() + w.index * 2 * length;
        const float* r = l + length;
        addRamped(l, g, 0.0f, left, length);
        addRamped(r, g, 0.0f, right, length);
        delayLeft += w.weight * delays_[w.index * 2];
        delayRight += w.weight * delays_[w.index * 2 + 1];
    }
}

} // namespace dsp

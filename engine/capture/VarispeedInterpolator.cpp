#include "engine/capture/VarispeedInterpolator.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>

namespace {

constexpr int kTaps = VarispeedInterpolator::kTaps;
constexpr int kHalf = VarispeedInterpolator::kHalfTaps;
constexpr int kPhases = VarispeedInterpolator::kPhases;
// Kaiser window shape: about 100 dB of stop-band attenuation.
constexpr double kBeta = 10.0;
// Cut-off as a fraction of the sample rate: the transition band of a 48-tap kernel ends at half the sample rate, so
// that rates slightly above 1 alias nothing audible back.
constexpr double kCutoff = 0.5 - 0.134 / 2.0;

double besselI0(double x) {
    double sum = 1.0;
    double term = 1.0;
    for (int k = 1; k < 64; ++k) {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
        if (term < 1e-17 * sum) {
            break;
        }
    }
    return sum;
}

// coefficients[p][j]: weight of held frame (floor(position) - kHalf + 1 + j) when the fraction is p / kPhases.
// One row more than the phases, so that interpolating between rows never wraps.
struct Kernel {
    std::vector<std::array<float, kTaps>> rows;
    Kernel() : rows(kPhases + 1) {
        const double norm = besselI0(kBeta);
        for (int p = 0; p <= kPhases; ++p) {
            const double fraction = double(p) / kPhases;
            double sum = 0;
            std::array<double, kTaps> row{};
            for (int j = 0; j < kTaps; ++j) {
                // Distance from the read position to tap j.
                const double x = double(j - (kHalf - 1)) - fraction;
                const double arg = 2.0 * kCutoff * x;
                const double sinc = x == 0 ? 1.0 : std::sin(std::numbers::pi * arg) / (std::numbers::pi * arg);
                const double r = x / double(kHalf);
                const double window = std::abs(r) >= 1.0 ? 0.0 : besselI0(kBeta * std::sqrt(1.0 - r * r)) / norm;
                row[size_t(j)] = 2.0 * kCutoff * sinc * window;
                sum += row[size_t(j)];
            }
            // Unity gain at DC for every fraction, so a fraction's sweep does not modulate the level.
            for (int j = 0; j < kTaps; ++j) {
                rows[size_t(p)][size_t(j)] = float(row[size_t(j)] / sum);
            }
        }
    }
};

const Kernel& kernel() {
    static const Kernel table;
    return table;
}

} // namespace

void VarispeedInterpolator::makeKernel() {
    kernel();
}

void VarispeedInterpolator::prepare(uint32_t channels, uint32_t maxFrames) {
    makeKernel();
    channels_ = channels;
    // History, one block's input at the highest rate, the delay read ahead when taking over from the straight line,
    // and slack for the read position's fraction.
    capacity_ = uint32_t(kTaps) + uint32_t(kHalf) + uint32_t(std::ceil(double(maxFrames) * 1.01)) + 4;
    held_.assign(channels, std::vector<float>(capacity_, 0.0f));
    reset();
}

// real-time
void VarispeedInterpolator::reset() noexcept {
    for (auto& channel : held_) {
        std::fill(channel.begin(), channel.end(), 0.0f);
    }
    count_ = kTaps - 1;
    position_ = kHalf - 1;
}

// real-time
uint32_t VarispeedInterpolator::inputFramesFor(uint32_t frames, double rate) const noexcept {
    if (frames == 0) {
        return 0;
    }
    // The last output reads up to kHalf frames past its position.
    const int64_t needed = int64_t(std::floor(positionAfter(frames - 1, rate))) + kHalf + 1;
    return uint32_t(std::max<int64_t>(0, needed - int64_t(count_)));
}

// real-time
void VarispeedInterpolator::render(const float* const* input, uint32_t channels, uint32_t inputFrames,
                                   float* const* output, uint32_t frames, double rate) noexcept {
    channels = std::min(channels, channels_);
    const uint32_t room = capacity_ - count_;
    const uint32_t taken = std::min(inputFrames, room);
    for (uint32_t c = 0; c < channels; ++c) {
        std::memcpy(held_[c].data() + count_, input[c], taken * sizeof(float));
    }
    count_ += taken;
    // As many channels as a block list carries at most; the interpolator is never prepared for more.
    std::array<const float*, 64> held{};
    channels = std::min<uint32_t>(channels, held.size());
    for (uint32_t c = 0; c < channels; ++c) {
        held[c] = held_[c].data();
    }
    renderAt(held.data(), channels, count_, position_, rate, output, frames);
    // Drop the whole frames the next block no longer needs, keeping kTaps - 1 before its read position.
    const double next = positionAfter(frames, rate);
    const int64_t drop = std::clamp<int64_t>(int64_t(std::floor(next)) - (kHalf - 1), 0, int64_t(count_));
    for (uint32_t c = 0; c < channels_; ++c) {
        std::memmove(held_[c].data(), held_[c].data() + drop, (count_ - uint32_t(drop)) * sizeof(float));
    }
    count_ -= uint32_t(drop);
    position_ = next - double(drop);
}

// real-time
void VarispeedInterpolator::renderAt(const float* const* input, uint32_t channels, uint32_t inputFrames,
                                     double position, double rate, float* const* output, uint32_t frames) noexcept {
    const auto& rows = kernel().rows;
    for (uint32_t k = 0; k < frames; ++k) {
        const double at = position + double(k) * rate;
        const double whole = std::floor(at);
        const double phase = (at - whole) * kPhases;
        const int p = std::min(int(phase), kPhases - 1);
        const float blend = float(phase - p);
        const auto& a = rows[size_t(p)];
        const auto& b = rows[size_t(p) + 1];
        const int64_t first = int64_t(whole) - (kHalf - 1);
        for (uint32_t c = 0; c < channels; ++c) {
            const float* x = input[c] + first;
            if (first < 0 || first + kTaps > int64_t(inputFrames)) {
                // Not enough input was given: silence rather than reading outside it.
                output[c][k] = 0.0f;
                continue;
            }
            float sumA = 0.0f;
            float sumB = 0.0f;
            for (int j = 0; j < kTaps; ++j) {
                sumA += a[size_t(j)] * x[j];
                sumB += b[size_t(j)] * x[j];
            }
            output[c][k] = sumA + blend * (sumB - sumA);
        }
    }
}

int64_t VarispeedInterpolator::firstInputFrame(double position) noexcept {
    return int64_t(std::floor(position)) - (kHalf - 1);
}

int64_t VarispeedInterpolator::inputEnd(double position, double rate, uint32_t frames) noexcept {
    return frames == 0 ? firstInputFrame(position)
                       : int64_t(std::floor(position + double(frames - 1) * rate)) + kHalf + 1;
}

// real-time
void VarispeedInterpolator::pushHistory(const float* const* input, uint32_t channels, uint32_t frames) noexcept {
    constexpr uint32_t kHistory = kTaps - 1;
    channels = std::min(channels, channels_);
    const uint32_t fresh = std::min(frames, kHistory);
    for (uint32_t c = 0; c < channels_; ++c) {
        float* held = held_[c].data();
        std::memmove(held, held + fresh, (kHistory - fresh) * sizeof(float));
        if (c < channels) {
            std::memcpy(held + kHistory - fresh, input[c] + (frames - fresh), fresh * sizeof(float));
        } else {
            std::fill(held + kHistory - fresh, held + kHistory, 0.0f);
        }
    }
    count_ = kHistory;
    // The next output is the frame after the history: taking over repeats none of what the line played.
    position_ = kHistory;
}

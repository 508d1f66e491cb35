/*
 * Checks the levels and filters that SpatialSource applies, by rendering known signals and
 * comparing the result with closed-form numbers. Most tests take a source from prepared(), run a
 * whole signal through render() block by block, and compare steady levels or single samples, often
 * against a second source that differs in one setting. Two tests keep one source across several
 * render() calls, because they are about what it carries from one block to the next. The last test
 * drives process() and renderBus() itself and holds the output against a convolution computed
 * directly in the time domain.
 */
#include "platform/audio/dsp/spatial/SpatialSource.h"

#include "platform/audio/dsp/spatial/HrtfSet.h"
#include "platform/audio/dsp/testsupport/Measure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

using dsp::SpatialSource;
using dsp::test::rms;
using dsp::test::sine;
using dsp::test::toDb;

constexpr double kRate = 48000;
constexpr double kPi = std::numbers::pi;
constexpr double kHalfRoot2 = std::numbers::sqrt2 / 2;
// Both the maxFrames given to prepare() and the step of render(), so a changed setting has
// finished gliding after this many frames.
constexpr int kBlock = 256;

struct Rendered {
    std::vector<float> left, right, sendLeft, sendRight;
};

// Without a measured set every placement is the equal-power pan, which keeps these laws easy to read off.
SpatialSource prepared(const SpatialSource::Settings& settings) {
    // A source that has not rendered yet has no earlier settings to glide from, so the expected
    // levels hold from its first block.
    SpatialSource source;
    source.prepare(kRate, kBlock, nullptr);
    source.setSettings(settings);
    return source;
}

// A null input (an empty vector) renders silence of `length` frames.
Rendered render(SpatialSource& source, const std::vector<float>& input, std::size_t length = 0) {
    // The length argument counts only for an empty input; otherwise the input's own size wins.
    length = input.empty() ? length : input.size();
    Rendered r{std::vector<float>(length), std::vector<float>(length), std::vector<float>(length),
               std::vector<float>(length)};
    // The last block may be shorter: 4800 frames make 18 blocks of 256 and one of 192.
    for (std::size_t at = 0; at < length; at += kBlock) {
        const int frames = static_cast<int>(std::min<std::size_t>(kBlock, length - at));
        // process() adds to its outputs, so the zero-filled vectors of r are what makes the result
        // the source's own signal.
        source.process(input.empty() ? nullptr : input.data() + at, frames, r.left.data() + at, r.right.data() + at,
                       r.sendLeft.data() + at, r.sendRight.data() + at);
    }
    return r;
}

// Only the second half is measured, which leaves out the filters' settling at the start.
double levelDb(const std::vector<float>& x) {
    return toDb(rms(x, x.size() / 2, x.size()));
}

// Distances inside 1 m count as 1 m: 0.25 to 0.5 changes nothing, and 0.5 to 2 is the single
// doubling from 1 to 2.
TEST(SpatialSource, DistanceLowersDirectSoundAndRoomSendByTheirLaws) {
    struct Case {
        double near, far, directDb, sendDb;
    } cases[] = {
        {1, 2, -6.02, -3.01}, {2, 4, -6.02, -3.01}, {4, 8, -6.02, -3.01}, {0.25, 0.5, 0, 0}, {0.5, 2, -6.02, -3.01}};
    const auto input = sine(1000, kRate, 9600, 0.5);
    for (const Case& c : cases) {
        SpatialSource::Settings s;
        // Half blend keeps both paths audible; its factor is the same near and far, so it cancels
        // in the differences.
        s.reverbBlend = 50;
        s.distance = c.near;
        auto a = prepared(s);
        const Rendered nearOut = render(a, input);
        s.distance = c.far;
        auto b = prepared(s);
        const Rendered farOut = render(b, input);
        EXPECT_NEAR(levelDb(farOut.left) - levelDb(nearOut.left), c.directDb, 0.01) << c.near << " -> " << c.far;
        EXPECT_NEAR(levelDb(farOut.sendLeft) - levelDb(nearOut.sendLeft), c.sendDb, 0.01) << c.near << " -> " << c.far;
    }
}

TEST(SpatialSource, ReverbBlendCrossfadesDirectSoundAndRoomSendAtEqualPower) {
    const auto input = sine(1000, kRate, 4800, 1.0);
    SpatialSource::Settings s;
    auto reference = prepared(s);
    // The dry level at azimuth 0 already contains the centre pan, which the room send shares, so
    // both paths can be measured against it.
    const double full = levelDb(render(reference, input).left);
    // A blend of 25 % is an angle of 22.5 degrees, or pi/8: the direct sound drops by about 0.69
    // dB and the send by about 8.34 dB.
    struct Case {
        double blend, directDb, sendDb;
    } cases[] = {{25, toDb(std::cos(kPi / 8)), toDb(std::sin(kPi / 8))}, {50, -3.01, -3.01}, {100, -400, 0}};
    for (const Case& c : cases) {
        s.reverbBlend = c.blend;
        auto source = prepared(s);
        const Rendered r = render(source, input);
        // The clamp gives silence a finite value to compare. It still demands real silence at 100
        // %: the 6e-17 that cos(90 degrees) yields in double precision would read about -324 dB
        // and miss -400.
        EXPECT_NEAR(std::max(levelDb(r.left) - full, -400.0), c.directDb, 0.01) << c.blend;
        EXPECT_NEAR(levelDb(r.sendLeft) - full, c.sendDb, 0.01) << c.blend;
    }
    s.reverbBlend = 0;
    auto dry = prepared(s);
    const Rendered r = render(dry, input);
    // Neither rms can be negative, so a sum of exactly zero means that both send channels are
    // zero.
    EXPECT_EQ(rms(r.sendLeft, 0, r.sendLeft.size()) + rms(r.sendRight, 0, r.sendRight.size()), 0.0);
}

// Occlusion lowers direct sound and room send, obstruction the direct sound only: A/4 dB at low frequencies and
// A dB at high ones.
TEST(SpatialSource, OcclusionAndObstructionLowerHighFrequenciesMoreThanLowOnes) {
    // In the third case the direct sound takes -12 + -12 = -24 dB, giving -6 low and -24 high,
    // while the send takes only the occlusion of -12 dB, giving -3 and -12.
    struct Case {
        double occlusion, obstruction;
        double directLow, directHigh, sendLow, sendHigh;
    } cases[] = {{-24, 0, -6, -24, -6, -24},
                 {0, -24, -6, -24, 0, 0},
                 {-12, -12, -6, -24, -3, -12},
                 {-40, 0, -10, -40, -10, -40}};
    // Both tones lie about four octaves from the shelf's 1 kHz midpoint, where the shelf has
    // nearly reached its end values; the 0.5 dB tolerance covers the remainder.
    for (const double frequency : {60.0, 16000.0}) {
        const auto input = sine(frequency, kRate, 9600, 0.5);
        SpatialSource::Settings s;
        s.reverbBlend = 50;
        auto open = prepared(s);
        const Rendered reference = render(open, input);
        for (const Case& c : cases) {
            s.occlusionDb = c.occlusion;
            s.obstructionDb = c.obstruction;
            auto source = prepared(s);
            const Rendered r = render(source, input);
            const bool low = frequency < 1000;
            EXPECT_NEAR(levelDb(r.left) - levelDb(reference.left), low ? c.directLow : c.directHigh, 0.5)
                << frequency << " Hz, occlusion " << c.occlusion << ", obstruction " << c.obstruction;
            EXPECT_NEAR(levelDb(r.sendLeft) - levelDb(reference.sendLeft), low ? c.sendLow : c.sendHigh, 0.5)
                << frequency << " Hz, occlusion " << c.occlusion << ", obstruction " << c.obstruction;
        }
    }
}

// Silence here means exact zeros, not merely a low level, both from the first frame on and after a
// change while playing.
TEST(SpatialSource, GainOfMinus120DecibelsSilencesDirectSoundAndSend) {
    const auto input = sine(440, kRate, 4800, 1.0);
    SpatialSource::Settings s;
    s.reverbBlend = 40;
    s.gainDb = -120;
    auto silent = prepared(s);
    const Rendered r = render(silent, input);
    for (const auto* channel : {&r.left, &r.right, &r.sendLeft, &r.sendRight}) {
        EXPECT_EQ(dsp::test::peakAbs(*channel), 0.0);
    }

    // Turned off while playing: silent from the block after the change on.
    s.gainDb = 0;
    auto playing = prepared(s);
    render(playing, input);
    s.gainDb = -120;
    playing.setSettings(s);
    const Rendered after = render(playing, input);
    // The gain ramps down over the first block, so that block must still carry sound; an instant
    // cut would fail here.
    EXPECT_GT(dsp::test::peakAbs(after.left, 0, kBlock), 0.0);
    EXPECT_EQ(dsp::test::peakAbs(after.left, kBlock), 0.0);
    EXPECT_EQ(dsp::test::peakAbs(after.sendRight, kBlock), 0.0);
}

// At 30 degrees the pan is sin(30) = 0.5, so the angle is 1.5 x 45 = 67.5 degrees, or 0.75 x pi/2.
// A source at 180 degrees has sin = 0 and lands in the centre like one straight ahead.
TEST(SpatialSource, EqualPowerPanFollowsAzimuthAndIgnoresElevation) {
    struct Case {
        double azimuth, elevation, left, right;
    } cases[] = {{0, 0, kHalfRoot2, kHalfRoot2},
                 {90, 0, 0, 1},
                 {-90, 0, 1, 0},
                 {180, 0, kHalfRoot2, kHalfRoot2},
                 {30, 60, std::cos(0.75 * kPi / 2), std::sin(0.75 * kPi / 2)}};
    // With a constant input of 1 the output sample is the pan gain itself.
    const std::vector<float> ones(1024, 1.0f);
    for (const Case& c : cases) {
        SpatialSource::Settings s;
        s.azimuth = c.azimuth;
        s.elevation = c.elevation;
        auto source = prepared(s);
        const Rendered r = render(source, ones);
        EXPECT_NEAR(r.left.back(), c.left, 1e-6) << c.azimuth;
        EXPECT_NEAR(r.right.back(), c.right, 1e-6) << c.azimuth;
    }
}

// After a silence longer than its history the source stops rendering; what changed meanwhile applies at once
// when sound comes back, without a glide from the old placement.
TEST(SpatialSource, ChangesWhileSilentApplyWhenSoundReturns) {
    SpatialSource::Settings s;
    s.azimuth = -90;
    auto source = prepared(s);
    const std::vector<float> ones(1024, 1.0f);
    render(source, ones);
    // The empty input reaches process() as null for eight blocks. The left output is zero at once
    // because the one-tap pan leaves no tail.
    const Rendered quiet = render(source, {}, 2048);
    EXPECT_EQ(dsp::test::peakAbs(quiet.left), 0.0);
    s.azimuth = 90;
    source.setSettings(s);
    const Rendered back = render(source, ones);
    // The bound is not zero because the cosine of 90 degrees comes out as a tiny residue in
    // floating point.
    EXPECT_LT(dsp::test::peakAbs(back.left), 1e-9);
    // The very first frame must have the full gain; a glide from the left would start near zero.
    EXPECT_FLOAT_EQ(back.right.front(), 1.0f);
}

// With a measured set and blocks of whole partitions the filters run in the frequency domain: the output equals
// the direct-form convolution (each block cross-fading linearly from the previous block's placement to its own)
// within 1e-5, for a still source, one moving every block, one turning now and then, and one that sleeps between
// bursts (the frequency-domain delay line then rebuilds from the history); rendered alone and through a spectral
// bus, where a still placement leaves its inverse transform to the bus and a moving one still renders its fade.
TEST(SpatialSource, HeadRelatedFiltersMatchTheDirectFormConvolution) {
    auto loaded = dsp::HrtfSet::shared(dsp::HrtfSet::defaultPath(), kRate);
    // Has to stop the test on failure, since the next line dereferences the result. The source
    // later keeps a plain pointer to this set, so loaded must outlive it.
    ASSERT_TRUE(loaded.ok());
    const dsp::HrtfSet& set = **loaded;
    const int taps = set.filterLength();
    // These are 1, 4 and 32 partitions per block, and the 16384 frames of input hold 128, 32 and 4
    // such blocks.
    for (int block : {128, 512, 4096}) {
        // The remainder by 4 picks the movement (still, every block, every third block, still with
        // bursts), and values from 4 on repeat these with the bus.
        for (int motion = 0; motion < 8; ++motion) {
            const bool onBus = motion >= 4;
            const std::size_t length = 4 * 4096;
            std::vector<float> input = dsp::test::noise(length, 3, 0.5);
            if (motion % 4 == 3) {
                for (std::size_t n = 0; n < length; ++n) {
                    input[n] = (n / 3000) % 2 ? 0.0f : input[n];
                }
            }
            auto azimuthAt = [&](std::size_t at) {
                const std::size_t b = at / static_cast<std::size_t>(block);
                // The turning source stays at -35 degrees for blocks 0 to 2 and at 60 for 3 to 5,
                // so even the four blocks of 4096 contain one turn.
                return motion % 4 == 1   ? -170.0 + 7.0 * static_cast<double>(b)
                       : motion % 4 == 2 ? (b / 3 % 2 ? 60.0 : -35.0)
                                         : 25.0;
            };
            SpatialSource source;
            source.prepare(kRate, block, &set);
            std::vector<float> sums(SpatialSource::spectralBusSize(block));
            Rendered got{std::vector<float>(length), std::vector<float>(length), std::vector<float>(length),
                         std::vector<float>(length)};
            for (std::size_t at = 0; at < length; at += static_cast<std::size_t>(block)) {
                SpatialSource::Settings st;
                st.algorithm = SpatialSource::Algorithm::Hrtf;
                st.azimuth = azimuthAt(at);
                st.elevation = 10;
                source.setSettings(st);
                // The bus accumulates, so the sums must be cleared before each block, or the
                // previous block's spectra would sound again.
                std::fill(sums.begin(), sums.end(), 0.0f);
                SpatialSource::SpectralBus bus{sums.data(), false};
                source.process(input.data() + at, block, got.left.data() + at, got.right.data() + at,
                               got.sendLeft.data() + at, got.sendRight.data() + at, onBus ? &bus : nullptr);
                // Must follow process(), which fills the sums. Without the bus they are still zero
                // and used is false.
                source.renderBus(bus, block, got.left.data() + at, got.right.data() + at);
            }
            // Direct form in double precision from the set's own filters and delays.
            auto placed = [&](double azimuth, std::size_t n, int ear) {
                std::vector<float> l(static_cast<std::size_t>(taps)), r(static_cast<std::size_t>(taps));
                double dl = 0, dr = 0;
                set.interpolate(azimuth, 10, l.data(), r.data(), dl, dr);
                const auto& h = ear == 0 ? l : r;
                // The reference delays each ear by a whole number of frames, rounded to the
                // nearest.
                const long delay = std::lround(ear == 0 ? dl : dr);
                double y = 0;
                for (int k = 0; k < taps; ++k) {
                    // Indices before the start of the input count as silence, like the empty
                    // history of a new source.
                    const long at = static_cast<long>(n) - delay - k;
                    y += at >= 0
                             ? static_cast<double>(h[static_cast<std::size_t>(k)]) * input[static_cast<std::size_t>(at)]
                             : 0.0;
                }
                return y;
            };
            double worst = 0;
            // A step of 7 saves time on the costly reference and, sharing no factor with the block
            // sizes, lands on different positions within successive blocks.
            for (std::size_t n = 0; n < length; n += 7) {
                const std::size_t start = n / static_cast<std::size_t>(block) * static_cast<std::size_t>(block);
                const double now = azimuthAt(start);
                // The first block has no predecessor, so it is expected without a fade.
                const double before = start == 0 ? now : azimuthAt(start - static_cast<std::size_t>(block));
                // The fade weight is 1/128 on the first frame of a 128-frame block and exactly 1
                // on its last, so the next block starts from the finished placement.
                const double r = static_cast<double>(n - start + 1) / block;
                for (int ear = 0; ear < 2; ++ear) {
                    const double old = placed(before, n, ear);
                    const double expected = before == now ? old : old + r * (placed(now, n, ear) - old);
                    worst = std::max(worst, std::abs((ear == 0 ? got.left : got.right)[n] - expected));
                }
            }
            EXPECT_LT(worst, 1e-5) << "block " << block << " motion " << motion % 4 << " on bus " << onBus;
        }
    }
}

} // namespace

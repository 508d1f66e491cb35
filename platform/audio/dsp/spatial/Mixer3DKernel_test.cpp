/*
 * Checks the 3D mixer kernel from the outside: each test sets up sources and a room, feeds known
 * signals through process() and compares the output with gains worked out by hand, with a second
 * kernel, or with SpatialSource rendered alone. kernelWith() builds a kernel at 48 kHz, and run()
 * streams signals through it and drops the latency, so that output frame n answers input frame n.
 * Two tests call process() themselves because they change settings between blocks, and they add
 * the latency to their output offsets instead. A kernel keeps its state from one call to the next,
 * which the volume and room-change tests depend on.
 */
#include "platform/audio/dsp/spatial/Mixer3DKernel.h"

#include "platform/audio/dsp/spatial/HrtfSet.h"
#include "platform/audio/dsp/testsupport/Measure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

using dsp::MatrixReverbKernel;
using dsp::Mixer3DKernel;
using dsp::SpatialSource;
using dsp::test::peakAbs;
using dsp::test::rms;

constexpr double kRate = 48000;
constexpr double kPi = std::numbers::pi;
// The gain into each channel of a source straight ahead under the equal-power pan: cos 45° =
// 0.7071.
constexpr double kHalfRoot2 = std::numbers::sqrt2 / 2;
constexpr int kBlock = 512;

struct Stereo {
    std::vector<float> left, right;
};

constexpr auto kLatency = static_cast<std::size_t>(Mixer3DKernel::kLatencyFrames);

// Renders the sources' inputs (an empty one is silence) over `length` frames, then `tail` frames without input, in
// blocks taken in turn from `blocks`; returns the output aligned with the inputs (the kernel's latency rendered past
// and dropped).
Stereo run(Mixer3DKernel& kernel, const std::vector<std::vector<float>>& inputs, std::size_t length,
           std::size_t tail = 0, const std::vector<int>& blocks = {kBlock}) {
    // The extra kLatency frames push the last input frames out of the kernel; without them the end
    // of the signal would still be waiting in its partition.
    const std::size_t total = length + tail + kLatency;
    Stereo out{std::vector<float>(total), std::vector<float>(total)};
    std::vector<std::vector<float>> padded;
    for (const auto& input : inputs) {
        padded.push_back(input);
        // Zeros up to the full run let a block that starts before `length` read past it. An empty
        // input stays empty, which marks it as silent in the loop below.
        padded.back().resize(input.empty() ? 0 : total, 0.0f);
    }
    std::vector<const float*> pointers(inputs.size());
    std::size_t turn = 0;
    for (std::size_t at = 0; at < total; ++turn) {
        // The last block is cut to what is left, so the output vectors are never overrun.
        const int frames =
            static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(blocks[turn % blocks.size()]), total - at));
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            // Blocks that start at or after `length` get null, so the tail exercises the kernel's
            // handling of missing input and not merely of zero samples.
            pointers[i] = !padded[i].empty() && at < length ? padded[i].data() + at : nullptr;
        }
        kernel.process(pointers.data(), out.left.data() + at, out.right.data() + at, frames);
        at += static_cast<std::size_t>(frames);
    }
    // On a fresh kernel the dropped frames are the initial silence; on a kernel already run they
    // are the last partition of the run before.
    out.left.erase(out.left.begin(), out.left.begin() + static_cast<std::ptrdiff_t>(kLatency));
    out.right.erase(out.right.begin(), out.right.begin() + static_cast<std::ptrdiff_t>(kLatency));
    return out;
}

// Passing no HRTF set keeps these tests free of data files and leaves the equal-power pan, whose
// gains can be written down exactly. Settings are given before the first process() call, so the
// first partition is already rendered with them.
Mixer3DKernel kernelWith(const std::vector<SpatialSource::Settings>& sources, bool room = true) {
    Mixer3DKernel kernel;
    kernel.prepare({kRate, kBlock, 2}, static_cast<int>(sources.size()), nullptr);
    kernel.setRoom(room, {});
    for (std::size_t i = 0; i < sources.size(); ++i) {
        kernel.setSource(static_cast<int>(i), sources[i]);
    }
    return kernel;
}

// A unit impulse on the first frame; `length` must be at least 1.
std::vector<float> click(std::size_t length) {
    std::vector<float> x(length, 0.0f);
    x[0] = 1.0f;
    return x;
}

// Compares three kernels with a room-off reference: one with the room on and blend 0, one with
// blend 100, and one with the room off again. The comparisons with the reference are exact, so
// even an inaudible trace of room in a dry mix fails.
TEST(Mixer3DKernel, ReverbBlendZeroIsDryAndFullAddsTheRoom) {
    const std::size_t length = 4800, tail = 24000; // the room is heard after the click has passed
    SpatialSource::Settings s;
    auto roomOff = kernelWith({s}, false);
    const Stereo reference = run(roomOff, {click(length)}, length, tail);

    auto dry = kernelWith({s});
    const Stereo dryOut = run(dry, {click(length)}, length, tail);
    EXPECT_EQ(dryOut.left, reference.left);
    EXPECT_EQ(dryOut.right, reference.right);
    // From frame 1 on, the dry output of a click must be exactly zero: a default source spreads
    // nothing in time.
    EXPECT_EQ(peakAbs(dryOut.left, 1), 0.0);

    s.reverbBlend = 100;
    auto wet = kernelWith({s});
    const Stereo wetOut = run(wet, {click(length)}, length, tail);
    EXPECT_EQ(wetOut.left[0], 0.0f) << "only the room: no direct sound";
    // The window starts at frame 2400, 50 ms after the click, where anything heard can only be
    // reverberation.
    EXPECT_GT(rms(wetOut.left, 2400, 12000), 1e-4) << "the room rings on";
    EXPECT_GT(rms(wetOut.right, 2400, 12000), 1e-4);

    // With the room off the blend counts as 0 %.
    auto off = kernelWith({s}, false);
    const Stereo offOut = run(off, {click(length)}, length, tail);
    EXPECT_EQ(offOut.left, reference.left);
}

// One source at each side, so each channel can be checked against a single direct sound. The right
// source also feeds the room, which then has to go to sleep.
TEST(Mixer3DKernel, SourcesSumAndTheRoomFallsSilentAfterItsTail) {
    SpatialSource::Settings left, right;
    left.azimuth = -90;
    right.azimuth = 90;
    right.reverbBlend = 30;
    auto kernel = kernelWith({left, right});
    const std::vector<float> ones(2048, 1.0f), halves(2048, 0.5f);
    // The tail already includes the partition delay. Another 2048 frames are rendered beyond it,
    // so the last 1024 checked below begin 1024 frames after the room should have stopped.
    const Stereo out = run(kernel, {ones, halves}, 2048, static_cast<std::size_t>(kernel.tailSeconds() * kRate) + 2048);
    EXPECT_NEAR(out.left[1000], 1.0f, 1e-3) << "the left source, plus a little room";
    // A 30 % blend leaves the direct sound a gain of cos(0.3 · 90°) = cos 27° = 0.891, so an input
    // of 0.5 gives about 0.4455. Frame 100 is early enough for no reverberation to have arrived.
    EXPECT_NEAR(out.right[100], 0.5f * std::cos(0.3 * kPi / 2), 1e-6) << "the right source before the room speaks";
    // Exact zero is asked for, since a reverb that merely decays would leave tiny values behind.
    EXPECT_EQ(peakAbs(out.left, out.left.size() - 1024), 0.0) << "the room sleeps once its tail is over";
    EXPECT_EQ(peakAbs(out.right, out.right.size() - 1024), 0.0);
}

TEST(Mixer3DKernel, OutputVolumeGlidesToItsValue) {
    SpatialSource::Settings s;
    auto kernel = kernelWith({s});
    const std::vector<float> ones(2048, 1.0f);
    // Runs at volume 1 first, so that the ramp measured below starts from a settled output.
    run(kernel, {ones}, 2048);
    kernel.setOutputVolume(0.5);
    const Stereo out = run(kernel, {ones}, 2048);
    // The ramp covers one partition and steps before its first sample, so frame 0 has gone 1 /
    // kLatency of the way from 1 to 0.5: a gain of 1 - 0.5 / kLatency. The last frame of the
    // partition reaches 0.5 exactly.
    EXPECT_NEAR(out.left[0], kHalfRoot2 * (1 - 0.5 / kLatency), 1e-6) << "the first partition ramps";
    EXPECT_NEAR(out.left[kLatency - 1], 0.5 * kHalfRoot2, 1e-6);
    EXPECT_NEAR(out.left.back(), 0.5 * kHalfRoot2, 1e-6);
}

// A room change while a long tail still rings after the sound stopped fades that tail out instead of cutting it, and
// the sound that comes back later carries none of it.
TEST(Mixer3DKernel, ARoomChangeFadesARingingTailAndLeavesNoneForLater) {
    MatrixReverbKernel::Settings hall;
    hall.smallLargePercent = 80;
    hall.smallSizeSeconds = 0.03;
    hall.largeSizeSeconds = 0.15;
    hall.preDelaySeconds = 0.025;
    hall.largeDelaySeconds = 0.06;
    hall.smallDensity = 0.35;
    hall.largeDensity = 0.92;
    hall.largeDelayRange = 0.5;
    hall.smallBrightness = 0.6;
    hall.largeBrightness = 0.4;
    hall.modulationRate = 0.5;
    hall.modulationDepth = 0.4;
    MatrixReverbKernel::Settings small; // whose whole tail is far shorter than the second since the sound
    small.smallSizeSeconds = 0.005;
    small.largeSizeSeconds = 0.01;
    small.preDelaySeconds = 0.001;
    small.largeDelaySeconds = 0.005;
    small.smallDensity = 0.2;
    small.largeDensity = 0.3;
    // The change comes at 2 s and the noise returns at 3 s. A tail under 0.5 s guarantees that the
    // small room itself has nothing left to ring by then.
    ASSERT_LT(MatrixReverbKernel::tailSecondsFor(small), 0.5);
    SpatialSource::Settings wet;
    wet.reverbBlend = 100;
    // 240 frames are 5 ms and divide a second evenly, so a block begins exactly at 2 s and the
    // last block ends with the input.
    constexpr int kCycle = 240;
    const auto second = static_cast<std::size_t>(kRate);
    // Noise for a second, silence, the room changed at 2 s, noise again from 3 s.
    std::vector<float> input(4 * second, 0.0f);
    uint32_t seed = 1;
    for (std::size_t i = 0; i < input.size(); ++i) {
        // A linear congruential generator on wrapping 32-bit arithmetic, so both kernels get the
        // same noise in every run.
        seed = seed * 1664525u + 1013904223u;
        const bool sounding = i < second || i >= 3 * second;
        // The top 24 bits divided by 2^23 lie in [0, 2); less 1 and halved, the noise lies in
        // [-0.5, 0.5).
        input[i] = sounding ? 0.5f * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f) : 0.0f;
    }
    // Streams the whole input, optionally changing the room just before the block at 2 s. The
    // input pointer is never null, so the silence here is zero samples, and the output returned
    // still lags by kLatency.
    const auto render = [&](Mixer3DKernel& kernel, bool changeAtTwo) {
        std::vector<float> left(input.size()), right(input.size());
        for (std::size_t at = 0; at < input.size(); at += kCycle) {
            if (changeAtTwo && at == 2 * second) {
                kernel.setRoom(true, small);
            }
            const float* in = input.data() + at;
            kernel.process(&in, left.data() + at, right.data() + at, kCycle);
        }
        return left;
    };
    Mixer3DKernel changed;
    changed.prepare({kRate, kCycle, 2}, 1, nullptr);
    changed.setRoom(true, hall);
    changed.setSource(0, wet);
    const std::vector<float> out = render(changed, true);
    // The reference has the small room from the start. From 3 s on both kernels should sound
    // alike, unless the changed one still holds something of the hall.
    Mixer3DKernel smallAllAlong;
    smallAllAlong.prepare({kRate, kCycle, 2}, 1, nullptr);
    smallAllAlong.setRoom(true, small);
    smallAllAlong.setSource(0, wet);
    const std::vector<float> reference = render(smallAllAlong, false);

    const auto levelDb = [](const std::vector<float>& x, std::size_t from, std::size_t frames) {
        double sum = 0;
        for (std::size_t i = from; i < from + frames; ++i) {
            sum += double(x[i]) * x[i];
        }
        // Mean power in decibels. The 1e-30 keeps the logarithm finite for pure silence, which
        // reads as -300 dB.
        return 10 * std::log10(sum / double(frames) + 1e-30);
    };
    // The output frame that answers the input at 2 s.
    const std::size_t change = 2 * second + kLatency;
    const std::size_t tenMs = second / 100;
    // Without an audible tail at the change, the check for a fade would prove nothing.
    ASSERT_GT(levelDb(out, change - tenMs, tenMs), -60.0) << "the hall still rings at the change";
    // From the first partition rendered after the change.
    EXPECT_GT(levelDb(out, change + kLatency, tenMs), levelDb(out, change - tenMs, tenMs) - 6.0)
        << "the tail fades, it is not cut";
    const std::size_t back = 3 * second + kLatency;
    // 40 ms of returning noise must match the reference within 1 dB; leftover hall energy would
    // raise the level.
    EXPECT_NEAR(levelDb(out, back, 4 * tenMs), levelDb(reference, back, 4 * tenMs), 1.0)
        << "the returning sound carries no stale tail";
}

// Source 1 turns by 11° a cycle; the others stand still at -100°, 20° and 80°. Source 2 steps its
// gain through 0, -6 and -12 dB and starts over every third cycle.
SpatialSource::Settings placedAt(int source, double cycle) {
    SpatialSource::Settings s;
    s.algorithm = SpatialSource::Algorithm::Hrtf;
    s.azimuth = source == 1 ? -150.0 + 11.0 * cycle : -100.0 + 60.0 * source;
    s.gainDb = source == 2 ? -6.0 * std::fmod(cycle, 3.0) : 0.0;
    return s;
}

// Still head-related sources share the mixer's inverse transforms: the mix equals the sum of each source rendered
// on its own, with still, moving and louder-then-quieter sources together, the caller's blocks whole partitions or
// not. The mixer renders whole partitions, each with the settings given before the call that completes it.
TEST(Mixer3DKernel, HeadRelatedSourcesSumToTheSourcesRenderedAlone) {
    // `loaded` shares ownership of the set until the test ends, which matters because the lone
    // sources are given a bare pointer to it.
    auto loaded = dsp::HrtfSet::shared(dsp::HrtfSet::defaultPath(), kRate);
    ASSERT_TRUE(loaded.ok());
    constexpr int kSources = 4;
    constexpr int kPartition = SpatialSource::kPartition;
    for (int block : {256, 300}) {
        // The reference loop below writes whole partitions, so the length must be a multiple of
        // kPartition.
        const std::size_t length = 8 * 512;
        Mixer3DKernel kernel;
        kernel.prepare({kRate, block, 2}, kSources, *loaded);
        // The shared room is not part of the reference, so it is switched off here.
        kernel.setRoom(false, {});
        std::vector<SpatialSource> alone(kSources);
        std::vector<std::vector<float>> inputs;
        for (int i = 0; i < kSources; ++i) {
            alone[static_cast<std::size_t>(i)].prepare(kRate, kPartition, loaded->get());
            inputs.push_back(dsp::test::noise(length, static_cast<unsigned>(i + 1), 0.5));
            // The zeros cover the frames rendered to flush out the latency.
            inputs.back().resize(length + kLatency + static_cast<std::size_t>(block), 0.0f);
        }
        Stereo mix{std::vector<float>(length + kLatency), std::vector<float>(length + kLatency)};
        for (std::size_t at = 0; at < length + kLatency; at += static_cast<std::size_t>(block)) {
            const int frames =
                static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(block), length + kLatency - at));
            const double cycle = static_cast<double>(at / static_cast<std::size_t>(block));
            std::vector<const float*> pointers;
            for (int i = 0; i < kSources; ++i) {
                kernel.setSource(i, placedAt(i, cycle));
                pointers.push_back(inputs[static_cast<std::size_t>(i)].data() + at);
            }
            kernel.process(pointers.data(), mix.left.data() + at, mix.right.data() + at, frames);
        }
        Stereo sum{std::vector<float>(length), std::vector<float>(length)};
        std::vector<float> sendLeft(length), sendRight(length);
        for (std::size_t at = 0; at < length; at += kPartition) {
            // Picks the block that holds the partition's last frame, because that call completes
            // and renders it. With blocks of 300, a partition ending at frame 511 takes cycle 511
            // / 300 = 1, the settings given before the second block.
            const double cycle = static_cast<double>((at + kPartition - 1) / static_cast<std::size_t>(block));
            for (int i = 0; i < kSources; ++i) {
                auto& source = alone[static_cast<std::size_t>(i)];
                source.setSettings(placedAt(i, cycle));
                // process() adds to its output buffers, so the four sources accumulate in `sum`.
                // The sends are required arguments and are not looked at.
                source.process(inputs[static_cast<std::size_t>(i)].data() + at, kPartition, sum.left.data() + at,
                               sum.right.data() + at, sendLeft.data() + at, sendRight.data() + at);
            }
        }
        double worst = 0;
        for (std::size_t n = 0; n < length; ++n) {
            // The mix is compared kLatency frames later than the reference, which has no partition
            // delay.
            worst = std::max({worst, std::abs(static_cast<double>(mix.left[n + kLatency]) - sum.left[n]),
                              std::abs(static_cast<double>(mix.right[n + kLatency]) - sum.right[n])});
        }
        // A tolerance and not equality, since summing spectra before one inverse transform rounds
        // differently from summing separately transformed signals.
        EXPECT_LT(worst, 1e-5) << "block " << block;
        // Guards against a match between two silent signals.
        EXPECT_GT(peakAbs(mix.left), 0.1) << "block " << block;
        EXPECT_EQ(peakAbs(mix.left, 0, kLatency), 0.0) << "the output lags by the latency";
    }
}

} // namespace

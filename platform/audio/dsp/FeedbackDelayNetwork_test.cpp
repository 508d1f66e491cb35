#include "platform/audio/dsp/FeedbackDelayNetwork.h"

#include "platform/audio/dsp/ScopedNoDenormals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {

using dsp::FeedbackDelayNetwork;

constexpr double kRate = 48000;
constexpr int kBlock = 256;

// One network, stereo in and out, rendered block by block; the output of each block is kept.
struct Network {
    FeedbackDelayNetwork fdn;
    std::vector<float> left = std::vector<float>(kBlock), right = std::vector<float>(kBlock);
    std::vector<float> outLeft = std::vector<float>(kBlock), outRight = std::vector<float>(kBlock);

    explicit Network(int lines, const FeedbackDelayNetwork::Shape& shape = {}) {
        fdn.prepare(kRate, lines, 0.1);
        fdn.restart(shape);
    }
    // Renders one block of `input` (or silence) and returns its output peak; false in `finite` for NaN/infinity.
    double render(float input, bool& finite) {
        std::fill(left.begin(), left.end(), input);
        std::fill(right.begin(), right.end(), -0.5f * input);
        std::fill(outLeft.begin(), outLeft.end(), 0.0f);
        std::fill(outRight.begin(), outRight.end(), 0.0f);
        const float* in[] = {left.data(), right.data()};
        float* out[] = {outLeft.data(), outRight.data()};
        dsp::ScopedNoDenormals noDenormals;
        fdn.process(in, 2, out, 2, kBlock, 1.0, 1.0);
        double peak = 0;
        finite = true;
        for (int n = 0; n < kBlock; ++n) {
            for (float v : {outLeft[n], outRight[n]}) {
                finite = finite && std::isfinite(v);
                peak = std::max(peak, static_cast<double>(std::abs(v)));
            }
        }
        return peak;
    }
};

// Line counts that fill a vector exactly and ones that leave lanes unused all ring, stay bounded and die out, also
// with modulated and gliding lines.
TEST(FeedbackDelayNetwork, EveryLineCountRingsAndDecaysToSilence) {
    FeedbackDelayNetwork::Shape modulated;
    modulated.sizeSeconds = 0.03;
    modulated.modulationDepth = 1;
    modulated.modulationRate = 2;
    for (const int lines : {1, 3, 4, 5, 8, 12, 16}) {
        for (const bool modulate : {false, true}) {
            Network net(lines, modulate ? modulated : FeedbackDelayNetwork::Shape{});
            bool finite = true;
            double loudest = 0;
            for (int b = 0; b < 40; ++b) {
                loudest = std::max(loudest, net.render(b < 2 ? 0.5f : 0.0f, finite));
                ASSERT_TRUE(finite) << lines << " lines, block " << b;
            }
            EXPECT_GT(loudest, 1e-3) << lines << " lines";
            EXPECT_LT(loudest, 4.0) << lines << " lines";
            // A size change glides the lines while the tail rings.
            FeedbackDelayNetwork::Shape smaller = modulate ? modulated : FeedbackDelayNetwork::Shape{};
            smaller.sizeSeconds *= 0.7;
            net.fdn.setShape(smaller);
            for (int b = 0; b < 3000 && !net.fdn.isSilent(); ++b) {
                net.render(0.0f, finite);
                ASSERT_TRUE(finite) << lines << " lines";
            }
            EXPECT_TRUE(net.fdn.isSilent()) << lines << " lines";
            EXPECT_EQ(net.render(0.0f, finite), 0.0) << lines << " lines";
        }
    }
}

// Long lines run a block of frames at a time, short ones frame by frame: the output depends on neither, nor on where
// blocks fall, also while the modulation swings a line across whole samples and as the rings wrap. One frame at a
// time is always frame by frame.
TEST(FeedbackDelayNetwork, OutputDoesNotDependOnTheBlockSize) {
    struct Case {
        int lines;
        double size, depth;
    };
    constexpr int kFrames = 12000; // the rings hold 8192 frames
    std::vector<float> input(kFrames, 0.0f);
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    for (int n = 0; n < 3000; ++n) {
        input[n] = noise(rng);
    }
    for (const Case c : {Case{4, 0.02, 0}, Case{8, 0.06, 0.2}, Case{8, 0.03, 1}, Case{5, 0.004, 0.5},
                         Case{4, 0.0004, 0}, Case{4, 0.0002, 0}, Case{3, 0.1, 0}}) {
        FeedbackDelayNetwork::Shape shape;
        shape.sizeSeconds = c.size;
        shape.modulationDepth = c.depth;
        shape.modulationRate = 2;
        shape.density = 0.9;
        auto render = [&](int block) {
            FeedbackDelayNetwork fdn;
            fdn.prepare(kRate, c.lines, 0.1);
            fdn.restart(shape);
            std::vector<float> right(input.size()), left(input.size()), outLeft(input.size()), outRight(input.size());
            for (std::size_t n = 0; n < input.size(); ++n) {
                right[n] = -0.5f * input[(n + 17) % input.size()];
            }
            dsp::ScopedNoDenormals noDenormals;
            for (int n = 0; n < kFrames; n += block) {
                const int frames = std::min(block, kFrames - n);
                const float* in[] = {input.data() + n, right.data() + n};
                float* out[] = {outLeft.data() + n, outRight.data() + n};
                fdn.process(in, 2, out, 2, frames, 1.0, 1.0);
            }
            outLeft.insert(outLeft.end(), outRight.begin(), outRight.end());
            return outLeft;
        };
        const std::vector<float> reference = render(1);
        double peak = 0;
        for (float v : reference) {
            peak = std::max(peak, static_cast<double>(std::abs(v)));
        }
        ASSERT_GT(peak, 1e-3) << c.lines << " lines of " << c.size << " s";
        for (const int block : {256, 100, 64}) {
            const std::vector<float> out = render(block);
            double worst = 0;
            for (std::size_t n = 0; n < out.size(); ++n) {
                worst = std::max(worst, static_cast<double>(std::abs(out[n] - reference[n])));
            }
            EXPECT_LT(worst, 1e-5 * peak) << c.lines << " lines of " << c.size << " s, blocks of " << block;
        }
    }
}

TEST(FeedbackDelayNetwork, NonFiniteInputClearsWithinTheBlock) {
    for (const int lines : {4, 8, 6}) {
        for (const float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
            Network net(lines);
            bool finite = true;
            net.render(0.5f, finite);
            net.render(bad, finite);
            net.render(0.0f, finite);
            EXPECT_TRUE(finite) << lines << " lines";
            // And it still reverberates: the lines are up to 0.1 s long.
            double after = 0;
            for (int b = 0; b < 30; ++b) {
                after = std::max(after, net.render(0.25f, finite));
                EXPECT_TRUE(finite) << lines << " lines";
            }
            EXPECT_GT(after, 1e-3) << lines << " lines";
        }
    }
}

} // namespace

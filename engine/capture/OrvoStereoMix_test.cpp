/*
 * Checks the down-mix and the widening of OrvoStereoMix on short blocks of constant samples, so
 * one sample of an output stands for the whole block. Source builds the buffer list and the
 * matching channel information together, runs downMix into its own left and right vectors, and
 * leaves the results there for the expectations. The widening tests build their lists by hand,
 * since widen works in place and needs no channel information.
 */
#include "engine/capture/OrvoStereoMix.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

namespace {

using Channel = LTAudioSourceChannel;

constexpr uint32_t kFrames = 64;

// Buffers of constant value in channel order, with the source information naming them.
struct Source {
    std::vector<std::vector<float>> data;
    au::BufferList list;
    LTAudioSourceChannelInfo info;
    // Both outputs start at 9, a value no case here mixes to, so a test can tell an output left
    // alone from one that was zeroed or written.
    std::vector<float> left = std::vector<float>(OrvoStereoMix::kOutputSamples, 9.0f);
    std::vector<float> right = std::vector<float>(OrvoStereoMix::kOutputSamples, 9.0f);

    Source(std::initializer_list<Channel> channels, uint64_t mode, float value = 1.0f) {
        data.assign(channels.size(), std::vector<float>(kFrames, value));
        list.resize(uint32_t(channels.size()));
        uint32_t i = 0;
        for (Channel c : channels) {
            // The list holds raw pointers into data, so the inner vectors must keep their storage
            // for as long as the Source is mixed.
            list[i] = {1, kFrames * 4, data[i].data()};
            info.activeChannels[i] = {i, c};
            ++i;
        }
        info.count = i;
        info.mode = mode;
    }
    void mix(float preamp = 1.0f) { OrvoStereoMix::downMix(list, info, preamp, left.data(), right.data()); }
};

const std::initializer_list<Channel> k5_1 = {Channel::Left,   Channel::Right,    Channel::Center,
                                             Channel::Woofer, Channel::LeftRear, Channel::RightRear};
const std::initializer_list<Channel> k7_1 = {
    Channel::Left,     Channel::Right,     Channel::Center,           Channel::Woofer,
    Channel::LeftRear, Channel::RightRear, Channel::LeftSideSurround, Channel::RightSideSurround};

TEST(OrvoStereoMixDownMix, SurroundSourcesFoldToTheTableGains) {
    struct Case {
        const char* name;
        std::initializer_list<Channel> channels;
        uint64_t mode;
        // The preamp scales the folded sum linearly: 5.1 gives 1.25 at preamp 1 and 0.625 at 0.5,
        // and a lone woofer at preamp 2 gives 1.0, twice the 0.5 a lone centre gives at preamp 1.
        float preamp, expected;
    } cases[] = {
        {"5.1", k5_1, kAudioSourceModeMultichannel, 1.0f, 1.25f},
        {"5.1 with preamp", k5_1, kAudioSourceModeMultichannel, 0.5f, 0.625f},
        {"7.1", k7_1, kAudioSourceModeEightChannels, 1.0f, 1.25f},
        {"centre only", {Channel::Center}, kAudioSourceModeOneChannel, 1.0f, 0.5f},
        {"woofer only with preamp", {Channel::Woofer}, kAudioSourceModeOneChannel, 2.0f, 1.0f},
    };
    for (const Case& c : cases) {
        Source s(c.channels, c.mode);
        s.mix(c.preamp);
        EXPECT_FLOAT_EQ(s.left[0], c.expected) << c.name;
        EXPECT_FLOAT_EQ(s.right[kFrames - 1], c.expected) << c.name;
    }
}

TEST(OrvoStereoMixDownMix, SideChannelsStayOnTheirSide) {
    Source rear({Channel::LeftRear}, kAudioSourceModeOneChannel, 0.25f);
    rear.mix();
    EXPECT_FLOAT_EQ(rear.left[0], 0.25f);
    EXPECT_FLOAT_EQ(rear.right[0], 0.0f);

    Source stereo({Channel::Left, Channel::RightSideSurround}, kAudioSourceModeTwoChannels, -0.5f);
    // Assigning the same number of samples reuses the vector's storage, so the pointer already in
    // the list stays valid.
    stereo.data[1].assign(kFrames, 0.75f);
    stereo.mix(2.0f);
    EXPECT_FLOAT_EQ(stereo.left[3], -1.0f);
    EXPECT_FLOAT_EQ(stereo.right[3], 1.5f);
}

TEST(OrvoStereoMixDownMix, MissingOrSilentChannels) {
    Source noActive({Channel::Left}, kAudioSourceModeOneChannel);
    noActive.info.count = 0;
    noActive.mix();
    EXPECT_EQ(noActive.left[0], 0.0f);
    EXPECT_EQ(noActive.right[OrvoStereoMix::kOutputSamples - 1], 0.0f);

    // 5.1 without its right rear: the outputs keep last cycle's content.
    Source partial({Channel::Left, Channel::Right, Channel::Center, Channel::Woofer, Channel::LeftRear},
                   kAudioSourceModeMultichannel);
    partial.mix();
    EXPECT_EQ(partial.left[0], 9.0f);
    EXPECT_EQ(partial.right[0], 9.0f);
}

TEST(OrvoStereoMixWiden, MidAndSideGains) {
    struct Case {
        // For width 1 and input (1, 0), mid and side are both 0.5. The outputs add up to the mid
        // gain, 1.0345178 - 0.3190356 = 0.7154822, and differ by the side gain, 1.3535534. The
        // pure mid row has no side, so it shows the first gain alone.
        float width, l, r, outL, outR;
    } cases[] = {
        {1.0f, 1.0f, 0.0f, 1.0345178f, -0.3190356f},
        {0.0f, 1.0f, 0.0f, 1.0f, 0.0f},
        {1.0f, 0.5f, 0.5f, 0.5f * 0.7154822f, 0.5f * 0.7154822f}, // pure mid
    };
    for (const Case& c : cases) {
        std::vector<float> l(kFrames, c.l), r(kFrames, c.r);
        au::BufferList list(2);
        list[0] = {1, kFrames * 4, l.data()};
        list[1] = {1, kFrames * 4, r.data()};
        OrvoStereoMix::widen(list, kFrames, c.width);
        EXPECT_NEAR(l[kFrames - 1], c.outL, 1e-6) << c.width;
        EXPECT_NEAR(r[0], c.outR, 1e-6) << c.width;
    }
}

TEST(OrvoStereoMixWiden, OtherShapesAreLeftAlone) {
    std::vector<float> mono(kFrames, 1.0f);
    au::BufferList one(1);
    one[0] = {1, kFrames * 4, mono.data()};
    OrvoStereoMix::widen(one, kFrames, 1.0f);
    EXPECT_EQ(mono[0], 1.0f);

    std::vector<float> interleaved(2 * kFrames, 1.0f);
    au::BufferList stereoInOne(1);
    // Two channels in one buffer: the count of buffers is what widen must notice here.
    stereoInOne[0] = {2, 2 * kFrames * 4, interleaved.data()};
    OrvoStereoMix::widen(stereoInOne, kFrames, 1.0f);
    EXPECT_EQ(interleaved[1], 1.0f);
}

} // namespace

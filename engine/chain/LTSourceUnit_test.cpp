/*
 * Tests the source unit's preamp gain on two levels. The table cases call the render handler
 * directly on hand-made buffers, which isolates the conditions that let it scale. The last test
 * loads a unit into an engine and renders through it, so there the gain appears only if the
 * notification is registered.
 */
#include "engine/chain/LTSourceUnit.h"

#include "engine/chain/LTSourceUnit.h"
#include "engine/chain/testsupport/ChainHarness.h"
#include "engine/units/LTAudioComponentDescription.h"
#include "engine/units/LTAudioGraphEngine.h"
#include "engine/units/LTQualityConsultant.h"
#include "platform/audio/units/AudioUnit.h"

#include <gtest/gtest.h>

namespace {

// Makes handlesPreamp() switchable, to play the part of a subclass that applies the gain itself.
class PreampSource : public LTSourceUnit {
public:
    bool handlesPreamp() const override { return preampInside; }
    bool preampInside = false;
};

struct Case {
    const char* name;
    uint32_t flags;
    float factor;
    bool paused;
    bool preampInside;
    bool dynamicGain;
    // The samples start at 1.0, so this is also the gain in effect: 0.5 where scaling runs, 1.0
    // where it is skipped or the factor is 1.
    float expected;
};

class Preamp : public ::testing::TestWithParam<Case> {};

TEST_P(Preamp, ScalesThePostRenderOutputOnly) {
    const Case& c = GetParam();
    auto consultant = std::make_shared<LTQualityConsultant>();
    consultant->setPreampGainFactor(c.factor);
    PreampSource source;
    source.setQualityConsultant(consultant);
    source.setIsPaused(c.paused);
    source.preampInside = c.preampInside;
    source.setEnableDynamicGainReduction(c.dynamicGain);
    std::vector<float> left(32, 1.0f);
    std::vector<float> right(32, 1.0f);
    au::BufferList list(3);
    list[0] = {1, 32 * 4, left.data()};
    // Placed between two filled entries: a loop that stopped at the null one would leave the right
    // channel at 1.0.
    list[1] = {1, 32 * 4, nullptr};
    list[2] = {1, 32 * 4, right.data()};
    uint32_t flags = c.flags;
    source.handleRenderCallback(list, &flags, 0, 32);
    // The last sample of one channel and the first of the other cover both ends of the 32-frame
    // loop.
    EXPECT_EQ(left[31], c.expected);
    EXPECT_EQ(right[0], c.expected) << "an empty entry is skipped, the rest still scaled";
}

// Halved is the base case, and each other row changes one condition of it, so a failing row points
// at the check concerned.
INSTANTIATE_TEST_SUITE_P(
    Table, Preamp,
    ::testing::Values(Case{"PreRenderUntouched", au::kRenderActionPreRender, 0.5f, false, false, true, 1.0f},
                      Case{"Halved", au::kRenderActionPostRender, 0.5f, false, false, true, 0.5f},
                      Case{"Unity", au::kRenderActionPostRender, 1.0f, false, false, true, 1.0f},
                      Case{"Paused", au::kRenderActionPostRender, 0.5f, true, false, true, 1.0f},
                      Case{"PreampInside", au::kRenderActionPostRender, 0.5f, false, true, true, 1.0f},
                      Case{"DynamicGainOff", au::kRenderActionPostRender, 0.5f, false, false, false, 1.0f}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LTSourceUnit, OffersNoCachedFrames) {
    LTSourceUnit source;
    EXPECT_TRUE(source.enableDynamicGainReduction());
    EXPECT_FALSE(source.cacheFadeSurroundData());
    float* table[2] = {nullptr, nullptr};
    uint32_t count = 2;
    // An arbitrary mark, like the count of 2: finding both unchanged afterwards shows that the
    // call wrote nothing through its pointers.
    float gain = 7.0f;
    EXPECT_EQ(source.numberFramesWithAudioBuffers(table, &count, &gain), 0u);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(gain, 7.0f);
    EXPECT_EQ(table[0], nullptr);
}

TEST(LTSourceUnit, TheNotificationFollowsPauseAndResume) {
    enginetest::ChainHarness harness;
    auto engine = LTAudioGraphEngine::initDefaultEngine(false);
    auto source = std::make_shared<LTSourceUnit>(LTAudioComponentDescription::multiChannelMixerComponentDescription());
    auto consultant = std::make_shared<LTQualityConsultant>();
    consultant->setPreampGainFactor(0.5f);
    source->setInputFormat(au::StreamDescription::float32(48000, 2));
    source->setOutputFormat(au::StreamDescription::float32(48000, 2));
    engine->loadUnit(source, [](std::optional<fnd::Error> error) { EXPECT_FALSE(error); });
    source->setQualityConsultant(consultant);
    source->setEnableDynamicGainReduction(true);
    enginetest::TestTone tone({1.0f, 1.0f});
    tone.feed(*source);
    au::AudioUnit* unit = source->audioUnit()->audioUnit();
    ASSERT_EQ(unit->initialize(), au::kNoErr);
    // Renders 64 frames and returns one sample of the first buffer. The tone is 1.0 on both
    // channels, so the result reads directly as the gain.
    auto renderOnce = [&] {
        au::BufferList list(2);
        uint32_t flags = 0;
        const auto stamp = au::TimeStamp::withSampleTime(double(tone.frames));
        EXPECT_EQ(unit->render(&flags, &stamp, 0, 64, &list), au::kNoErr);
        return list.floats(0)[10];
    };
    // resume() has not been called yet, so 0.5 shows that the set-up above already registered the
    // callback.
    EXPECT_EQ(renderOnce(), 0.5f);
    // pause() both sets the flag and removes the callback. Clearing the flag by hand leaves the
    // missing callback as the only reason for the 1.0 that follows.
    source->pause();
    source->setIsPaused(false); // no notification at all, whatever the flag says
    EXPECT_EQ(renderOnce(), 1.0f);
    source->resume();
    EXPECT_EQ(renderOnce(), 0.5f);
    // Here the flag stays set as well, so the final 1.0 does not tell which of the two gates
    // stopped the gain.
    source->unloadSettings();
    EXPECT_TRUE(source->isPaused());
    EXPECT_EQ(renderOnce(), 1.0f);
}

} // namespace

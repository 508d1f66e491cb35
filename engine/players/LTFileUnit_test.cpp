#include "engine/players/LTFileUnit.h"

#include "engine/chain/testsupport/ChainHarness.h"
#include "platform/foundation/ManualClock.h"
#include "platform/media/testsupport/TemporaryMediaFolder.h"

#include <gtest/gtest.h>

namespace {

TEST(LTFileUnit, NamesTheChannelsOfEachLayout) {
    struct Case {
        uint32_t tag;
        std::vector<uint32_t> labels; // for indexes 0 to 6
    };
    const Case cases[] = {
        {au::kChannelLayoutTagMPEG_5_1_A, {1, 2, 3, 4, 5, 6, 3}},
        {au::kChannelLayoutTagMPEG_5_1_B, {1, 2, 5, 6, 3, 4, 3}},
        {au::kChannelLayoutTagMPEG_5_1_C, {1, 3, 2, 5, 6, 4, 3}},
        {au::kChannelLayoutTagMPEG_5_1_D, {3, 1, 2, 5, 6, 4, 3}},
        {au::kChannelLayoutTagStereo, {3, 3, 3, 3, 3, 3, 3}},
    };
    for (const Case& c : cases) {
        for (uint32_t i = 0; i < c.labels.size(); ++i) {
            EXPECT_EQ(LTFileUnit::getChannelIdForIndex(i, au::ChannelLayout(c.tag)), c.labels[i])
                << "tag " << c.tag << " index " << i;
        }
    }
    // Descriptions name their channels; beyond the last one, the centre.
    const auto described = au::ChannelLayout::fromLabels({2, 1, 6});
    EXPECT_EQ(LTFileUnit::getChannelIdForIndex(0, described), 2u);
    EXPECT_EQ(LTFileUnit::getChannelIdForIndex(2, described), 6u);
    EXPECT_EQ(LTFileUnit::getChannelIdForIndex(5, described), 3u);
}

class LTFileUnitFile : public ::testing::Test {
protected:
    std::shared_ptr<LTFileUnit> load(int channels) {
        media::test::ToneRecipe recipe;
        recipe.channels = channels;
        recipe.seconds = 0.2;
        auto unit = std::make_shared<LTFileUnit>();
        unit->setUsesAVAudioEngine(true);
        EXPECT_EQ(unit->loadAudioFile(fnd::Url::fileURLWithPath(folder.tone("six.wav", recipe))), au::kNoErr);
        return unit;
    }

    media::test::TemporaryMediaFolder folder;
};

// File channel 0 (left) goes to output 5 and channel 5 (right surround) to output 0: both survive the swap.
TEST_F(LTFileUnitFile, ReordersSixChannelsOntoTheOutputsOfTheirLabels) {
    auto unit = load(6);
    ASSERT_EQ(unit->fileChannelLayout().tag(), au::kChannelLayoutTagMPEG_5_1_A);
    unit->setOutputChannelLayout({{"1", 5}, {"2", 1}, {"3", 2}, {"4", 3}, {"5", 4}, {"6", 0}});
    au::BufferList buffers(6);
    std::vector<std::vector<float>> memory(6, std::vector<float>(4));
    for (uint32_t c = 0; c < 6; ++c) {
        std::fill(memory[c].begin(), memory[c].end(), float(c));
        buffers[c].data = memory[c].data();
        buffers[c].dataByteSize = 4 * sizeof(float);
        buffers[c].numberChannels = 1;
    }
    unit->handleAVEngineNodeRenderCallback(buffers);
    const std::vector<float> expected = {5, 1, 2, 3, 4, 0};
    for (uint32_t c = 0; c < 6; ++c) {
        EXPECT_EQ(memory[c][3], expected[c]) << c;
    }

    // A map that is not one to one is left alone rather than losing channels.
    unit->setOutputChannelLayout({{"1", 0}, {"2", 0}, {"3", 2}, {"4", 3}, {"5", 4}, {"6", 5}});
    unit->handleAVEngineNodeRenderCallback(buffers);
    for (uint32_t c = 0; c < 6; ++c) {
        EXPECT_EQ(memory[c][3], expected[c]) << c;
    }
}

// The end is told 1.5 s later unless the unit is reset, unloaded or loaded again meanwhile; while a crossfade fades
// the unit out it is told at once, and the crossfade mark is cleared.
TEST_F(LTFileUnitFile, ReportsTheEndAfterADelayUnlessCancelled) {
    struct Delegate : LTFilePlayerDelegate {
        void didCompletePlaybackWithError(int16_t status) override { statuses.push_back(status); }
        std::vector<int16_t> statuses;
    };
    fnd::ScopedManualClock clock;
    auto delegate = std::make_shared<Delegate>();
    auto unit = load(2);
    unit->setPlaybackDelegate(delegate);
    const auto url = unit->fileURL();

    unit->informCompletionWithError(0);
    EXPECT_TRUE(unit->hasCompletedPlayback());
    clock->advance(1.4);
    enginetest::ChainHarness::drain();
    EXPECT_TRUE(delegate->statuses.empty());
    clock->advance(0.2);
    enginetest::ChainHarness::drain();
    EXPECT_EQ(delegate->statuses, std::vector<int16_t>{0});

    for (const auto& cancel : std::vector<std::function<void()>>{[&] { unit->reset(); }, [&] { unit->unloadUnit(); },
                                                                 [&] { unit->loadAudioFile(url); }}) {
        unit->loadAudioFile(url);
        unit->informCompletionWithError(0);
        clock->advance(1.0);
        cancel();
        unit->loadAudioFile(url);
        clock->advance(1.0);
        enginetest::ChainHarness::drain();
        EXPECT_EQ(delegate->statuses.size(), 1u);
    }

    unit->setCrossfadeStarted(true);
    unit->informCompletionWithError(-50);
    EXPECT_FALSE(unit->crossfadeStarted());
    enginetest::ChainHarness::drain();
    EXPECT_EQ(delegate->statuses, (std::vector<int16_t>{0, -50}));

    // Nothing is told of a unit that is not loaded.
    unit->unloadUnit();
    unit->informCompletionWithError(0);
    clock->advance(2.0);
    enginetest::ChainHarness::drain();
    EXPECT_EQ(delegate->statuses.size(), 2u);
}

} // namespace

/*
 * Drives a file player and a generic output by hand to check when a preview tells its end, and
 * with which value. The fixture builds the two-unit preview and keeps both units, then renders the
 * output cycle by cycle, so the test itself sets the pace. The tests of a loaded preview collect
 * the reported states in a vector, which shows a missing report as well as a doubled one. The end
 * is told on the main thread, so a test that waits for it has to let that thread's work run.
 */
#include "engine/players/LTAudioFilePreview.h"

#include "engine/chain/testsupport/ChainHarness.h"
#include "engine/units/LTAudioComponentDescription.h"
#include "engine/units/OrvoEffect.h"
#include "platform/audio/units/AudioUnit.h"
#include "platform/media/FilePlayerUnit.h"
#include "platform/media/MediaUnits.h"
#include "platform/media/testsupport/TemporaryMediaFolder.h"

#include <gtest/gtest.h>

namespace {

using enginetest::ChainHarness;

class FilePreview : public ::testing::Test {
protected:
    void SetUp() override {
        media::registerMediaUnits();
        media::test::ToneRecipe recipe;
        // At 44,100 Hz this is 4,410 frames, so two plays make 8,820 frames, a little over 17
        // cycles of 512.
        recipe.seconds = 0.1;
        url = fnd::Url::fileURLWithPath(folder.tone("preview.wav", recipe));
    }

    // A file player feeding a generic output that the test pulls.
    std::shared_ptr<LTAudioFilePreview> load() {
        auto preview = LTAudioFilePreview::initWithURL(url, false);
        player = std::make_shared<OrvoEffect>(LTAudioComponentDescription::getFileComponentDescription());
        output = std::make_shared<OrvoEffect>(LTAudioComponentDescription::getGenericOutputDescription());
        for (auto* unit : {player.get(), output.get()}) {
            unit->setInputFormat(au::StreamDescription::float32(44100, 2));
            unit->setOutputFormat(au::StreamDescription::float32(44100, 2));
        }
        std::optional<int32_t> loaded;
        preview->loadEngineWithEffects({player, output}, [&](int32_t status) { loaded = status; });
        // The completion writes to a local by reference, so the wait has to happen before this
        // function returns.
        EXPECT_TRUE(ChainHarness::runUntil([&] { return loaded.has_value(); }));
        EXPECT_EQ(loaded, 0);
        EXPECT_EQ(preview->getPreviewError(), 0);
        return preview;
    }

    // Pulls the output for `cycles` cycles of 512 frames, letting the file player read ahead before each.
    void pull(int cycles) {
        au::AudioUnit* end = output->audioUnit()->audioUnit();
        auto* file = dynamic_cast<media::FilePlayerUnit*>(player->audioUnit()->audioUnit());
        ASSERT_TRUE(end && file);
        au::BufferList list(2);
        for (int i = 0; i < cycles; ++i) {
            file->waitUntilBuffered();
            for (auto& b : list) {
                // With no memory given, the unit supplies its own; the pointers left by the
                // previous cycle must not be passed in again.
                b.data = nullptr;
            }
            uint32_t flags = 0;
            // The count runs on between calls: a second pull(10) starts at frame 5,120, not at 0.
            const auto stamp = au::TimeStamp::withSampleTime(512.0 * (cycles_++));
            end->render(&flags, &stamp, 0, 512, &list);
        }
    }

    // Declared first and so destroyed last, after the units that play from it.
    media::test::TemporaryMediaFolder folder;
    fnd::Url url;
    std::shared_ptr<OrvoEffect> player;
    std::shared_ptr<OrvoEffect> output;
    int cycles_ = 0;
};

// The file plays twice, then the block hears 1, once.
TEST_F(FilePreview, TellsTheEndOnceWhenTheFileHasPlayedTwice) {
    auto preview = load();
    std::vector<int32_t> states;
    EXPECT_EQ(preview->startPreviewWithCompletion([&](int32_t state) { states.push_back(state); }), 0);
    EXPECT_EQ(preview->getPreviewState(), 1);
    pull(10); // 5,120 of the 8,820 frames
    EXPECT_TRUE(states.empty());
    pull(10);
    ASSERT_TRUE(ChainHarness::runUntil([&] { return !states.empty(); }));
    EXPECT_EQ(states, std::vector<int32_t>{1});
    preview.reset();
    EXPECT_EQ(states.size(), 1u);
}

TEST_F(FilePreview, AStopTellsTwoAndTheEndNothingMore) {
    auto preview = load();
    std::vector<int32_t> states;
    preview->startPreviewWithCompletion([&](int32_t state) { states.push_back(state); });
    pull(4);
    preview->stopPreview();
    EXPECT_EQ(states, std::vector<int32_t>{2});
    // Together with the first 4 cycles this reaches frame 12,288, beyond the 8,820 at which the
    // end would have been told.
    pull(20);
    ChainHarness::drain();
    EXPECT_EQ(states.size(), 1u);
}

TEST_F(FilePreview, AReleasedPreviewTellsItsState) {
    auto preview = load();
    std::vector<int32_t> states;
    preview->startPreviewWithCompletion([&](int32_t state) { states.push_back(state); });
    preview.reset();
    // Nothing turns the main queue after the release, so the report must come from within it.
    EXPECT_EQ(states, std::vector<int32_t>{1});
}

TEST_F(FilePreview, AnUnreadableFileHasNoEngine) {
    auto preview = LTAudioFilePreview::initWithURL(fnd::Url::fileURLWithPath(folder.path("missing.wav")), false);
    EXPECT_NE(preview->getPreviewError(), 0);
    EXPECT_FALSE(preview->audioEngine());
    EXPECT_EQ(preview->startPreviewWithCompletion([](int32_t) {}), preview->getPreviewError());
}

} // namespace

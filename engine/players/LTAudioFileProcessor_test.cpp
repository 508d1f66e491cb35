/*
 * Runs whole files through the processor and reads the results back from disk to compare length
 * and level. The parameterised tests run once on each kind of engine, since both must give the
 * same result. Processing is synchronous, so the completion's values can be checked right after
 * the call. The remaining test covers inputs that are refused before any unit is made.
 */
#include "engine/players/LTAudioFileProcessor.h"

#include "engine/units/testsupport/TestEffects.h"
#include "engine/units/testsupport/TestUnits.h"
#include "platform/audio/units/BufferList.h"
#include "platform/audio/units/testsupport/TestSignal.h"
#include "platform/media/MediaUnits.h"
#include "platform/media/ProcessingFormatFile.h"
#include "platform/media/testsupport/TemporaryMediaFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace {

using enginetest::TestEffect;

struct Read {
    int64_t frames = 0;
    std::vector<float> left;
};

// Returns the frame count and the first channel only. A file that cannot be opened gives 0 frames
// and no samples.
Read readBack(const std::string& path) {
    std::shared_ptr<media::ProcessingFormatFile> file;
    Read out;
    if (media::ProcessingFormatFile::openForReading(fnd::Url::fileURLWithPath(path), file) != au::kNoErr) {
        return out;
    }
    out.frames = file->length();
    // An empty file still gets storage for one frame, so the buffers are never made with a size of
    // zero.
    au::BufferListStorage storage(file->processingFormat(), uint32_t(std::max<int64_t>(1, out.frames)));
    uint32_t got = 0;
    file->read(0, uint32_t(out.frames), storage.prepare(uint32_t(out.frames)), &got);
    out.left.assign(storage.channel(0), storage.channel(0) + got);
    return out;
}

class FileProcessing : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        media::registerMediaUnits();
        enginetest::registerTestUnits();
    }
    media::test::TemporaryMediaFolder folder;
};

// 1,000 frames go through two gains in two slices and come out as exactly 1,000 frames, scaled, in the input's
// file settings; both files are closed when the block is called.
TEST_P(FileProcessing, WritesExactlyTheInputsFramesThroughTheEffects) {
    // Two containers, because the output is written with the settings of the input rather than in
    // one fixed format.
    for (const char* container : {"wav", "flac"}) {
        SCOPED_TRACE(container);
        media::test::ToneRecipe recipe;
        recipe.container = container;
        // Exactly 1,000 frames at 44,100 Hz, which is not a multiple of the 512-frame slice, so
        // the short last slice is tested too.
        recipe.seconds = 1000.0 / 44100;
        const auto input = folder.tone(std::string("in.") + container, recipe);
        const auto output = folder.path(std::string("out.") + container);
        auto processor =
            LTAudioFileProcessor::initWithInputFile(fnd::Url::fileURLWithPath(input), fnd::Url::fileURLWithPath(output),
                                                    {TestEffect::gain(0.5f), TestEffect::gain(0.5f)}, GetParam());
        ASSERT_TRUE(processor);
        EXPECT_EQ(processor->effects().size(), 4u) << "varispeed, the two gains, the output";
        std::optional<int32_t> result;
        processor->startProcessing([&](int32_t status, const fnd::Url& url) {
            result = status;
            EXPECT_EQ(url, fnd::Url::fileURLWithPath(output));
        });
        // An empty optional differs from 0, so this also fails when the completion was not called.
        ASSERT_EQ(result, 0);
        const Read in = readBack(input);
        const Read out = readBack(output);
        ASSERT_EQ(in.frames, 1000);
        ASSERT_EQ(out.frames, 1000);
        // The tone (amplitude 0.5) comes out at a quarter of its level, sound to the last frame.
        float inPeak = 0;
        float outPeak = 0;
        // The first 300 frames are left out, so the levels are compared away from the start of the
        // sound.
        for (size_t i = 300; i < 1000; ++i) {
            inPeak = std::max(inPeak, std::fabs(in.left[i]));
            outPeak = std::max(outPeak, std::fabs(out.left[i]));
        }
        // Two gains of 0.5 multiply to 0.25, so an input peak near 0.5 should come out near 0.125.
        EXPECT_NEAR(outPeak, 0.25f * inPeak, 0.01f);
        float tail = 0;
        // Had the units' delay not been made up for, or the end been padded with silence, the last
        // 100 frames would be the place to show it.
        for (size_t i = 900; i < 1000; ++i) {
            tail = std::max(tail, std::fabs(out.left[i]));
        }
        EXPECT_GT(tail, 0.05f);
    }
}

TEST_P(FileProcessing, ACancelBeforeTheStartWritesNothing) {
    media::test::ToneRecipe recipe;
    const auto input = folder.tone("in.wav", recipe);
    const auto output = folder.path("out.wav");
    auto processor = LTAudioFileProcessor::initWithInputFile(fnd::Url::fileURLWithPath(input),
                                                             fnd::Url::fileURLWithPath(output), {}, GetParam());
    ASSERT_TRUE(processor);
    // The flag is checked before the first slice, so the loop is never entered, and a cancel is
    // reported as status 0, not as an error.
    processor->cancelProcessing();
    std::optional<int32_t> result;
    processor->startProcessing([&](int32_t status, const fnd::Url&) { result = status; });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(readBack(output).frames, 0);
}

// The parameter is passed on as useAVAudioEngine: false gives the graph engine, true the engine
// object.
INSTANTIATE_TEST_SUITE_P(Engines, FileProcessing, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "EngineObject" : "Graph"; });

TEST(FileProcessingInput, NeedsAnInputFile) {
    // Both calls give up before the output is opened, so nothing is created at its path and no
    // units need to be registered.
    EXPECT_FALSE(LTAudioFileProcessor::initWithInputFile({}, fnd::Url::fileURLWithPath("/tmp/x.wav"), {}, false));
    EXPECT_FALSE(LTAudioFileProcessor::initWithInputFile(fnd::Url::fileURLWithPath("/nonexistent/in.wav"),
                                                         fnd::Url::fileURLWithPath("/tmp/x.wav"), {}, false));
}

} // namespace

/*
 * Drives a real destination unit by hand with a constant stereo tone, records it through
 * OutputCapturer and reads the WAVE file back with libsndfile. Each table row varies the client
 * rate and the file's channel count, so rate conversion, an added channel and a dropped one all
 * pass through the same checks. The capturer has to be destroyed before the file is opened, since
 * its destructor writes the remaining frames and closes the file.
 */
#include "engine/chain/OutputCapturer.h"

#include "engine/chain/LTDestinationUnit.h"
#include "engine/chain/testsupport/ChainHarness.h"
#include "engine/units/LTAudioComponentDescription.h"
#include "engine/units/LTAudioGraphEngine.h"
#include "engine/units/testsupport/TestUnits.h"
#include "platform/audio/units/AudioUnit.h"
#include "platform/audio/units/BuiltinUnits.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

struct CaptureCase {
    const char* name;
    double clientRate;
    uint32_t fileChannels;
    // What each file channel should hold in the middle of the take.
    std::vector<float> fileLevels;
};

// Gives each test its own temporary folder, removed afterwards, and registers the units before the
// engine is made.
class OutputCapturerTone : public ::testing::TestWithParam<CaptureCase> {
protected:
    void SetUp() override {
        au::registerBuiltinUnits();
        enginetest::registerTestUnits();
        folder = std::filesystem::temp_directory_path() /
                 ("orvo-capturer-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                  std::to_string(reinterpret_cast<uintptr_t>(this)));
        std::filesystem::create_directories(folder);
        engine = LTAudioGraphEngine::initDefaultEngine(false);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    std::filesystem::path folder;
    std::shared_ptr<LTAudioGraphEngine> engine;
};

// A stereo tone rendered for one second (more than the ring holds at once is not needed: the destructor drains it)
// lands in the file at 44.1 kHz, with the file's channel count and the tone's levels.
TEST_P(OutputCapturerTone, WritesTheRenderedToneAsFloatWave) {
    const CaptureCase& c = GetParam();
    auto destination = std::make_shared<LTDestinationUnit>(LTAudioComponentDescription::getGenericOutputDescription());
    destination->setInputFormat(au::StreamDescription::float32(c.clientRate, 2));
    destination->setOutputFormat(au::StreamDescription::float32(c.clientRate, 2));
    engine->loadUnit(destination, [](std::optional<fnd::Error>) {});
    ASSERT_TRUE(destination->hasAudioNode());
    au::AudioUnit* unit = destination->audioUnit()->audioUnit();
    // The unit keeps a pointer to this tone as its render callback's context, so the tone has to
    // live as long as the unit renders.
    enginetest::TestTone tone({0.25f, -0.5f});
    tone.feed(*destination);
    ASSERT_EQ(unit->initialize(), au::kNoErr);

    const auto path = folder / "take.wav";
    const uint32_t slice = 1000;
    // Integer division keeps whole slices only: 44,100 Hz gives 44 slices, or 44,000 frames, while
    // 48,000 and 96,000 Hz give exactly one second.
    const uint32_t slices = static_cast<uint32_t>(c.clientRate) / slice;
    {
        // The inner scope ends the capturer's life before the file is read.
        OutputCapturer capturer(unit, path.string(), c.fileChannels, unit->streamFormat(au::kScopeOutput, 0));
        ASSERT_TRUE(capturer.hasFile());
        au::BufferList list(2);
        for (uint32_t s = 0; s < slices; ++s) {
            for (auto& b : list) {
                // Cleared before every slice, so that no pointer left by the previous render is
                // passed in again and the unit supplies the buffers.
                b.data = nullptr;
            }
            uint32_t flags = 0;
            const auto stamp = au::TimeStamp::withSampleTime(s * double(slice));
            ASSERT_EQ(unit->render(&flags, &stamp, 0, slice, &list), au::kNoErr);
        }
        // A case renders at most one second and the ring holds two, so nothing can be dropped even
        // if the writer thread is never scheduled.
        EXPECT_EQ(capturer.droppedFrames(), 0u);
    }

    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(info.samplerate, 44100);
    EXPECT_EQ(info.channels, int(c.fileChannels));
    EXPECT_EQ(info.format & SF_FORMAT_SUBMASK, SF_FORMAT_FLOAT);
    EXPECT_EQ(info.format & SF_FORMAT_TYPEMASK, SF_FORMAT_WAV);
    // The length is scaled to the file's rate: 96 slices at 96,000 Hz become 44,100 frames, and 44
    // slices at 44,100 Hz stay 44,000. The margin of 50 frames allows for rounding and the
    // converter's delay.
    EXPECT_NEAR(double(info.frames), slices * slice * 44100.0 / c.clientRate, 50);
    std::vector<float> frames(size_t(info.frames) * c.fileChannels);
    ASSERT_EQ(sf_readf_float(file, frames.data(), info.frames), info.frames);
    sf_close(file);
    // Samples near the start, the middle and the end, but 5,000 frames in from either edge, where
    // a rate converter's filter may still be settling.
    for (const size_t at : {size_t(5000), size_t(info.frames / 2), size_t(info.frames - 5000)}) {
        for (uint32_t ch = 0; ch < c.fileChannels; ++ch) {
            EXPECT_NEAR(frames[at * c.fileChannels + ch], c.fileLevels[ch], 1e-3) << "frame " << at << " ch " << ch;
        }
    }
}

// The mono row expects 0.25, the first channel alone; an average of both channels would give
// -0.125. The three-channel row expects the channel without a source to be silent.
INSTANTIATE_TEST_SUITE_P(Table, OutputCapturerTone,
                         ::testing::Values(CaptureCase{"SameRateStereo", 44100, 2, {0.25f, -0.5f}},
                                           CaptureCase{"ConvertedRateStereo", 48000, 2, {0.25f, -0.5f}},
                                           CaptureCase{"ExtraChannelSilent", 96000, 3, {0.25f, -0.5f, 0.0f}},
                                           CaptureCase{"SecondChannelDropped", 44100, 1, {0.25f}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(OutputCapturer, AFileThatCannotBeMadeRecordsNothing) {
    const auto path = std::filesystem::temp_directory_path() / "orvo-capturer-missing-folder" / "take.wav";
    OutputCapturer capturer(nullptr, path.string(), 2, au::StreamDescription::float32(44100, 2));
    EXPECT_FALSE(capturer.hasFile());
}

} // namespace

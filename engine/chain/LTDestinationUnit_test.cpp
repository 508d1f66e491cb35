/*
 * Checks the fade, the clip check, loading and recording of the destination unit. The fade tests
 * call the fade step directly on small buffers, with a fake source whose dry level, gain and frame
 * count are known, so the mixed samples can be computed by hand. The clip check is driven by a
 * table of buffer lists that states which buffers end up zeroed and whether the delegate hears of
 * it. The recording tests load real units into an engine, render slices by hand and read the
 * written file back with libsndfile.
 */
#include "engine/chain/LTDestinationUnit.h"

#include "engine/chain/LTSourceUnit.h"
#include "engine/chain/testsupport/ChainHarness.h"
#include "engine/units/LTAudioComponentDescription.h"
#include "engine/units/LTAudioGraphEngine.h"
#include "engine/units/OVUnitRenderDelegate.h"
#include "engine/units/testsupport/TestUnits.h"
#include "platform/audio/units/AudioUnit.h"
#include "platform/audio/units/BuiltinUnits.h"
#include "platform/foundation/Url.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

namespace {

constexpr uint32_t kFrames = 64;

// A source whose cached dry frames hold a fixed level per channel.
class CachingSource : public LTSourceUnit {
public:
    // The frame count is chosen per test: the slice length makes the mix happen, another value
    // forces the mismatch path. Channel 0 holds 1.0 and channel 1 holds 2.0, so swapped channels
    // would show up in the results.
    explicit CachingSource(uint32_t frames)
        : frames_(frames), dry_{std::vector<float>(4096, 1.0f), std::vector<float>(4096, 2.0f)} {}
    uint32_t numberFramesWithAudioBuffers(float** buffers, uint32_t* count, float* extra) noexcept override {
        *count = std::min(*count, 2u);
        for (uint32_t c = 0; c < *count; ++c) {
            buffers[c] = dry_[c].data();
        }
        *extra = 0.4f;
        return frames_;
    }
    void stopFading() noexcept override { ++stops; }
    int stops = 0;

private:
    uint32_t frames_;
    std::vector<float> dry_[2];
};

// One slice of processed audio, 10.0 on the left and 20.0 on the right. The list points into the
// two vectors, so a copied Processed would still refer to the original's samples.
struct Processed {
    std::vector<float> left = std::vector<float>(kFrames, 10.0f);
    std::vector<float> right = std::vector<float>(kFrames, 20.0f);
    au::BufferList list{2};
    Processed() {
        // One channel per buffer, with the size in bytes: 64 floats of 4 bytes are 256.
        list[0] = {1, kFrames * 4, left.data()};
        list[1] = {1, kFrames * 4, right.data()};
    }
};

// The destination keeps no owning reference to the source, so each test must hold its own for as
// long as it calls the fade. Without a layout no buffer counts as left or right, and the dry
// signal is left out.
std::shared_ptr<LTDestinationUnit> destinationWith(const std::shared_ptr<LTSourceUnit>& source, bool layout = true) {
    auto destination = std::make_shared<LTDestinationUnit>();
    destination->setSourceUnit(source);
    if (layout) {
        destination->configureInputChannelLayout(
            std::make_shared<LTAudioChannelLayout>(LTAudioChannelLayout::withLabels({1, 2})));
    }
    destination->startFading();
    return destination;
}

TEST(LTDestinationFade, CrossFadesFromTheDryCacheToTheProcessedSignal) {
    auto source = std::make_shared<CachingSource>(kFrames);
    auto destination = destinationWith(source);
    uint32_t flags = au::kRenderActionPostRender;
    for (int step = 1; step <= 32; ++step) {
        // The fade scales samples in place, so each step needs fresh input to keep the expected
        // values independent of earlier steps.
        Processed processed;
        const float h = destination->fadeInScale();
        ASSERT_TRUE(destination->applyFadeToAudioBuffer(processed.list, &flags, 0, kFrames)) << step;
        if (step == 1) {
            EXPECT_FLOAT_EQ(processed.left[0], 0.4f * 1.0f) << "the first step is the dry signal alone";
            EXPECT_FLOAT_EQ(processed.right[0], 0.4f * 2.0f);
        }
        // Sixteen steps have been added by now: 16 * 0.032 = 0.512. The left channel is then
        // 4.7616 + 0.1952 = 4.9568.
        if (step == 17) {
            EXPECT_NEAR(h, 0.512f, 1e-5);
            EXPECT_NEAR(processed.left[7], 0.47616f * 10.0f + 0.1952f * 1.0f, 1e-4);
            EXPECT_NEAR(processed.right[7], 0.47616f * 20.0f + 0.1952f * 2.0f, 1e-4);
        }
    }
    Processed after;
    // Step 32 started at about 0.992 and so still faded. This call finds 1.024, leaves the samples
    // at 10 and tells the source to stop.
    EXPECT_FALSE(destination->applyFadeToAudioBuffer(after.list, &flags, 0, kFrames)) << "h reached 1.024";
    EXPECT_EQ(after.left[0], 10.0f);
    EXPECT_EQ(source->stops, 1);
}

TEST(LTDestinationFade, AFrameCountMismatchLeavesTheOutputButAdvances) {
    // The source reports 32 cached frames for a slice of 64, so nothing is mixed or scaled.
    auto source = std::make_shared<CachingSource>(kFrames / 2);
    auto destination = destinationWith(source);
    uint32_t flags = au::kRenderActionPostRender;
    Processed processed;
    EXPECT_TRUE(destination->applyFadeToAudioBuffer(processed.list, &flags, 0, kFrames));
    EXPECT_EQ(processed.left[0], 10.0f);
    EXPECT_NEAR(destination->fadeInScale(), 0.032f, 1e-7);

    // A pre-render call advances too, without touching the buffers.
    uint32_t pre = au::kRenderActionPreRender;
    EXPECT_TRUE(destination->applyFadeToAudioBuffer(processed.list, &pre, 0, kFrames));
    EXPECT_NEAR(destination->fadeInScale(), 0.064f, 1e-7);
}

TEST(LTDestinationFade, WithoutALayoutItIsAPlainFadeIn) {
    auto source = std::make_shared<CachingSource>(kFrames);
    auto destination = destinationWith(source, false);
    uint32_t flags = au::kRenderActionPostRender;
    Processed first;
    destination->applyFadeToAudioBuffer(first.list, &flags, 0, kFrames);
    EXPECT_EQ(first.left[0], 0.0f);
    Processed second;
    destination->applyFadeToAudioBuffer(second.list, &flags, 0, kFrames);
    // The second step starts at h = 0.032, so 10.0 becomes 0.2976, with no dry part added.
    EXPECT_NEAR(second.left[0], 0.032f * 0.93f * 10.0f, 1e-5);
}

class ClipDelegate : public OVUnitRenderDelegate {
public:
    void didRenderAudio(const au::BufferList&, int64_t) override {}
    void didUpdateSourceMode() override {}
    void didPlaybackInteruptedDueToError() override { ++interruptions; }
    int interruptions = 0;
};

struct ClipCase {
    const char* name;
    std::vector<std::vector<float>> buffers; // empty vector: a buffer without data
    // Entries are read only for buffers with data, so the list may be shorter than buffers when
    // the last one is empty.
    std::vector<bool> zeroed;
    bool notified;
};

class ClipCheck : public ::testing::TestWithParam<ClipCase> {};

TEST_P(ClipCheck, SilencesBrokenBuffersAndTellsTheDelegate) {
    const ClipCase& c = GetParam();
    auto destination = std::make_shared<LTDestinationUnit>();
    auto delegate = std::make_shared<ClipDelegate>();
    destination->setDelegate(delegate);
    // The check writes into the samples, so it works on a copy of the constant parameter. The list
    // points into these vectors, which must not be resized afterwards.
    std::vector<std::vector<float>> memory = c.buffers;
    au::BufferList list(uint32_t(memory.size()));
    for (uint32_t i = 0; i < list.count(); ++i) {
        list[i] = {1, uint32_t(memory[i].size() * 4), memory[i].empty() ? nullptr : memory[i].data()};
    }
    destination->checkforClip(list);
    for (size_t i = 0; i < memory.size(); ++i) {
        // all_of is true for an empty range, hence the test for emptiness before comparing. No
        // case starts with an all-zero buffer, so zeros here can only come from the check.
        const bool allZero = std::all_of(memory[i].begin(), memory[i].end(), [](float x) { return x == 0.0f; });
        if (!memory[i].empty()) {
            EXPECT_EQ(allZero, bool(c.zeroed[i])) << "buffer " << i;
        }
    }
    EXPECT_EQ(delegate->interruptions, c.notified ? 1 : 0);
}

const float kNaN = std::numeric_limits<float>::quiet_NaN();

// The report depends on the last buffer that has data. In LoudFirstOfTwo the final peak is 0.3, so
// the first buffer is zeroed but nothing is reported. In LoudBeforeAnEmptyBuffer the empty buffer
// is skipped, the limited peak of 500 stands and the delegate is told.
INSTANTIATE_TEST_SUITE_P(
    Table, ClipCheck,
    ::testing::Values(ClipCase{"LoudSingleBuffer", {{0.1f, 600.0f}}, {true}, true},
                      ClipCase{"LoudFirstOfTwo", {{600.0f, 0.1f}, {0.2f, 0.3f}}, {true, false}, false},
                      ClipCase{"LoudNegative", {{0.1f, -600.0f}}, {true}, true},
                      ClipCase{"NotANumberLast", {{0.1f, 0.2f}, {kNaN, 0.5f}}, {false, true}, true},
                      ClipCase{"AtTheLimit", {{500.0f, -0.5f}}, {false}, true},
                      ClipCase{"Normal", {{0.9f, -0.9f}, {}}, {false}, false},
                      ClipCase{"LoudBeforeAnEmptyBuffer", {{700.0f}, {}}, {true}, true}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Loading and recording

class LTDestinationRecording : public ::testing::Test {
protected:
    void SetUp() override {
        au::registerBuiltinUnits();
        enginetest::registerTestUnits();
        // Recording picks its name by what already exists, so each test works in a folder of its
        // own, which TearDown removes with its contents.
        folder = std::filesystem::temp_directory_path() /
                 ("orvo-destination-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                  std::to_string(reinterpret_cast<uintptr_t>(this)));
        std::filesystem::create_directories(folder);
        engine = LTAudioGraphEngine::initDefaultEngine(false);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    std::filesystem::path folder;
    std::shared_ptr<LTAudioGraphEngine> engine;
};

TEST_F(LTDestinationRecording, ALoadReportsNoErrorEvenWithoutANode) {
    auto destination = std::make_shared<LTDestinationUnit>(enginetest::kMissingUnitDescription);
    bool done = false;
    engine->loadUnit(destination, [&](std::optional<fnd::Error> error) {
        EXPECT_FALSE(error);
        done = true;
    });
    // The flag is read straight after loadUnit, so the completion must have run before that call
    // returned. The failed load shows only in the missing node.
    EXPECT_TRUE(done);
    EXPECT_FALSE(destination->hasAudioNode());
}

TEST_F(LTDestinationRecording, WritesTheNextFreeNameAt441kHzFloat) {
    // Two placeholder files occupy the first two candidate names, which leaves take1.wav as the
    // next free one.
    std::ofstream(folder / "take.wav") << "x";
    std::ofstream(folder / "take0.wav") << "x";
    auto destination = std::make_shared<LTDestinationUnit>(LTAudioComponentDescription::getGenericOutputDescription());
    destination->setInputFormat(au::StreamDescription::float32(48000, 2));
    destination->setOutputFormat(au::StreamDescription::float32(48000, 2));
    engine->loadUnit(destination, [](std::optional<fnd::Error>) {});
    ASSERT_TRUE(destination->hasAudioNode());
    au::AudioUnit* unit = destination->audioUnit()->audioUnit();
    enginetest::TestTone tone({0.25f, -0.5f});
    tone.feed(*destination);
    ASSERT_EQ(unit->initialize(), au::kNoErr);

    destination->endRecording(); // nothing to end yet
    destination->beginRecording(fnd::Url::fileURLWithPath((folder / "take.m4a").string()));
    EXPECT_EQ(destination->recordingPath(), (folder / "take1.wav").string());
    au::BufferList list(2);
    // 48 slices of 1000 frames make one second at 48 kHz, which should become about 44100 frames
    // in the file.
    for (int slice = 0; slice < 48; ++slice) {
        for (auto& b : list) {
            // Clearing the pointers keeps a slice from being handed the buffers left in the list
            // by the one before.
            b.data = nullptr;
        }
        uint32_t flags = 0;
        // The sample time moves on by the slice length, so the slices form one continuous stretch
        // of audio.
        const auto stamp = au::TimeStamp::withSampleTime(slice * 1000.0);
        ASSERT_EQ(unit->render(&flags, &stamp, 0, 1000, &list), au::kNoErr);
    }
    // The recording has to end before the file is opened below, so that its length and samples are
    // complete.
    destination->endRecording();

    // libsndfile expects the format field to be zero when a file is opened for reading.
    SF_INFO info{};
    SNDFILE* file = sf_open((folder / "take1.wav").c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(info.samplerate, 44100);
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.format & SF_FORMAT_SUBMASK, SF_FORMAT_FLOAT);
    EXPECT_EQ(info.format & SF_FORMAT_TYPEMASK, SF_FORMAT_WAV);
    EXPECT_NEAR(double(info.frames), 48000 * 44100.0 / 48000, 50);
    std::vector<float> frames(size_t(info.frames) * 2);
    sf_readf_float(file, frames.data(), info.frames);
    sf_close(file);
    // Frames are interleaved, so frame 20000 starts at index 40000. It lies about 0.45 seconds in,
    // well away from either end, where rate conversion could disturb the steady tone.
    EXPECT_NEAR(frames[20000 * 2], 0.25f, 1e-3);
    EXPECT_NEAR(frames[20000 * 2 + 1], -0.5f, 1e-3);
}

TEST_F(LTDestinationRecording, AFileThatCannotBeMadeRecordsNothing) {
    auto destination = std::make_shared<LTDestinationUnit>(LTAudioComponentDescription::getGenericOutputDescription());
    destination->setInputFormat(au::StreamDescription::float32(44100, 2));
    destination->setOutputFormat(au::StreamDescription::float32(44100, 2));
    engine->loadUnit(destination, [](std::optional<fnd::Error>) {});
    // The parent folder does not exist, so the first candidate counts as free and the file cannot
    // be created. The test also shows that recording does not create missing folders.
    destination->beginRecording(fnd::Url::fileURLWithPath((folder / "missing" / "take").string()));
    destination->endRecording();
    EXPECT_FALSE(std::filesystem::exists(folder / "missing"));
    EXPECT_TRUE(destination->recordingPath().empty());
}

} // namespace

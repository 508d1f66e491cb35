/*
 * Checks an audio file class that delivers float channels, by comparing what it reads, writes or
 * plays with tones known in advance. In most tests a ToneRecipe describes the signal,
 * TemporaryMediaFolder writes it to a file, and the file is read back through readFrames. Where
 * samples must match, toneSample gives the expected value for a channel and frame index, so an
 * offset of one frame shows up as a difference. Lossy formats are judged by frequency and RMS
 * difference instead. The remaining tests cover channel order, refused settings and playback
 * through an offline engine.
 */
#include "platform/media/ProcessingFormatFile.h"

#include "platform/audio/units/BufferListStorage.h"
#include "platform/audio/units/Engine.h"
#include "platform/audio/units/PlayerNode.h"
#include "platform/media/Demuxer.h"
#include "platform/media/testsupport/TemporaryMediaFolder.h"

extern "C" {
#include <libavutil/channel_layout.h>
}

#include <gtest/gtest.h>

#include <cmath>

namespace media {
namespace {

using test::TemporaryMediaFolder;
using test::ToneRecipe;

// A failed open is recorded without ending the test, and the pointer is handed back as it is.
// Callers therefore use ASSERT_TRUE on the result before touching it.
std::shared_ptr<ProcessingFormatFile> openForReading(const std::string& path) {
    std::shared_ptr<ProcessingFormatFile> file;
    EXPECT_EQ(ProcessingFormatFile::openForReading(fnd::Url::fileURLWithPath(path), file), au::kNoErr) << path;
    return file;
}

// Reads frames of every channel through the reader interface.
std::vector<std::vector<float>> readFrames(ProcessingFormatFile& file, int64_t start, uint32_t frames,
                                           uint32_t* got = nullptr) {
    au::BufferListStorage storage;
    storage.allocate(file.processingFormat(), frames);
    uint32_t read = 0;
    EXPECT_EQ(file.read(start, frames, storage.list(), &read), au::kNoErr);
    if (got) {
        *got = read;
    }
    std::vector<std::vector<float>> channels;
    for (uint32_t c = 0; c < file.channelCount(); ++c) {
        // Only the frames actually delivered are copied, so near the end of a file the vectors are
        // shorter than the request. The copy is needed because the storage is gone once this
        // function returns.
        channels.emplace_back(storage.list().floats(c), storage.list().floats(c) + read);
    }
    return channels;
}

// Compares only the length both vectors share. Neither may be empty, since the mean would then
// divide zero by zero.
double rmsDifference(const std::vector<float>& a, const std::vector<float>& b) {
    double sum = 0;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        sum += (a[i] - b[i]) * (a[i] - b[i]);
    }
    return std::sqrt(sum / static_cast<double>(std::min(a.size(), b.size())));
}

struct ReadCase {
    const char* name;
    // The muxer name FFmpeg knows, which can differ from the file extension in name: "aac" is
    // written by "adts" and "m4a" by "ipod".
    const char* container;
    bool exact; // PCM and lossless: sample for sample the tone
    uint32_t fileType;
};

class ReadingFormats : public ::testing::TestWithParam<ReadCase> {
protected:
    TemporaryMediaFolder folder;
};

// The file is read by a jump, then from the start, then past its end. The middle part differs by
// codec: exact formats are compared with the formula, lossy ones with their own sequential
// decoding.
TEST_P(ReadingFormats, ReadsFloatChannelsAtTheFilesRateFromAnyFrame) {
    const ReadCase& c = GetParam();
    ToneRecipe recipe;
    recipe.container = c.container;
    recipe.sampleRate = 48000;
    recipe.seconds = 2.0;
    auto file = openForReading(folder.tone(std::string("tone.") + c.name, recipe));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->processingFormat(), au::StreamDescription::float32(48000, 2));
    EXPECT_EQ(file->channelLayout().tag(), au::kChannelLayoutTagStereo);
    EXPECT_EQ(file->fileFormatSettings().fileType, c.fileType);
    if (c.exact) {
        EXPECT_EQ(file->length(), 96000);
    } else {
        // Lossy codecs work in whole blocks and may add delay and padding, so the length may be
        // off by 4096 frames either way, from 91904 to 100096.
        EXPECT_NEAR(static_cast<double>(file->length()), 96000, 2 * 2048);
    }

    // Deliberately awkward: 61234 is no multiple of 1024, 1152 or 1536, so the jump lands inside a
    // codec frame of AAC, MP3 or AC-3 and the reader has to drop the frames before it.
    const int64_t seekTo = 61234;
    auto jumped = readFrames(*file, seekTo, 4096);
    // Coming after the jump, this read also requires the reader to go backwards.
    auto fromStart = readFrames(*file, 0, 4096);
    if (c.exact) {
        for (int ch = 0; ch < 2; ++ch) {
            // Every seventh frame is enough to notice a shift and keeps the loop short.
            for (int64_t i = 0; i < 4096; i += 7) {
                ASSERT_NEAR(fromStart[ch][i], test::toneSample(recipe, ch, i), 1e-4) << i;
                ASSERT_NEAR(jumped[ch][i], test::toneSample(recipe, ch, seekTo + i), 1e-4) << i;
            }
        }
    } else {
        // A jump lands where reading on from the start lands, within what the codec's warm-up changes.
        std::vector<float> sequential;
        // Continues where fromStart ended and collects the frames from seekTo on. The block at
        // 57344 reaches past 61234, so it is used from offset 3890 and gives 206 frames; the last
        // block, at 61440, is cut to 3890 frames and used whole. Together they make the 4096
        // frames the jump should have delivered.
        for (int64_t at = 4096; at < seekTo + 4096; at += 4096) {
            auto block = readFrames(*file, at, static_cast<uint32_t>(std::min<int64_t>(4096, seekTo + 4096 - at)));
            if (at + 4096 > seekTo) {
                sequential.insert(sequential.end(), block[0].begin() + (seekTo - at > 0 ? seekTo - at : 0),
                                  block[0].end());
            }
        }
        // Without this check, resize would fill a short vector with zeros and the comparison below
        // would run against invented silence.
        ASSERT_GE(sequential.size(), 2048u);
        sequential.resize(2048);
        std::vector<float> jumpedHead(jumped[0].begin(), jumped[0].begin() + 2048);
        EXPECT_LT(rmsDifference(sequential, jumpedHead), 0.02);
        // The RMS check above looks at the first channel only, so the pitch of both channels is
        // checked against the recipe here.
        EXPECT_NEAR(test::estimateFrequency(jumped[0].data(), 4096, 48000), test::toneFrequency(recipe, 0), 2.0);
        EXPECT_NEAR(test::estimateFrequency(jumped[1].data(), 4096, 48000), test::toneFrequency(recipe, 1), 2.0);
    }

    // The end: fewer frames, then none.
    uint32_t got = 0;
    // Running into the end is not an error: readFrames expects kNoErr, and the count alone tells
    // that 100 of 4096 frames were left. A read starting exactly at the length succeeds as well,
    // with a count of zero.
    readFrames(*file, file->length() - 100, 4096, &got);
    EXPECT_EQ(got, 100u);
    readFrames(*file, file->length(), 4096, &got);
    EXPECT_EQ(got, 0u);
}

// The name serves as file extension and as test name suffix, so it must be unique and made of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(Formats, ReadingFormats,
                         ::testing::Values(ReadCase{"wav", "wav", true, kAudioFileWAVEType},
                                           ReadCase{"aiff", "aiff", true, kAudioFileAIFFType},
                                           ReadCase{"caf", "caf", true, kAudioFileCAFType},
                                           ReadCase{"flac", "flac", true, kAudioFileFLACType},
                                           ReadCase{"mp3", "mp3", false, kAudioFileMP3Type},
                                           ReadCase{"aac", "adts", false, kAudioFileAAC_ADTSType},
                                           ReadCase{"m4a", "ipod", false, kAudioFileM4AType},
                                           ReadCase{"ac3", "ac3", false, kAudioFileAC3Type}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ChannelLayouts, TheFourMpeg51OrdersAreNamedByTagAndOthersByDescriptions) {
    struct Case {
        std::vector<uint32_t> labels;
        uint32_t tag;
    };
    // The last row swaps the first two labels of order A. That order has no tag of its own here,
    // so the layout has to list its channels one by one.
    const Case cases[] = {
        {{1, 2, 3, 4, 5, 6}, au::kChannelLayoutTagMPEG_5_1_A},
        {{1, 2, 5, 6, 3, 4}, au::kChannelLayoutTagMPEG_5_1_B},
        {{1, 3, 2, 5, 6, 4}, au::kChannelLayoutTagMPEG_5_1_C},
        {{3, 1, 2, 5, 6, 4}, au::kChannelLayoutTagMPEG_5_1_D},
        {{1, 2}, au::kChannelLayoutTagStereo},
        {{3}, au::kChannelLayoutTagMono},
        {{2, 1, 3, 4, 5, 6}, au::kChannelLayoutTagUseChannelDescriptions},
    };
    for (const Case& c : cases) {
        const au::ChannelLayout layout = Demuxer::layoutForLabels(c.labels);
        EXPECT_EQ(layout.tag(), c.tag);
        if (c.tag == au::kChannelLayoutTagUseChannelDescriptions) {
            ASSERT_EQ(layout.numberChannelDescriptions(), c.labels.size());
            // The first label given was 2, so the descriptions must keep the order of the input
            // and not sort it.
            EXPECT_EQ(layout.descriptions()[0].label, 2u);
        }
    }
}

TEST(ChannelLayouts, SurroundFilesKeepEachChannelsIdentity) {
    TemporaryMediaFolder folder;
    struct Case {
        const char* name;
        const char* container;
        uint64_t mask;
    };
    // FFmpeg decodes 5.1 in the MPEG A order (L R C LFE Ls Rs) whether the file says side or back surrounds.
    const Case cases[] = {{"wav", "wav", AV_CH_LAYOUT_5POINT1_BACK},
                          {"flac", "flac", AV_CH_LAYOUT_5POINT1},
                          {"ac3", "ac3", AV_CH_LAYOUT_5POINT1}};
    for (const Case& c : cases) {
        ToneRecipe recipe;
        recipe.container = c.container;
        recipe.channels = 6;
        recipe.channelMask = c.mask;
        recipe.sampleRate = 48000;
        // Each channel gets a pitch of its own, so two swapped channels would fail the frequency
        // check below even if the layout tag were right.
        recipe.frequencies = {300, 500, 700, 60, 1100, 1300};
        auto file = openForReading(folder.tone(std::string("surround.") + c.name, recipe));
        ASSERT_TRUE(file);
        EXPECT_EQ(file->channelLayout().tag(), au::kChannelLayoutTagMPEG_5_1_A) << c.name;
        ASSERT_EQ(file->channelCount(), 6u);
        // Starts 0.2 seconds in, away from the codec's start, and takes another 0.2 seconds. That
        // holds 12 periods of the 60 Hz tone, the slowest one. The tolerance of one percent means
        // 0.6 Hz there and 13 Hz for the 1300 Hz channel.
        auto channels = readFrames(*file, 9600, 9600);
        for (int ch = 0; ch < 6; ++ch) {
            // The low-frequency channel of AC-3 is band-limited to 120 Hz; 60 Hz passes.
            EXPECT_NEAR(test::estimateFrequency(channels[ch].data(), 9600, 48000), recipe.frequencies[ch],
                        recipe.frequencies[ch] * 0.01)
                << c.name << " channel " << ch;
        }
    }
}

struct WriteCase {
    const char* name;
    AudioFileSettings settings;
    // Largest difference allowed per sample. It has to exceed one quantisation step: about 3.1e-5
    // for 16 bits and 1.2e-7 for 24 bits, hence 1e-4 and 1e-6. The 32-bit CAF case allows none at
    // all.
    double tolerance;
};

class WritingFormats : public ::testing::TestWithParam<WriteCase> {};

TEST_P(WritingFormats, WrittenFramesReadBackWithTheirSettings) {
    const WriteCase& c = GetParam();
    TemporaryMediaFolder folder;
    // The case name becomes the suffix, so "out.flac16" has no usual extension and the type has to
    // come from the settings.
    const fnd::Url url = fnd::Url::fileURLWithPath(folder.path(std::string("out.") + c.name));
    std::shared_ptr<ProcessingFormatFile> file;
    ASSERT_EQ(ProcessingFormatFile::openForWriting(url, c.settings, file), au::kNoErr);
    EXPECT_TRUE(file->isWritable());
    // Callers hand over 32-bit float whatever sample format the file stores; only rate and channel
    // count follow the settings.
    EXPECT_EQ(file->processingFormat(), au::StreamDescription::float32(c.settings.sampleRate, c.settings.channels));
    ToneRecipe tone;
    tone.sampleRate = static_cast<int>(c.settings.sampleRate);
    au::BufferListStorage storage;
    storage.allocate(file->processingFormat(), 1000);
    // Writes three blocks of one continuous tone: block 2 starts at frame 2000 of the formula, not
    // at zero. Reading all 3000 frames back in one go then shows frames lost or repeated where
    // blocks meet.
    for (int block = 0; block < 3; ++block) {
        for (uint32_t ch = 0; ch < c.settings.channels; ++ch) {
            for (int i = 0; i < 1000; ++i) {
                storage.list().floats(ch)[i] = test::toneSample(tone, static_cast<int>(ch), block * 1000 + i);
            }
        }
        ASSERT_EQ(file->write(storage.list(), 1000), au::kNoErr);
    }
    // The length must already count the written frames while the file is still open.
    EXPECT_EQ(file->length(), 3000);
    // The file has to be closed before it is opened again for reading below, so that everything is
    // on disk. After that, a write must be refused instead of being ignored.
    ASSERT_EQ(file->close(), au::kNoErr);
    EXPECT_EQ(file->write(storage.list(), 1), kAudioFileNotOpenError);

    auto back = openForReading(url.path());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->length(), 3000);
    EXPECT_EQ(back->fileFormatSettings(), c.settings);
    auto channels = readFrames(*back, 0, 3000);
    for (uint32_t ch = 0; ch < c.settings.channels; ++ch) {
        for (int i = 0; i < 3000; ++i) {
            ASSERT_NEAR(channels[ch][i], test::toneSample(tone, static_cast<int>(ch), i), c.tolerance) << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Settings, WritingFormats,
    ::testing::Values(WriteCase{"wav", {kAudioFileWAVEType, au::kFormatLinearPCM, 44100, 2, 16, false}, 1e-4},
                      WriteCase{"aiff", {kAudioFileAIFFType, au::kFormatLinearPCM, 48000, 1, 24, false}, 1e-6},
                      WriteCase{"caf", {kAudioFileCAFType, au::kFormatLinearPCM, 96000, 2, 32, true}, 0},
                      WriteCase{"flac16", {kAudioFileFLACType, kAudioFormatFLAC, 44100, 2, 16, false}, 1e-4},
                      WriteCase{"flac24", {kAudioFileFLACType, kAudioFormatFLAC, 88200, 6, 24, false}, 1e-6}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ProcessingFormatFile, SettingsItCannotHonourFailClearly) {
    TemporaryMediaFolder folder;
    struct Case {
        AudioFileSettings settings;
        OSStatus expected;
    };
    // The refused combinations are 32-bit FLAC, FLAC inside WAVE, no channels, a fractional rate
    // and a depth of 12 bits. The MP3 row expects a different status, because there the container
    // is refused and not the data format.
    const Case cases[] = {
        {{kAudioFileFLACType, kAudioFormatFLAC, 44100, 2, 32, true}, kAudioFileUnsupportedDataFormatError},
        {{kAudioFileFLACType, kAudioFormatFLAC, 44100, 2, 32, false}, kAudioFileUnsupportedDataFormatError},
        {{kAudioFileWAVEType, kAudioFormatFLAC, 44100, 2, 16, false}, kAudioFileUnsupportedDataFormatError},
        {{kAudioFileWAVEType, au::kFormatLinearPCM, 44100, 0, 16, false}, kAudioFileUnsupportedDataFormatError},
        {{kAudioFileWAVEType, au::kFormatLinearPCM, 44100.5, 2, 16, false}, kAudioFileUnsupportedDataFormatError},
        {{kAudioFileWAVEType, au::kFormatLinearPCM, 44100, 2, 12, false}, kAudioFileUnsupportedDataFormatError},
        {{kAudioFileMP3Type, au::kFormatLinearPCM, 44100, 2, 16, false}, kAudioFileUnsupportedFileTypeError},
    };
    for (const Case& c : cases) {
        std::shared_ptr<ProcessingFormatFile> file;
        EXPECT_EQ(ProcessingFormatFile::openForWriting(fnd::Url::fileURLWithPath(folder.path("x")), c.settings, file),
                  c.expected);
        // A refused open must leave the caller's pointer empty, along with the error.
        EXPECT_FALSE(file);
    }
    std::shared_ptr<ProcessingFormatFile> file;
    // Missing parent folders are not created; the open fails with the permissions status.
    EXPECT_EQ(ProcessingFormatFile::openForWriting(fnd::Url::fileURLWithPath(folder.path("no/such/folder/x.wav")),
                                                   AudioFileSettings{}, file),
              kAudioFilePermissionsError);
}

TEST(ProcessingFormatFile, PlaysInAPlayerNode) {
    TemporaryMediaFolder folder;
    ToneRecipe recipe;
    recipe.container = "flac";
    recipe.sampleRate = 48000;
    auto file = openForReading(folder.tone("tone.flac", recipe));
    ASSERT_TRUE(file);
    au::Engine engine;
    // In manual mode the test pulls the audio through renderOffline, so no device or real time is
    // involved. The engine and the player's output both take the file's format, which lets the
    // rendered samples be compared directly with the tone.
    ASSERT_EQ(engine.enableManualRenderingMode(file->processingFormat(), 1024), au::kNoErr);
    auto player = au::PlayerNode::make();
    ASSERT_EQ(engine.attach(player), au::kNoErr);
    ASSERT_EQ(player->audioUnit()->setStreamFormat(au::kScopeOutput, 0, file->processingFormat()), au::kNoErr);
    ASSERT_EQ(engine.connect(player, engine.outputNode(), 0, 0), au::kNoErr);
    int completions = 0;
    // Schedules 2000 frames starting at frame 1000 of the file, so output frame i must equal tone
    // frame 1000 + i.
    ASSERT_EQ(player->scheduleSegment(file, 1000, 2000, [&] { ++completions; }), au::kNoErr);
    ASSERT_EQ(engine.start(), au::kNoErr);
    player->play();
    au::BufferList list(2);
    std::vector<float> left;
    // Three blocks give 3072 frames. The segment ends 976 frames into the second one, which leaves
    // its remainder and a full third block of silence.
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(engine.renderOffline(1024, list), au::kNoErr);
        left.insert(left.end(), list.floats(0), list.floats(0) + 1024);
    }
    for (int i = 0; i < 2000; i += 13) {
        ASSERT_NEAR(left[i], test::toneSample(recipe, 0, 1000 + i), 1e-4) << i;
    }
    // Index 2000 is the first frame after the segment and must be exact silence, not a stray extra
    // sample.
    EXPECT_EQ(left[2000], 0.0f);
    EXPECT_EQ(completions, 1);
}

} // namespace
} // namespace media

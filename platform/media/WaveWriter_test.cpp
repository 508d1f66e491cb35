/*
 * Checks a WaveWriter by writing into a temporary folder and opening the result again with
 * ProcessingFormatFile, so that the file itself is judged and not only the status codes. The tests
 * follow the writer's order of calls: create() with the file's channel count, setClientFormat(),
 * write(), then close(), after which readBack() decodes the file into one vector per channel. One
 * test covers rate and channel conversion, one an exact copy at the same rate, and one the
 * requests that are refused.
 */
#include "platform/media/WaveWriter.h"

#include "platform/audio/units/BufferListStorage.h"
#include "platform/media/ProcessingFormatFile.h"
#include "platform/media/testsupport/TemporaryMediaFolder.h"

#include <gtest/gtest.h>

#include <fstream>

namespace media {
namespace {

using test::TemporaryMediaFolder;
using test::ToneRecipe;

// Besides decoding, this checks the file's type, float flag and bit depth. It uses EXPECT because
// a gtest ASSERT cannot return from a function that has a result; a file that does not open gives
// an empty vector, on which the callers' channel count check then stops.
std::vector<std::vector<float>> readBack(const std::string& path, double* rate = nullptr) {
    std::shared_ptr<ProcessingFormatFile> file;
    EXPECT_EQ(ProcessingFormatFile::openForReading(fnd::Url::fileURLWithPath(path), file), au::kNoErr);
    if (!file) {
        return {};
    }
    EXPECT_EQ(file->fileFormatSettings().fileType, kAudioFileWAVEType);
    EXPECT_TRUE(file->fileFormatSettings().isFloat);
    EXPECT_EQ(file->fileFormatSettings().bitDepth, 32u);
    if (rate) {
        *rate = file->sampleRate();
    }
    au::BufferListStorage storage(file->processingFormat(), static_cast<uint32_t>(file->length()));
    uint32_t got = 0;
    EXPECT_EQ(file->read(0, static_cast<uint32_t>(file->length()), storage.list(), &got), au::kNoErr);
    std::vector<std::vector<float>> channels;
    // The channels are cut to the frames actually read, not to the length asked for, so a short
    // read shows up as a wrong size.
    for (uint32_t c = 0; c < file->channelCount(); ++c) {
        channels.emplace_back(storage.list().floats(c), storage.list().floats(c) + got);
    }
    return channels;
}

TEST(WaveWriter, ConvertsTheClientsRateAndChannelsIntoA44100HzFloatFile) {
    TemporaryMediaFolder folder;
    const std::string path = folder.path("capture.wav");
    std::ofstream(path) << "an older recording of that name";
    std::unique_ptr<WaveWriter> writer;
    ASSERT_EQ(WaveWriter::create(fnd::Url::fileURLWithPath(path), 2, writer), au::kNoErr);
    // Three client channels at 48 kHz, handed over interleaved in uneven pieces as a capturing ring would.
    ASSERT_EQ(writer->setClientFormat(au::StreamDescription::float32(48000, 3, true)), au::kNoErr);
    ToneRecipe tone;
    tone.sampleRate = 48000;
    tone.frequencies = {1000, 2000, 3000};
    std::vector<float> interleaved;
    for (int64_t i = 0; i < 48000; ++i) {
        for (int c = 0; c < 3; ++c) {
            interleaved.push_back(test::toneSample(tone, c, i));
        }
    }
    // The pieces grow with the position: at 0 takes 333 frames, at 333 takes 666, at 999 takes
    // 1332. The modulo keeps them to 5332 at most, and the minimum cuts the last one to what is
    // left of the 48000.
    for (uint32_t at = 0; at < 48000;) {
        const uint32_t n = std::min<uint32_t>(48000 - at, 333 + at % 5000);
        ASSERT_EQ(writer->write(interleaved.data() + static_cast<size_t>(at) * 3, n), au::kNoErr);
        at += n;
    }
    ASSERT_EQ(writer->close(), au::kNoErr);
    EXPECT_EQ(writer->write(interleaved.data(), 1), kAudioFileNotOpenError);

    double rate = 0;
    auto channels = readBack(path, &rate);
    ASSERT_EQ(channels.size(), 2u); // the third client channel is dropped
    EXPECT_EQ(rate, 44100);
    EXPECT_NEAR(static_cast<double>(channels[0].size()), 44100, 2); // flushed on close: nothing held back
    // Frames 4410 to 39690 are the middle 0.8 s of the second; 0.1 s is left out at each end,
    // where a rate converter's start and finish could disturb the crossings.
    EXPECT_NEAR(test::estimateFrequency(channels[0].data() + 4410, 35280, 44100), 1000, 0.5);
    EXPECT_NEAR(test::estimateFrequency(channels[1].data() + 4410, 35280, 44100), 2000, 0.5);
}

TEST(WaveWriter, WritesSameRateBufferListsSampleForSampleAndSilencesMissingChannels) {
    TemporaryMediaFolder folder;
    const std::string path = folder.path("mono.wav");
    std::unique_ptr<WaveWriter> writer;
    ASSERT_EQ(WaveWriter::create(fnd::Url::fileURLWithPath(path), 2, writer), au::kNoErr);
    ASSERT_EQ(writer->setClientFormat(au::StreamDescription::float32(44100, 1)), au::kNoErr);
    au::BufferListStorage storage(au::StreamDescription::float32(44100, 1), 512);
    // i / 512 has an exact float value, so the samples read back can be compared for equality.
    for (int i = 0; i < 512; ++i) {
        storage.list().floats(0)[i] = static_cast<float>(i) / 512.0f;
    }
    ASSERT_EQ(writer->write(storage.list(), 512), au::kNoErr);
    EXPECT_EQ(writer->framesWritten(), 512u);
    ASSERT_EQ(writer->close(), au::kNoErr);
    auto channels = readBack(path);
    ASSERT_EQ(channels.size(), 2u);
    ASSERT_EQ(channels[0].size(), 512u);
    for (int i = 0; i < 512; ++i) {
        ASSERT_EQ(channels[0][i], static_cast<float>(i) / 512.0f);
        ASSERT_EQ(channels[1][i], 0.0f);
    }
}

TEST(WaveWriter, RefusesWhatItCannotCreate) {
    TemporaryMediaFolder folder;
    std::unique_ptr<WaveWriter> writer;
    EXPECT_EQ(WaveWriter::create(fnd::Url::fileURLWithPath(folder.path("no/folder/x.wav")), 2, writer),
              kAudioFilePermissionsError);
    EXPECT_EQ(WaveWriter::create(fnd::Url::fileURLWithPath(folder.path("x.wav")), 0, writer),
              kAudioFileUnsupportedDataFormatError);
    EXPECT_EQ(WaveWriter::create(*fnd::Url::parse("http://127.0.0.1/x.wav"), 2, writer),
              kAudioFileUnsupportedFileTypeError);
    // None of the three refusals may leave a writer behind. The same x.wav then works with two
    // channels, so it was the zero count that was refused.
    EXPECT_FALSE(writer);
    ASSERT_EQ(WaveWriter::create(fnd::Url::fileURLWithPath(folder.path("x.wav")), 2, writer), au::kNoErr);
    au::StreamDescription integer = au::StreamDescription::float32(44100, 2, true);
    integer.formatFlags = au::kFormatFlagIsSignedInteger | au::kFormatFlagIsPacked;
    integer.bitsPerChannel = 16;
    EXPECT_EQ(writer->setClientFormat(integer), kAudioFileUnsupportedDataFormatError);
}

} // namespace
} // namespace media

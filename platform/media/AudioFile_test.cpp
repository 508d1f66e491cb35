/*
 * Makes real tone files in a temporary folder, opens them through AudioFile and compares
 * properties and packets with what the recipe and the codec imply. One parameterized test takes
 * several containers down the same path, and single tests cover stored samples, constant bit rate,
 * refused input, property errors and MP3 trimming. The last one also sends its file through
 * ProcessingFormatFile and Asset, which must agree on the length. Tests that read from a file
 * first assert that opening gave one, since the helper returns null on failure.
 */
#include "platform/media/AudioFile.h"

#include "platform/audio/units/BufferListStorage.h"
#include "platform/media/Asset.h"
#include "platform/media/ProcessingFormatFile.h"
#include "platform/media/testsupport/TemporaryMediaFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

namespace media {
namespace {

using test::TemporaryMediaFolder;
using test::ToneRecipe;

// Gives null when opening fails. The status, when asked for, is written on success as well.
std::unique_ptr<AudioFile> openFile(const std::string& path, uint32_t hint = 0, OSStatus* status = nullptr) {
    std::unique_ptr<AudioFile> file;
    const OSStatus result = AudioFile::openURL(fnd::Url::fileURLWithPath(path), hint, file);
    if (status) {
        *status = result;
    }
    return file;
}

// The size goes in as the room offered and must come back unchanged, so T has to be exactly as
// wide as the property. A failure doesn't stop the test: the caller goes on with whatever value
// holds, zero if nothing was written.
template <typename T> T property(AudioFile& file, AudioFilePropertyId id) {
    T value{};
    uint32_t size = sizeof(T);
    EXPECT_EQ(file.getProperty(id, &size, &value), au::kNoErr) << au::fourccToString(id);
    EXPECT_EQ(size, sizeof(T));
    return value;
}

// The name serves as file extension and test name, while the container goes to the recipe. They
// differ where the two vocabularies do, as with "aac" and "adts".
struct FormatCase {
    const char* name;
    const char* container;
    uint32_t fileType;
    uint32_t formatId;
    uint32_t framesPerPacket;
    bool pcm;
};

class AudioFileFormats : public ::testing::TestWithParam<FormatCase> {
protected:
    TemporaryMediaFolder folder;
};

TEST_P(AudioFileFormats, AnswersTheGraphPathsPropertiesAndReadsPackets) {
    const FormatCase& c = GetParam();
    ToneRecipe recipe;
    recipe.container = c.container;
    const std::string path = folder.tone(std::string("tone.") + c.name, recipe);
    // The file player's open passes 'm4af' whatever the file is: the content decides.
    auto file = openFile(path, kAudioFileM4AType);
    ASSERT_TRUE(file);

    EXPECT_EQ(property<uint32_t>(*file, kAudioFilePropertyFileFormat), c.fileType);
    const auto format = property<au::StreamDescription>(*file, kAudioFilePropertyDataFormat);
    EXPECT_EQ(format.formatId, c.formatId);
    EXPECT_EQ(format.sampleRate, 44100);
    EXPECT_EQ(format.channelsPerFrame, 2u);
    EXPECT_EQ(format.framesPerPacket, c.framesPerPacket);
    // A tenth of a second is 4410 frames, which leaves room for encoder delay and padding.
    EXPECT_NEAR(property<double>(*file, kAudioFilePropertyEstimatedDuration), 1.0, 0.1);

    const auto packets = property<uint64_t>(*file, kAudioFilePropertyAudioDataPacketCount);
    const auto table = property<PacketTableInfo>(*file, kAudioFilePropertyPacketTableInfo);
    // PCM has one frame per packet and no encoder delay, so one second gives exact counts. A frame
    // is 2 channels of 2 bytes, hence 4.
    if (c.pcm) {
        EXPECT_EQ(format.bitsPerChannel, 16u);
        EXPECT_EQ(format.bytesPerFrame, 4u);
        EXPECT_EQ(packets, 44100u);
        EXPECT_EQ(table.numberValidFrames, 44100);
    } else {
        // Lossy files are as long as the tone within the encoder's delay and padding.
        EXPECT_NEAR(static_cast<double>(table.numberValidFrames), 44100, 2 * 2048);
        // Whole packets must have room for the valid frames. For MP3, 44100 / 1152 = 38.3, so at
        // least 39 packets are needed, holding 44928 frames.
        EXPECT_GE(static_cast<int64_t>(packets) * std::max<uint32_t>(c.framesPerPacket, 1), table.numberValidFrames);
        EXPECT_GE(table.primingFrames, 0);
        EXPECT_GE(table.remainderFrames, 0);
    }

    // Packets read back are the file's bytes, described one by one.
    std::vector<uint8_t> buffer(64 * 1024);
    std::vector<PacketDescription> descriptions(16);
    uint32_t bytes = static_cast<uint32_t>(buffer.size());
    // Long packets make for few of them: 44100 FLAC frames at 4608 each fill about 10. Asking for
    // 16 there would run past the end, and the count could not match.
    const auto asked = static_cast<uint32_t>(std::min<uint64_t>(packets, 16));
    uint32_t count = asked;
    ASSERT_EQ(file->readPacketData(false, &bytes, descriptions.data(), 0, &count, buffer.data()), au::kNoErr);
    EXPECT_EQ(count, asked);
    uint32_t described = 0;
    for (uint32_t i = 0; i < count; ++i) {
        // Offsets count from the start of the buffer, and packets lie back to back, so each one
        // starts where the sizes before it add up to.
        EXPECT_EQ(descriptions[i].startOffset, described);
        described += descriptions[i].dataByteSize;
    }
    EXPECT_EQ(described, bytes);

    // The first read overwrote both in-out values, so they are set again. Packets count from 0,
    // which makes the index equal to the packet count the first one past the end.
    count = 4;
    bytes = static_cast<uint32_t>(buffer.size());
    EXPECT_EQ(
        file->readPacketData(false, &bytes, descriptions.data(), static_cast<int64_t>(packets), &count, buffer.data()),
        kAudioFileEndOfFileError);
    EXPECT_EQ(count, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, AudioFileFormats,
    ::testing::Values(FormatCase{"wav", "wav", kAudioFileWAVEType, au::kFormatLinearPCM, 1, true},
                      FormatCase{"aiff", "aiff", kAudioFileAIFFType, au::kFormatLinearPCM, 1, true},
                      FormatCase{"caf", "caf", kAudioFileCAFType, au::kFormatLinearPCM, 1, true},
                      FormatCase{"flac", "flac", kAudioFileFLACType, kAudioFormatFLAC, 4608, false},
                      FormatCase{"mp3", "mp3", kAudioFileMP3Type, kAudioFormatMPEGLayer3, 1152, false},
                      FormatCase{"aac", "adts", kAudioFileAAC_ADTSType, kAudioFormatMPEG4AAC, 1024, false},
                      FormatCase{"m4a", "ipod", kAudioFileM4AType, kAudioFormatMPEG4AAC, 1024, false},
                      FormatCase{"ac3", "ac3", kAudioFileAC3Type, kAudioFormatAC3, 1536, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AudioFile, PcmPacketsAreTheSamplesAsStored) {
    TemporaryMediaFolder folder;
    ToneRecipe recipe;
    const std::string path = folder.tone("tone.wav", recipe);
    auto file = openFile(path);
    ASSERT_TRUE(file);
    // Room for 10 stereo frames: 20 samples, 40 bytes. At 4 bytes a packet, that cuts the 100
    // packets asked for down to 10.
    std::vector<int16_t> samples(2 * 10);
    uint32_t bytes = static_cast<uint32_t>(samples.size() * 2);
    uint32_t count = 100; // more than fits: the byte room decides
    ASSERT_EQ(file->readPacketData(false, &bytes, nullptr, 1000, &count, samples.data()), au::kNoErr);
    EXPECT_EQ(count, 10u);
    for (int i = 0; i < 10; ++i) {
        // Packet 1000 is frame 1000 in PCM, so the expected tone starts there too. The tolerance
        // is about three 16-bit steps.
        EXPECT_NEAR(samples[2 * i] / 32767.0, test::toneSample(recipe, 0, 1000 + i), 1e-4);
        EXPECT_NEAR(samples[2 * i + 1] / 32767.0, test::toneSample(recipe, 1, 1000 + i), 1e-4);
    }
}

TEST(AudioFile, CbrMp3PacketsAreEvenlySizedFrames) {
    TemporaryMediaFolder folder;
    ToneRecipe recipe;
    recipe.container = "mp3";
    recipe.bitRate = 128000;
    auto file = openFile(folder.tone("cbr.mp3", recipe));
    ASSERT_TRUE(file);
    const auto maximum = property<uint32_t>(*file, kAudioFilePropertyMaximumPacketSize);
    // 1152 x 128000 / 8 / 44100 = 417.96: frames are 417 or 418 bytes with the padding bit.
    EXPECT_EQ(maximum, 418u);
    const auto bytes = property<uint64_t>(*file, kAudioFilePropertyAudioDataByteCount);
    const auto packets = property<uint64_t>(*file, kAudioFilePropertyAudioDataPacketCount);
    // A second of tone has about 40 packets, so half a byte each lets the total stray by only some
    // 20 bytes.
    EXPECT_NEAR(static_cast<double>(bytes) / static_cast<double>(packets), 417.96, 0.5);
}

TEST(AudioFile, RefusesWhatIsNotAnAudioFile) {
    TemporaryMediaFolder folder;
    const std::string text = folder.path("notes.txt");
    std::ofstream(text) << "just some words, no audio at all\n";
    const std::string empty = folder.path("empty.wav");
    // The braces matter: with parentheses this would declare a variable called empty. The
    // temporary stream closes at once and leaves a file of zero bytes.
    std::ofstream{empty};
    struct Case {
        fnd::Url url;
        OSStatus expected;
    };
    const Case cases[] = {
        {fnd::Url::fileURLWithPath(folder.path("missing.wav")), kAudioFileFileNotFoundError},
        {fnd::Url::fileURLWithPath(text), kAudioFileUnsupportedFileTypeError},
        {fnd::Url::fileURLWithPath(empty), kAudioFileUnsupportedFileTypeError},
        {fnd::Url::fileURLWithPath(folder.path("")), kAudioFileUnsupportedFileTypeError}, // a folder
        {*fnd::Url::parse("http://127.0.0.1/tone.mp3"), kAudioFileUnsupportedFileTypeError},
    };
    for (const Case& c : cases) {
        std::unique_ptr<AudioFile> file;
        EXPECT_EQ(AudioFile::openURL(c.url, 0, file), c.expected) << c.url.absoluteString();
        // A failed open must leave the caller's pointer empty.
        EXPECT_FALSE(file);
    }
}

TEST(AudioFile, PropertyCallsCheckSizesAndNames) {
    TemporaryMediaFolder folder;
    auto file = openFile(folder.tone("tone.wav", ToneRecipe{}));
    ASSERT_TRUE(file);
    // Half of the double's 8 bytes.
    uint32_t size = 4;
    double duration = 0;
    EXPECT_EQ(file->getProperty(kAudioFilePropertyEstimatedDuration, &size, &duration), kAudioFileBadPropertySizeError);
    uint32_t value = 0;
    size = 4;
    EXPECT_EQ(file->getProperty(au::fourcc("xxxx"), &size, &value), kAudioFileUnsupportedPropertyError);
    uint32_t infoSize = 0;
    // Starts as true, so the check below proves that the call wrote it.
    bool writable = true;
    EXPECT_EQ(file->getPropertyInfo(kAudioFilePropertyDataFormat, &infoSize, &writable), au::kNoErr);
    EXPECT_EQ(infoSize, 40u);
    EXPECT_FALSE(writable);
    file->close();
    // The right size again, so that only the closed file can be the reason for the error.
    size = 8;
    EXPECT_EQ(file->getProperty(kAudioFilePropertyEstimatedDuration, &size, &duration), kAudioFileNotOpenError);
}

} // namespace
} // namespace media

namespace media {
namespace {

TEST(AudioFile, Mp3EncoderDelayAndPaddingAreNotPartOfTheSound) {
    TemporaryMediaFolder folder;
    ToneRecipe recipe;
    recipe.container = "mp3";
    recipe.seconds = 0.3;
    const std::string path = folder.tone("short.mp3", recipe);
    constexpr int64_t kFrames = 13230; // 0.3 s at 44.1 kHz, as FFmpeg's own tool decodes it

    auto file = openFile(path);
    ASSERT_TRUE(file);
    const auto table = property<PacketTableInfo>(*file, kAudioFilePropertyPacketTableInfo);
    // The sound doesn't fill whole packets: 12 of 1152 frames hold 13824, so an untrimmed count
    // would be at least 594 too high.
    EXPECT_EQ(table.numberValidFrames, kFrames);
    EXPECT_NEAR(property<double>(*file, kAudioFilePropertyEstimatedDuration), 0.3, 0.001);

    std::shared_ptr<ProcessingFormatFile> decoded;
    ASSERT_EQ(ProcessingFormatFile::openForReading(fnd::Url::fileURLWithPath(path), decoded), au::kNoErr);
    // The read below counts back from this length, so a mismatch ends the test here.
    ASSERT_EQ(decoded->length(), kFrames);
    au::BufferListStorage storage;
    storage.allocate(decoded->processingFormat(), 256);
    uint32_t read = 0;
    // The tone goes on to the last frame: no padding of silence stands in for it.
    ASSERT_EQ(decoded->read(kFrames - 256, 256, storage.prepare(256), &read), au::kNoErr);
    ASSERT_EQ(read, 256u);
    // A tone crosses zero, so single samples prove nothing; the peak over 256 frames, about 5.8
    // ms, does.
    float loudest = 0;
    for (uint32_t i = 0; i < 256; ++i) {
        loudest = std::max(loudest, std::abs(storage.channel(0)[i]));
    }
    EXPECT_GT(loudest, 0.1f);

    // Tighter than the check above: 0.0001 s is about 4 frames.
    EXPECT_NEAR(Asset::assetWithURL(fnd::Url::fileURLWithPath(path))->durationSeconds(), 0.3, 0.0001);
}

} // namespace
} // namespace media

/*
 * Checks that files which tempt a parser to read far too much are opened, read and sought with
 * little memory and the right answers. One group of tests appends a huge run of zeros to short
 * tones in several containers and takes each through the three ways of opening it: AudioFile,
 * ProcessingFormatFile and Asset. The other test builds a WAVE file that could pass for MP4 and
 * reads it both as a file and as a stream. Memory is judged by how far the process's peak grows
 * during a test.
 */
#include "platform/media/MediaReadBudget.h"

#include "platform/audio/units/BufferListStorage.h"
#include "platform/media/Asset.h"
#include "platform/media/AudioFile.h"
#include "platform/media/AudioFileStream.h"
#include "platform/media/ProcessingFormatFile.h"
#include "platform/media/testsupport/TemporaryMediaFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace media {
namespace {

using test::TemporaryMediaFolder;
using test::ToneRecipe;

// The tail is 256 MiB and the peak may grow by less than 100 MiB, so a reader that kept the whole
// tail in memory would fail.
constexpr off_t kTail = 256LL * 1024 * 1024;
constexpr long kPeakLimitKiB = 100 * 1024;

// The peak is a high-water mark that never falls. The difference between two calls shows only
// growth beyond what the process had already reached, so memory reused below that mark does not
// count. Linux gives it in KiB.
long peakKiB() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The address sanitizer holds freed memory back in its quarantine (256 MB), so there the process's peak says nothing
// of what reading kept, and it is not checked.
void expectPeakWithinBudget(long before) {
#if !defined(__SANITIZE_ADDRESS__)
    EXPECT_LT(peakKiB() - before, kPeakLimitKiB);
#else
    (void)before;
#endif
}

// A half-finished or preallocated download: the file goes on with a long run of zeros the disk does not hold.
void addSparseTail(const std::string& path) {
    // Opened at its end, so the position is the file's size. Truncating to a larger size extends
    // the file with zeros without writing them.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    const off_t size = static_cast<off_t>(in.tellg());
    ASSERT_EQ(::truncate(path.c_str(), size + kTail), 0);
}

struct TailCase {
    // Serves as the file's extension and as the test's name; container is what the tone is encoded
    // into.
    const char* name;
    const char* container;
    double seconds;
    int64_t lengthTolerance; // lossy containers state their length only as well as the encoder's frames
};

class ZeroTail : public ::testing::TestWithParam<TailCase> {
protected:
    TemporaryMediaFolder folder;
};

// Either outcome is accepted at each opening: the file is refused as invalid, or it opens with the
// length of the real audio. A length that counts the tail is a failure.
TEST_P(ZeroTail, OpensReadsAndSeeksWithinTheBudgetAndKeepsTheAudiosLength) {
    const TailCase& c = GetParam();
    ToneRecipe recipe;
    recipe.container = c.container;
    recipe.seconds = c.seconds;
    const std::string path = folder.tone(std::string("tail.") + c.name, recipe);
    addSparseTail(path);
    // The length in frames without the tail: 0.3 seconds at 44100 Hz would be 13230.
    const auto expected = static_cast<int64_t>(c.seconds * recipe.sampleRate);
    const long before = peakKiB();

    std::unique_ptr<AudioFile> file;
    const OSStatus opened = AudioFile::openURL(fnd::Url::fileURLWithPath(path), 0, file);
    if (opened == au::kNoErr) {
        PacketTableInfo table{};
        uint32_t size = sizeof table;
        if (file->getProperty(kAudioFilePropertyPacketTableInfo, &size, &table) == au::kNoErr) {
            EXPECT_NEAR(static_cast<double>(table.numberValidFrames), static_cast<double>(expected),
                        static_cast<double>(c.lengthTolerance));
        }
    } else {
        EXPECT_EQ(opened, kAudioFileInvalidFileError);
    }
    // Each reader is released before the next one opens, so the peak is not the sum of several.
    file.reset();

    std::shared_ptr<ProcessingFormatFile> decoded;
    const OSStatus readable = ProcessingFormatFile::openForReading(fnd::Url::fileURLWithPath(path), decoded);
    if (readable == au::kNoErr) {
        EXPECT_NEAR(static_cast<double>(decoded->length()), static_cast<double>(expected),
                    static_cast<double>(c.lengthTolerance));
        // Reads from the far end and back to the start seek through the tail's budget each time.
        au::BufferListStorage storage;
        storage.allocate(decoded->processingFormat(), 4096);
        uint32_t read = 0;
        // The end comes first, so the next two reads must seek backwards. For audio shorter than
        // 100 frames the first position would be negative, and the max below turns it into 0.
        for (int64_t at : {decoded->length() - 100, int64_t{0}, decoded->length() / 2}) {
            EXPECT_EQ(decoded->read(std::max<int64_t>(at, 0), 64, storage.prepare(64), &read), au::kNoErr);
        }
        // After the tail ended a step, seeking back still finds the sound.
        float loudest = 0;
        // The storage now holds the last read, from the middle of the audio, where the tone must
        // be heard and not silence.
        for (uint32_t i = 0; i < 64; ++i) {
            loudest = std::max(loudest, std::abs(storage.channel(0)[i]));
        }
        EXPECT_GT(loudest, 0.1f);
    } else {
        EXPECT_EQ(readable, kAudioFileInvalidFileError);
    }
    decoded.reset();

    auto asset = Asset::assetWithURL(fnd::Url::fileURLWithPath(path));
    const double seconds = asset->durationSeconds();
    // Zero stands for a length the asset could not tell, which is allowed; a wrong length is not.
    EXPECT_TRUE(seconds == 0 || std::abs(seconds - c.seconds) < 0.1) << seconds;

    expectPeakWithinBudget(before);
}

// The lossy formats may be off by one codec frame, 1152 samples for MP3 and 1024 for AAC, while
// FLAC and WAVE must match exactly.
INSTANTIATE_TEST_SUITE_P(Formats, ZeroTail,
                         ::testing::Values(TailCase{"mp3", "mp3", 0.1, 1152}, TailCase{"flac", "flac", 0.2, 0},
                                           TailCase{"m4a", "ipod", 0.3, 1024}, TailCase{"wav", "wav", 0.3, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// RIFF bytes whose size field reads "ftyp": a reader that takes them for MP4 finds a 1.38 GB first box.
std::vector<uint8_t> riffWithMp4Box() {
    std::vector<uint8_t> bytes;
    auto put = [&](const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        bytes.insert(bytes.end(), b, b + n);
    };
    // Writes the bytes one by one, lowest first, so the header is right whatever the byte order of
    // the machine.
    auto le32 = [&](uint32_t v) {
        const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
        put(b, 4);
    };
    auto le16 = [&](uint16_t v) {
        const uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
        put(b, 2);
    };
    // Read as MP4, the first four letters are a big-endian box size, 0x52494646 or 1380533830
    // bytes, and the next four are the box type. Read as RIFF, those same four are merely a wrong
    // size.
    put("RIFFftypWAVEfmt ", 16);
    // The format chunk describes 16-bit stereo PCM: 4 bytes a frame, so 44100 * 4 = 176400 bytes a
    // second.
    le32(16);
    le16(1);
    le16(2);
    le32(44100);
    le32(44100 * 4);
    le16(4);
    le16(16);
    put("data", 4);
    le32(44100 * 4);
    // One second of silence, as the data chunk's size states. With the 44 header bytes the whole
    // file is 176444 bytes.
    bytes.resize(bytes.size() + 44100 * 4, 0);
    return bytes;
}

TEST(MediaReadBudget, ARiffFileCarryingAnMp4BoxIsReadAsTheRiffFileItSaysItIs) {
    TemporaryMediaFolder folder;
    const std::vector<uint8_t> bytes = riffWithMp4Box();
    const std::string path = folder.path("riff-ftyp.wav");
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before it is opened below.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    const long before = peakKiB();

    std::unique_ptr<AudioFile> file;
    ASSERT_EQ(AudioFile::openURL(fnd::Url::fileURLWithPath(path), 0, file), au::kNoErr);
    uint32_t type = 0;
    uint32_t size = sizeof type;
    EXPECT_EQ(file->getProperty(kAudioFilePropertyFileFormat, &size, &type), au::kNoErr);
    // Opening is not enough: the file must also be recognised as WAVE.
    EXPECT_EQ(type, kAudioFileWAVEType);

    struct Seen {
        uint64_t bytes = 0;
    } seen;
    std::unique_ptr<AudioFileStream> stream;
    ASSERT_EQ(AudioFileStream::open(
                  &seen, [](void*, AudioFileStream*, AudioFilePropertyId, uint32_t*) {},
                  [](void* client, uint32_t n, uint32_t, const void*, const PacketDescription*) {
                      static_cast<Seen*>(client)->bytes += n;
                  },
                  0, stream),
              au::kNoErr);
    // The same bytes go to the stream parser in a single call, which has only the content to go
    // by, with no path or extension.
    EXPECT_EQ(stream->parseBytes(static_cast<uint32_t>(bytes.size()), bytes.data(), 0), au::kNoErr);
    // The audio bytes must arrive in full and without the header: 176400, not 176444.
    EXPECT_EQ(seen.bytes, 44100u * 4);

    expectPeakWithinBudget(before);
}

} // namespace
} // namespace media

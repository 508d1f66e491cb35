/*
 * Builds files whose headers claim more than they hold, or that end in a long run of zeros, and
 * checks that the decoder and the asset both answer the real length. Each case in the table makes
 * its file in a temporary folder, and the parameterised test opens it, compares lengths, listens
 * for the tone and bounds the bytes read. Two further tests cover paths that are not regular files
 * and a file cut short during reading.
 */
#include "platform/media/HeaderClamp.h"

#include "platform/media/Asset.h"
#include "platform/media/DecodedStream.h"
#include "platform/media/testsupport/TemporaryMediaFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace media {
namespace {

using test::TemporaryMediaFolder;
using test::ToneRecipe;

constexpr int kRate = 44100;
constexpr int64_t kGiB = 1LL << 30;
// Whatever a file claims, answering it may read no more than the reader's steps allow; a claim that was believed
// would read gigabytes.
constexpr int64_t kMostBytesRead = 96LL << 20;

// Bytes this process has read from files so far.
int64_t bytesReadByProcess() {
    // Linux counts in rchar what read calls return, whether or not it came from disk, so zeros
    // read from a sparse hole count too. The answer is 0 when the entry cannot be found.
    std::ifstream io("/proc/self/io");
    std::string key;
    int64_t value = 0;
    while (io >> key >> value) {
        if (key == "rchar:") {
            return value;
        }
    }
    return 0;
}

// Loads the whole file into memory, so it is for the short encoded tones, not for files grown to
// gigabytes.
std::vector<uint8_t> readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void writeAll(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void putLittle(std::vector<uint8_t>& bytes, uint64_t value, int size) {
    for (int i = 0; i < size; ++i) {
        bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
}

// A 16-bit stereo WAVE (or RF64, with a ds64 chunk) holding `frames` frames of a tone, with whatever sizes its
// header is made to claim.
std::vector<uint8_t> wave(bool rf64, uint64_t riffSize, uint64_t dataSize, int64_t frames, uint64_t ds64Data = 0,
                          uint64_t ds64Samples = 0) {
    // Without ds64 the header takes 12 + 24 + 8 = 44 bytes, which the expected length of the
    // sparse case subtracts. The sizes are written as given and never checked against `frames`.
    std::vector<uint8_t> b;
    auto put = [&](const char* text) {
        for (int i = 0; i < 4; ++i) {
            b.push_back(static_cast<uint8_t>(text[i]));
        }
    };
    put(rf64 ? "RF64" : "RIFF");
    // In an RF64 file the 32-bit sizes hold all ones, which sends the reader to the 64-bit ones in
    // ds64.
    putLittle(b, rf64 ? 0xFFFFFFFF : riffSize, 4);
    put("WAVE");
    if (rf64) {
        put("ds64");
        // Three 8-byte sizes and a 4-byte table count, here zero, make 28.
        putLittle(b, 28, 4);
        putLittle(b, riffSize, 8);
        putLittle(b, ds64Data, 8);
        putLittle(b, ds64Samples, 8);
        putLittle(b, 0, 4);
    }
    put("fmt ");
    putLittle(b, 16, 4);
    putLittle(b, 1, 2);
    putLittle(b, 2, 2);
    putLittle(b, kRate, 4);
    putLittle(b, kRate * 4, 4);
    putLittle(b, 4, 2);
    putLittle(b, 16, 2);
    put("data");
    putLittle(b, rf64 ? 0xFFFFFFFF : dataSize, 4);
    for (int64_t i = 0; i < frames; ++i) {
        // The peak of 12000 is about 0.37 of full scale, well above the 0.1 the length test looks
        // for.
        const auto sample = static_cast<int16_t>(12000 * std::sin(2 * M_PI * 440 * static_cast<double>(i) / kRate));
        putLittle(b, static_cast<uint16_t>(sample), 2);
        putLittle(b, static_cast<uint16_t>(sample), 2);
    }
    return b;
}

// Overwrites bytes of a file made by the encoder where `find` says, in place.
void rewrite(const std::string& path, const std::function<void(std::vector<uint8_t>&)>& edit) {
    std::vector<uint8_t> bytes = readAll(path);
    edit(bytes);
    writeAll(path, bytes);
}

void growSparse(const std::string& path, int64_t size) {
    // Growing a file with truncate adds zeros without writing them, so gigabytes cost next to no
    // disk space on a file system with sparse files. A failed assertion returns from this helper
    // alone, not from the test.
    ASSERT_EQ(::truncate(path.c_str(), size), 0);
}

struct LyingCase {
    // Becomes part of the test's name, so it must be unique and made of letters and digits.
    const char* name;
    // Makes the file in the folder and answers its path.
    std::function<std::string(const TemporaryMediaFolder&)> make;
    double seconds;   // the length the file really holds
    double tolerance; // seconds; lossy frames end on their own grid
};

// GoogleTest finds this overload by argument type and prints the name in place of the raw bytes of
// the case.
void PrintTo(const LyingCase& c, std::ostream* os) {
    *os << c.name;
}

std::string tone(const TemporaryMediaFolder& folder, const char* name, const char* container, double seconds) {
    ToneRecipe recipe;
    recipe.container = container;
    recipe.seconds = seconds;
    return folder.tone(name, recipe);
}

const LyingCase kLyingCases[] = {
    {"SparseWaveClaimingFourGiB",
     [](const TemporaryMediaFolder& folder) {
         const std::string path = folder.path("huge.wav");
         // Just 4410 frames of tone are written, but the zeros after them lie inside the data
         // chunk and count as sound. The all-ones size is read as "up to the end of the file", so
         // the expected length is (4 GiB - 44) / 4 = 1073741813 frames, about 24348 seconds.
         writeAll(path, wave(false, 0xFFFFFFFF, 0xFFFFFFFF, kRate / 10));
         growSparse(path, 4 * kGiB);
         return path;
     },
     static_cast<double>((4 * kGiB - 44) / 4) / kRate, 0.001},
    {"WaveDataClaimingAGigabyte",
     [](const TemporaryMediaFolder& folder) {
         const std::string path = folder.path("short.wav");
         // The chunk holds 22050 * 4 = 88200 bytes, and the claimed gigabyte is cut to that.
         writeAll(path, wave(false, kGiB, kGiB, kRate / 2));
         return path;
     },
     0.5, 0.001},
    {"Rf64Ds64ClaimingSixteenGiB",
     [](const TemporaryMediaFolder& folder) {
         const std::string path = folder.path("rf64.wav");
         // The claims agree with each other, 16 GiB being 4 Gi samples of 4 bytes, so they can be
         // disproved only by the file's size. The clamp brings them down to 88200 bytes and 22050
         // samples.
         writeAll(path, wave(true, 16 * kGiB, 16 * kGiB, kRate / 2, 16 * kGiB, 4 * kGiB));
         return path;
     },
     0.5, 0.001},
    {"WaveWithTwoGiBZeroTail",
     [](const TemporaryMediaFolder& folder) {
         const std::string path = tone(folder, "tail.wav", "wav", 0.3);
         // The zeros stand where a chunk name is due after the data chunk, and there the clamp
         // ends the file.
         growSparse(path, 2 * kGiB);
         return path;
     },
     0.3, 0.001},
    {"Mp3WithTwoGiBZeroTail",
     [](const TemporaryMediaFolder& folder) {
         const std::string path = tone(folder, "tail.mp3", "mp3", 0.3);
         // The clamp sets no earlier end for MP3, so the length must hold with the whole tail in
         // view. The tolerance is just over one packet of 1152 frames, 0.026 seconds.
         growSparse(path, 2 * kGiB);
         return path;
     },
     0.3, 0.03},
    {"FlacWithTwoGiBZeroTail",
     [](const TemporaryMediaFolder& folder) {
         const std::string path = tone(folder, "tail.flac", "flac", 0.3);
         // The clamp bounds the frames from the stream info. If the smallest block were 4096,
         // 13230 samples would give 13230 / 4096 + 2 = 5 frames, and the file would end after
         // twice 5 of the largest frame size.
         growSparse(path, 2 * kGiB);
         return path;
     },
     0.3, 0.001},
    {"AdtsWithTwoGiBZeroTail",
     [](const TemporaryMediaFolder& folder) {
         const std::string path = tone(folder, "tail.aac", "adts", 0.3);
         // ADTS has no total length in its header, and its zero layer bits make the clamp's MP3
         // check turn it away. The tolerance is about two packets of 1024 frames.
         growSparse(path, 2 * kGiB);
         return path;
     },
     0.3, 0.05},
    {"CafWithTwoGiBZeroTail",
     [](const TemporaryMediaFolder& folder) {
         const std::string path = tone(folder, "tail.caf", "caf", 0.3);
         // The clamp finds this end only when the data chunk states its size; a size of -1 means
         // sound up to the end of the file.
         growSparse(path, 2 * kGiB);
         return path;
     },
     0.3, 0.001},
    {"FlacStreamInfoClaimingDaysOfSamples",
     [](const TemporaryMediaFolder& folder) {
         const std::string path = tone(folder, "lying.flac", "flac", 0.5);
         rewrite(path, [](std::vector<uint8_t>& b) {
             // STREAMINFO follows "fLaC" and its block header; the sample count is its last 36 bits before the MD5.
             b[8 + 13] |= 0x0f;
             // With the four low bits set above, the count becomes 2^36 - 1, about 18 days at 44.1
             // kHz. The clamp turns it into zero, "unknown", and keeps the upper four bits of the
             // first byte, which belong to the sample size.
             std::memset(b.data() + 8 + 14, 0xff, 4);
         });
         return path;
     },
     0.5, 0.001},
    {"Mp3InfoFrameClaimingABillionFrames",
     [](const TemporaryMediaFolder& folder) {
         const std::string path = tone(folder, "lying.mp3", "mp3", 0.5);
         rewrite(path, [](std::vector<uint8_t>& b) {
             // The info frame need not be at the start, as a tag can come before it. The bound
             // leaves room for the name, the flags and the count.
             for (size_t i = 0; i + 12 < std::min<size_t>(b.size(), 8192); ++i) {
                 if (!std::memcmp(&b[i], "Xing", 4) || !std::memcmp(&b[i], "Info", 4)) {
                     // Big-endian 1,000,000,000, placed after the 4-byte name and the 4-byte
                     // flags.
                     const uint8_t claim[4] = {0x3b, 0x9a, 0xca, 0x00};
                     std::memcpy(&b[i + 8], claim, 4);
                     return;
                 }
             }
             // Reached when no info frame was found, so that an unaltered file cannot pass for a
             // lying one.
             ADD_FAILURE() << "no info frame";
         });
         return path;
     },
     0.5, 0.06},
};

class LyingFile : public ::testing::TestWithParam<LyingCase> {
protected:
    // GoogleTest makes a new fixture for each case, so no case sees another's files.
    TemporaryMediaFolder folder;
};

TEST_P(LyingFile, DecoderAndAssetAnswerTheLengthTheFileHoldsWithoutReadingTheClaim) {
    const LyingCase& c = GetParam();
    const std::string path = c.make(folder);
    // Taken after the file is made, since rewriting one reads it as well.
    const int64_t before = bytesReadByProcess();

    std::unique_ptr<DecodedStream> stream;
    ASSERT_EQ(DecodedStream::open(path, stream), au::kNoErr);
    EXPECT_NEAR(static_cast<double>(stream->length()) / kRate, c.seconds, c.tolerance);
    // The first frames are the tone, not a claim's silence.
    std::vector<float> left(256), right(256);
    float* out[] = {left.data(), right.data()};
    uint32_t read = 0;
    // Frames 1024 to 1279 lie within the tone even in the sparse case with its 4410 frames, and
    // span more than two periods of 440 Hz.
    ASSERT_EQ(stream->read(1024, 256, out, &read), au::kNoErr);
    EXPECT_EQ(read, 256u);
    EXPECT_GT(*std::max_element(left.begin(), left.end()), 0.1f);
    stream.reset();

    auto asset = Asset::assetWithURL(fnd::Url::fileURLWithPath(path));
    ASSERT_TRUE(asset->loadMetadataNow().ok());
    EXPECT_NEAR(asset->durationSeconds(), c.seconds, c.tolerance);

    // One budget covers both the decoder and the asset.
    EXPECT_LT(bytesReadByProcess() - before, kMostBytesRead);
}

INSTANTIATE_TEST_SUITE_P(Claims, LyingFile, ::testing::ValuesIn(kLyingCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Opening a FIFO to read normally blocks until a writer comes, and /dev/zero never ends, so a
// reader that did not check the file type first could hang here. This is a plain test without the
// fixture, hence its own folder.
TEST(LyingFile, FifosAndDevicesAreRefusedAsNotRegularFilesWithoutWaiting) {
    TemporaryMediaFolder folder;
    const std::string fifo = folder.path("pipe.wav");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {fifo, std::string("/dev/zero")}) {
        std::unique_ptr<DecodedStream> stream;
        EXPECT_EQ(DecodedStream::open(path, stream), kAudioFileUnsupportedFileTypeError) << path;
        auto asset = Asset::assetWithURL(fnd::Url::fileURLWithPath(path));
        const fnd::Status status = asset->loadMetadataNow();
        ASSERT_FALSE(status.ok()) << path;
        EXPECT_EQ(status.error().localizedDescription(), "The file is not a regular file.");
        EXPECT_EQ(asset->durationSeconds(), 0);
    }
}

TEST(LyingFile, AFileCutWhileBeingReadEndsWithAnErrorNotSilence) {
    TemporaryMediaFolder folder;
    const std::string path = tone(folder, "cut.flac", "flac", 20);
    std::unique_ptr<DecodedStream> stream;
    ASSERT_EQ(DecodedStream::open(path, stream), au::kNoErr);
    const int64_t length = stream->length();
    std::vector<float> left(kRate), right(kRate);
    float* out[] = {left.data(), right.data()};
    uint32_t read = 0;
    // A first read succeeds while the file is whole, so the later error can be put down to the
    // cut.
    ASSERT_EQ(stream->read(0, 4096, out, &read), au::kNoErr);

    ASSERT_EQ(::truncate(path.c_str(), 64 * 1024), 0);
    OSStatus status = au::kNoErr;
    int64_t at = 4096;
    // Reads a second at a time until an error or the length announced before the cut.
    while (status == au::kNoErr && at < length) {
        status = stream->read(at, kRate, out, &read);
        at += read;
    }
    EXPECT_EQ(status, kAudioFileInvalidFileError);
    // A reader that filled the missing part with silence would reach the full length. The bound
    // relies on 64 KiB holding less than half of the 20 seconds.
    EXPECT_LT(at, length / 2);
}

} // namespace
} // namespace media

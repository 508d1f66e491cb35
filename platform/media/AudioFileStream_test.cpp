/*
 * Runs the stream parser, and the converter fed by it, over generated tone files, one hand-built
 * RF64 file and a few hand-written PCM batches. Parser callbacks run inside parseBytes and find
 * their object through the client data pointer, so a Recorder or Pipeline is filled by the time
 * the call returns. The parser tests compare such a recording with a reference: a parse in a
 * single call, the offsets AudioFile reports, or known bytes. The conversion tests join both
 * halves: the data format notice creates the converter, and packets then pass through it by way of
 * supplyOnce. That notice therefore has to come before the first packets.
 */
#include "platform/media/AudioFileStream.h"

#include "platform/media/AudioConverter.h"
#include "platform/media/testsupport/TemporaryMediaFolder.h"

#include <gtest/gtest.h>

#include <cmath>

#include <fstream>
#include <iterator>
#include <random>

namespace media {
namespace {

using test::TemporaryMediaFolder;
using test::ToneRecipe;

// Gives an empty vector when the file cannot be opened, because the iterator is then at its end
// from the start.
std::vector<uint8_t> readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Everything a parser told its client, in order.
struct Recorder {
    std::vector<uint32_t> notices;
    std::vector<std::vector<uint8_t>> packets;
    std::vector<uint32_t> packetFrames;
    uint64_t pcmBytes = 0;
    std::vector<uint8_t> pcm;

    static void property(void* self, AudioFileStream*, AudioFilePropertyId id, uint32_t*) {
        static_cast<Recorder*>(self)->notices.push_back(id);
    }
    // Copies what it is handed, so that comparisons made after parsing do not depend on the
    // parser's own buffers.
    static void packetsProc(void* self, uint32_t bytes, uint32_t count, const void* data,
                            const PacketDescription* descriptions) {
        auto& r = *static_cast<Recorder*>(self);
        const auto* p = static_cast<const uint8_t*>(data);
        // Without descriptions the bytes are constant-size PCM. They are joined into one run, so
        // where one delivery ends and the next begins has no effect on a comparison.
        if (!descriptions) {
            r.pcm.insert(r.pcm.end(), p, p + bytes);
            return;
        }
        for (uint32_t i = 0; i < count; ++i) {
            // A failed ASSERT leaves only this callback: the rest of the batch goes unrecorded,
            // the test is marked as failed and parsing carries on.
            ASSERT_LE(descriptions[i].startOffset + descriptions[i].dataByteSize, bytes);
            r.packets.emplace_back(p + descriptions[i].startOffset,
                                   p + descriptions[i].startOffset + descriptions[i].dataByteSize);
            r.packetFrames.push_back(descriptions[i].variableFramesInPacket);
        }
    }
};

// The recorder's address becomes the client data, so the recorder must outlive all use of the
// parser. The check is an EXPECT because ASSERT macros cannot be used in a function that returns a
// value.
std::unique_ptr<AudioFileStream> openParser(Recorder& recorder, uint32_t hint) {
    std::unique_ptr<AudioFileStream> parser;
    EXPECT_EQ(AudioFileStream::open(&recorder, &Recorder::property, &Recorder::packetsProc, hint, parser), au::kNoErr);
    return parser;
}

// Feeds bytes in random chunks of 1 byte to 8 KiB.
void feedInChunks(AudioFileStream& parser, const std::vector<uint8_t>& bytes, size_t from, uint32_t seed,
                  bool discontinuity = false) {
    // A fixed seed repeats the same chunk sizes on a given standard library, so a failure tied to
    // one split can be reproduced.
    std::mt19937 random(seed);
    std::uniform_int_distribution<size_t> size(1, 8192);
    bool first = true;
    for (size_t at = from; at < bytes.size();) {
        // The last chunk is cut to what is left: 10000 bytes with draws of 8000 and 5000 are fed
        // as 8000 and then 2000.
        const size_t n = std::min(bytes.size() - at, size(random));
        // Only the first chunk may carry the discontinuity flag. Repeating it would drop the
        // partial frame at each chunk boundary, and frames that straddle two chunks would be lost.
        ASSERT_EQ(parser.parseBytes(static_cast<uint32_t>(n), bytes.data() + at,
                                    first && discontinuity ? kAudioFileStreamParseFlagDiscontinuity : 0),
                  au::kNoErr);
        first = false;
        at += n;
    }
}

// The name serves both as file extension and as test name suffix. The format id is the expected
// data format; only the StreamFormats test looks at it, so other suites may leave it 0.
struct StreamCase {
    const char* name;
    const char* container;
    uint32_t hint;
    uint32_t formatId;
};

class StreamFormats : public ::testing::TestWithParam<StreamCase> {
protected:
    TemporaryMediaFolder folder;
};

// Parses the file in one call as the reference, then again in three random chunkings. Notices must
// match in order and number, packets and PCM byte for byte.
TEST_P(StreamFormats, AnyChunkingGivesTheSamePacketsAndNotices) {
    const StreamCase& c = GetParam();
    ToneRecipe recipe;
    recipe.container = c.container;
    recipe.seconds = 2;
    recipe.tags = {{"title", "Chunks"}};
    const auto bytes = readAll(folder.tone(std::string("tone.") + c.name, recipe));
    ASSERT_FALSE(bytes.empty());

    Recorder whole;
    auto parser = openParser(whole, c.hint);
    ASSERT_EQ(parser->parseBytes(static_cast<uint32_t>(bytes.size()), bytes.data(), 0), au::kNoErr);
    au::StreamDescription format;
    // The size goes in as the room available and may come back changed, so it is set afresh before
    // the next property is read.
    uint32_t size = sizeof format;
    ASSERT_EQ(parser->getProperty(kAudioFileStreamPropertyDataFormat, &size, &format), au::kNoErr);
    EXPECT_EQ(format.formatId, c.formatId);
    EXPECT_EQ(format.sampleRate, 44100);
    EXPECT_EQ(format.channelsPerFrame, 2u);
    // Framed formats fill the packets and PCM fills the byte run; a parse that delivered neither
    // would make the comparisons below pass with nothing to compare.
    EXPECT_FALSE(whole.packets.empty() && whole.pcm.empty());
    ASSERT_FALSE(whole.notices.empty());
    // Ready has to be the last notice of the whole parse, so a client that waits for it can rely
    // on no further property being announced later.
    EXPECT_EQ(whole.notices.back(), kAudioFileStreamPropertyReadyToProducePackets);
    int64_t dataOffset = -1;
    size = sizeof dataOffset;
    EXPECT_EQ(parser->getProperty(kAudioFileStreamPropertyDataOffset, &size, &dataOffset), au::kNoErr);
    EXPECT_GE(dataOffset, 0);

    for (uint32_t seed : {1u, 2u, 3u}) {
        Recorder chunked;
        auto again = openParser(chunked, c.hint);
        feedInChunks(*again, bytes, 0, seed);
        EXPECT_EQ(chunked.notices, whole.notices) << "seed " << seed;
        EXPECT_EQ(chunked.packets.size(), whole.packets.size()) << "seed " << seed;
        // The sizes are compared first to give a readable failure. Wrapping the comparison in
        // EXPECT_TRUE keeps a mismatch from printing the packets' contents.
        EXPECT_TRUE(chunked.packets == whole.packets) << "seed " << seed;
        EXPECT_TRUE(chunked.pcm == whole.pcm) << "seed " << seed;
    }
}

// The first three are frame streams and the last three containers; of these, WAVE and CAF deliver
// PCM while MPEG-4 delivers described packets. Names must be unique and alphanumeric, because the
// generator below turns them into test names.
INSTANTIATE_TEST_SUITE_P(Formats, StreamFormats,
                         ::testing::Values(StreamCase{"mp3", "mp3", kAudioFileMP3Type, kAudioFormatMPEGLayer3},
                                           StreamCase{"aac", "adts", kAudioFileAAC_ADTSType, kAudioFormatMPEG4AAC},
                                           StreamCase{"ac3", "ac3", kAudioFileAC3Type, kAudioFormatAC3},
                                           StreamCase{"m4a", "ipod", kAudioFileM4AType, kAudioFormatMPEG4AAC},
                                           StreamCase{"wav", "wav", kAudioFileWAVEType, au::kFormatLinearPCM},
                                           StreamCase{"caf", "caf", kAudioFileCAFType, au::kFormatLinearPCM}),
                         [](const auto& info) { return std::string(info.param.name); });

class Discontinuities : public ::testing::TestWithParam<StreamCase> {};

// Takes packet k's offset from a complete parse, then makes a second parser jump there. What it
// delivers after the jump must equal the tail of the reference packets, with nothing made up from
// bytes on both sides of the jump.
TEST_P(Discontinuities, AfterAJumpFramingStartsAgainAtTheNextWholeFrame) {
    const StreamCase& c = GetParam();
    TemporaryMediaFolder folder;
    ToneRecipe recipe;
    recipe.container = c.container;
    recipe.seconds = 2;
    const auto bytes = readAll(folder.tone(std::string("tone.") + c.name, recipe));
    Recorder whole;
    auto reference = openParser(whole, c.hint);
    ASSERT_EQ(reference->parseBytes(static_cast<uint32_t>(bytes.size()), bytes.data(), 0), au::kNoErr);
    int64_t dataOffset = 0;
    uint32_t size = sizeof dataOffset;
    ASSERT_EQ(reference->getProperty(kAudioFileStreamPropertyDataOffset, &size, &dataOffset), au::kNoErr);
    const size_t k = whole.packets.size() / 2;
    int64_t packetOffset = 0;
    uint32_t flags = 0;
    // The offset counts from the start of the audio data, not of the file, which is why the data
    // offset is added back before it is used as a position in the bytes.
    ASSERT_EQ(reference->seek(static_cast<int64_t>(k), &packetOffset, &flags), au::kNoErr);
    EXPECT_EQ(flags, 0u); // parsed already: exact

    // Some of the start, then a jump to packet k (as a seek restarts a download), then to the middle of a frame.
    for (int64_t into : {int64_t{0}, int64_t{5}}) {
        Recorder jumped;
        auto parser = openParser(jumped, c.hint);
        // The parser first gets the file's start and 3000 bytes of audio, so it is already in step
        // with the frames when the jump comes, and any frame broken off here must not be completed
        // with bytes from after it.
        feedInChunks(*parser, std::vector<uint8_t>(bytes.begin(), bytes.begin() + dataOffset + 3000), 0, 7);
        const size_t before = jumped.packets.size();
        feedInChunks(*parser, bytes, static_cast<size_t>(dataOffset + packetOffset + into), 9, true);
        // Landing exactly on packet k delivers it; landing 5 bytes inside loses it and starts with
        // the next. With 80 packets k is 40, so 40 packets are expected in the first case and 39
        // in the second.
        const size_t first = into == 0 ? k : k + 1;
        // This has to be an ASSERT: the comparison below takes its length from the jumped packets
        // alone and would read past the reference if there were more of them.
        ASSERT_EQ(jumped.packets.size() - before, whole.packets.size() - first) << "into " << into;
        EXPECT_TRUE(std::equal(jumped.packets.begin() + static_cast<std::ptrdiff_t>(before), jumped.packets.end(),
                               whole.packets.begin() + static_cast<std::ptrdiff_t>(first)));
    }
}

INSTANTIATE_TEST_SUITE_P(Frames, Discontinuities,
                         ::testing::Values(StreamCase{"mp3", "mp3", kAudioFileMP3Type, kAudioFormatMPEGLayer3},
                                           StreamCase{"aac", "adts", kAudioFileAAC_ADTSType, kAudioFormatMPEG4AAC}),
                         [](const auto& info) { return std::string(info.param.name); });

// HE-AAC carries an AAC core at half its output rate, so a 24000 Hz core must be listed first as
// 48000 Hz HE-AAC and then as plain AAC at 24000 Hz.
TEST(AudioFileStream, AnnouncesHeAacInTheFormatListRichestFirst) {
    TemporaryMediaFolder folder;
    ToneRecipe recipe;
    recipe.container = "ipod";
    recipe.sampleRate = 24000;
    recipe.signalHeAac = true;
    const auto bytes = readAll(folder.tone("he.m4a", recipe));
    Recorder recorder;
    auto parser = openParser(recorder, kAudioFileM4AType);
    feedInChunks(*parser, bytes, 0, 4);
    EXPECT_NE(std::find(recorder.notices.begin(), recorder.notices.end(), kAudioFileStreamPropertyFormatList),
              recorder.notices.end());
    // There is room for four items, so the returned size shows how many were written: two items of
    // 48 bytes, 96 in all.
    AudioFormatListItem items[4];
    uint32_t size = sizeof items;
    ASSERT_EQ(parser->getProperty(kAudioFileStreamPropertyFormatList, &size, items), au::kNoErr);
    ASSERT_EQ(size, 2 * sizeof(AudioFormatListItem));
    EXPECT_EQ(items[0].format.formatId, kAudioFormatMPEG4AAC_HE);
    EXPECT_EQ(items[0].format.sampleRate, 48000);
    EXPECT_EQ(items[1].format.formatId, kAudioFormatMPEG4AAC);
    EXPECT_EQ(items[1].format.sampleRate, 24000);
    uint32_t cookieSize = 0;
    EXPECT_EQ(parser->getPropertyInfo(kAudioFileStreamPropertyMagicCookieData, &cookieSize, nullptr), au::kNoErr);
    // An AudioSpecificConfig for plain AAC already takes 16 bits (5 for the object type, 4 for the
    // rate, 4 for the channels, 3 flags), so a shorter cookie could not describe the stream.
    EXPECT_GE(cookieSize, 2u);
}

// Uses AudioFile as an independent witness for the parser's packet offsets, then asks a half-fed
// parser about a packet it has not reached.
TEST(AudioFileStream, PacketOffsetsAreExactWhereParsedAndEstimatedBeyond) {
    TemporaryMediaFolder folder;
    ToneRecipe recipe;
    recipe.container = "mp3";
    recipe.bitRate = 128000;
    recipe.seconds = 3;
    const std::string path = folder.tone("cbr.mp3", recipe);
    const auto bytes = readAll(path);
    std::unique_ptr<AudioFile> file;
    ASSERT_EQ(AudioFile::openURL(fnd::Url::fileURLWithPath(path), 0, file), au::kNoErr);

    Recorder recorder;
    auto parser = openParser(recorder, kAudioFileMP3Type);
    feedInChunks(*parser, bytes, 0, 11);
    // The same offsets as reading the file's packets one after another.
    std::vector<PacketDescription> descriptions(recorder.packets.size());
    // Three seconds at 128 kbit/s are about 48000 bytes, so 1 MiB takes the whole file in one
    // read. Both counts passed below go in as limits and come back as what was read.
    std::vector<uint8_t> buffer(1 << 20);
    uint32_t count = static_cast<uint32_t>(descriptions.size());
    uint32_t read = static_cast<uint32_t>(buffer.size());
    ASSERT_EQ(file->readPacketData(false, &read, descriptions.data(), 0, &count, buffer.data()), au::kNoErr);
    ASSERT_EQ(count, recorder.packets.size());
    for (uint32_t i = 0; i < count; i += 7) {
        int64_t offset = -1;
        // Starts at 1, the estimated flag, so the check for 0 also proves that seek clears the
        // flag for an exact answer.
        uint32_t flags = 1;
        ASSERT_EQ(parser->seek(i, &offset, &flags), au::kNoErr);
        EXPECT_EQ(flags, 0u);
        // The read began at packet 0, so offsets into its buffer are also offsets from the start
        // of the audio data and can be compared directly.
        EXPECT_EQ(offset, descriptions[i].startOffset) << i;
    }
    uint64_t packetCount = 0;
    uint32_t size = sizeof packetCount;
    ASSERT_EQ(parser->getProperty(kAudioFileStreamPropertyAudioDataPacketCount, &size, &packetCount), au::kNoErr);
    EXPECT_EQ(packetCount, count); // from the encoder's info frame

    // Half an ADTS stream: the packets still to come are estimated.
    ToneRecipe adts = recipe;
    adts.container = "adts";
    const auto aac = readAll(folder.tone("tone.aac", adts));
    Recorder half;
    auto partial = openParser(half, kAudioFileAAC_ADTSType);
    ASSERT_EQ(partial->parseBytes(static_cast<uint32_t>(aac.size() / 2), aac.data(), 0), au::kNoErr);
    int64_t offset = 0;
    uint32_t flags = 0;
    // Ten packets past the last one delivered. The flags start at 0 here, so seek itself has to
    // set the estimated bit.
    ASSERT_EQ(partial->seek(static_cast<int64_t>(half.packets.size() + 10), &offset, &flags), au::kNoErr);
    EXPECT_EQ(flags, kAudioFileStreamSeekFlagOffsetIsEstimated);
    // The estimate must land near or beyond the point where the bytes stopped. It is only a lower
    // bound, with 4096 bytes of slack for the unfinished last frame and for averaging.
    EXPECT_GT(offset, static_cast<int64_t>(aac.size() / 2 - 4096));
}

// A container hint does not make the parser wait for ever: bytes without a WAVE header fail at
// once and deliver no packets.
TEST(AudioFileStream, RefusesBytesThatAreNotTheHintedContainer) {
    Recorder recorder;
    auto parser = openParser(recorder, kAudioFileWAVEType);
    const std::string garbage(64, 'x');
    EXPECT_EQ(parser->parseBytes(static_cast<uint32_t>(garbage.size()), garbage.data(), 0), kAudioFileInvalidFileError);
    EXPECT_TRUE(recorder.packets.empty());
    parser->close();
    // Once closed, the parser reports that it is not open, even though the previous parse had
    // already failed for another reason.
    EXPECT_EQ(parser->parseBytes(4, "abcd", 0), kAudioFileNotOpenError);
}

// An RF64 header's sample count is believed by FFmpeg as it stands; one whose byte count overflows (here to 32 bytes,
// as 0x4000000000000008 frames of four bytes) must not cut the sound short or be reported as the data's length.
TEST(AudioFileStream, AnRf64SampleCountNoFileCouldHoldLeavesTheLengthUnknown) {
    // Writes the lowest byte first, as RIFF fields require: 28 in four bytes becomes 1C 00 00 00.
    auto put = [](std::vector<uint8_t>& out, uint64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            out.push_back(static_cast<uint8_t>(value >> (8 * i)));
        }
    };
    auto tag = [](std::vector<uint8_t>& out, const char* name) { out.insert(out.end(), name, name + 4); };
    const uint64_t dataBytes = 400; // 100 frames of 16-bit stereo
    std::vector<uint8_t> file;
    tag(file, "RF64");
    // All ones in a 32-bit RF64 size field means that the real size is in the ds64 chunk. The data
    // chunk below does the same.
    put(file, 0xffffffff, 4);
    tag(file, "WAVE");
    tag(file, "ds64");
    // The ds64 body: three 64-bit values (RIFF size, data size, sample count) and a 32-bit table
    // length, 8 + 8 + 8 + 4 = 28 bytes.
    put(file, 28, 4);
    // Counts what follows this field's 32-bit counterpart: WAVE (4), ds64 with its header (8 +
    // 28), fmt with its header (8 + 16), the data header (8) and 400 bytes of sound, 472 in all.
    put(file, 4 + 36 + 24 + 8 + dataBytes, 8); // RIFF size
    put(file, dataBytes, 8);
    put(file, 0x4000000000000008, 8); // sample count
    put(file, 0, 4);
    tag(file, "fmt ");
    put(file, 16, 4);
    put(file, 1, 2);        // PCM
    put(file, 2, 2);        // channels
    put(file, 8000, 4);     // rate
    put(file, 8000 * 4, 4); // bytes per second
    put(file, 4, 2);        // block align
    put(file, 16, 2);       // bits
    tag(file, "data");
    put(file, 0xffffffff, 4);
    for (uint64_t i = 0; i < dataBytes; ++i) {
        file.push_back(static_cast<uint8_t>(i));
    }

    Recorder recorder;
    auto parser = openParser(recorder, kAudioFileWAVEType);
    feedInChunks(*parser, file, 0, 1);
    EXPECT_EQ(recorder.pcm.size(), dataBytes);
    uint64_t count = 0;
    uint32_t size = sizeof count;
    // Either outcome is accepted: the property is unavailable, or it reports at least the 400
    // bytes present. The overflowed 32 would fail.
    if (parser->getProperty(kAudioFileStreamPropertyAudioDataByteCount, &size, &count) == au::kNoErr) {
        EXPECT_GE(count, dataBytes);
    }
}

// The streaming player's pipeline: packets as parsed, one batch per converter call through a one-shot supplier
// that answers "no data now" (100) when asked again.
struct Batch {
    std::vector<uint8_t> bytes;
    std::vector<PacketDescription> descriptions;
    uint32_t packets = 0;
    // Set by the first supply, so that a converter asking again within the same call is not given
    // the same packets twice.
    bool used = false;
};

// A nonzero status with no packets stops the current fill call, which returns it along with the
// frames made so far. The converter stays usable for the next batch.
constexpr OSStatus kNoDataNow = 100;

// Hands over pointers into the batch rather than copies, so the batch must stay alive and
// unchanged until the fill call returns.
OSStatus supplyOnce(AudioConverter*, uint32_t* ioPackets, au::BufferList* ioData, PacketDescription** outDescriptions,
                    void* userData) {
    auto& batch = *static_cast<Batch*>(userData);
    if (batch.used) {
        *ioPackets = 0;
        return kNoDataNow;
    }
    batch.used = true;
    (*ioData)[0] = {2, static_cast<uint32_t>(batch.bytes.size()), batch.bytes.data()};
    *ioPackets = batch.packets;
    // The converter may pass null when it wants no descriptions, and a PCM batch has none to give.
    if (outDescriptions) {
        *outDescriptions = batch.descriptions.empty() ? nullptr : batch.descriptions.data();
    }
    return au::kNoErr;
}

// The client object for both parser callbacks. It owns the parser and the converter and gathers
// the converted sound of all batches in output.
struct Pipeline {
    std::unique_ptr<AudioFileStream> parser;
    std::unique_ptr<AudioConverter> converter;
    std::vector<float> output; // 44.1 kHz stereo interleaved
    std::vector<float> scratch = std::vector<float>(88200 * 2);
    au::StreamDescription input;

    // Acts on the data format notice alone and asks for the cookie at that same moment, so the
    // parser must already hold the cookie when it announces the format. A format without one fails
    // the size query and skips the step.
    static void property(void* self, AudioFileStream* stream, AudioFilePropertyId id, uint32_t*) {
        auto& p = *static_cast<Pipeline*>(self);
        if (id == kAudioFileStreamPropertyDataFormat) {
            uint32_t size = sizeof p.input;
            ASSERT_EQ(stream->getProperty(id, &size, &p.input), au::kNoErr);
            ASSERT_EQ(AudioConverter::create(p.input, au::StreamDescription::float32(44100, 2, true), p.converter),
                      au::kNoErr);
            uint32_t cookieSize = 0;
            if (stream->getPropertyInfo(kAudioFileStreamPropertyMagicCookieData, &cookieSize, nullptr) == au::kNoErr) {
                std::vector<uint8_t> cookie(cookieSize);
                ASSERT_EQ(stream->getProperty(kAudioFileStreamPropertyMagicCookieData, &cookieSize, cookie.data()),
                          au::kNoErr);
                ASSERT_EQ(p.converter->setDecompressionMagicCookie(cookie.data(), cookieSize), au::kNoErr);
            }
        }
    }
    // Converts one delivery completely before returning, which is why a batch on the stack is
    // enough. The converter must already exist.
    static void packets(void* self, uint32_t bytes, uint32_t count, const void* data,
                        const PacketDescription* descriptions) {
        auto& p = *static_cast<Pipeline*>(self);
        Batch batch;
        batch.bytes.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + bytes);
        if (descriptions) {
            batch.descriptions.assign(descriptions, descriptions + count);
        }
        batch.packets = count;
        au::BufferList out(1);
        out[0] = {2, static_cast<uint32_t>(p.scratch.size() * sizeof(float)), p.scratch.data()};
        // Goes in as the room in scratch, two seconds of stereo, and comes back as the frames
        // made. An MP3 packet of 1152 frames at 48 kHz, for instance, becomes about 1058 at 44.1
        // kHz.
        uint32_t frames = 88200;
        const OSStatus status = p.converter->fillComplexBuffer(&supplyOnce, &batch, &frames, &out, nullptr);
        ASSERT_TRUE(status == au::kNoErr || status == kNoDataNow) << status;
        // Frames are counted per channel, so twice as many floats are kept.
        p.output.insert(p.output.end(), p.scratch.begin(), p.scratch.begin() + frames * 2);
    }
};

class Conversion : public ::testing::TestWithParam<StreamCase> {};

// The source is 48 kHz mono, so the sound passes through decoding, resampling and spreading to two
// channels. A wrong rate would shift the measured frequency.
TEST_P(Conversion, ParsedPacketsBecomeA44100HzStereoFloatToneOfTheRightFrequency) {
    const StreamCase& c = GetParam();
    TemporaryMediaFolder folder;
    ToneRecipe recipe;
    recipe.container = c.container;
    recipe.sampleRate = 48000;
    recipe.channels = 1;
    recipe.frequencies = {1000};
    recipe.seconds = 2;
    const auto bytes = readAll(folder.tone(std::string("tone.") + c.name, recipe));
    Pipeline pipeline;
    ASSERT_EQ(AudioFileStream::open(&pipeline, &Pipeline::property, &Pipeline::packets, c.hint, pipeline.parser),
              au::kNoErr);
    feedInChunks(*pipeline.parser, bytes, 0, 5);
    ASSERT_TRUE(pipeline.converter);
    const size_t frames = pipeline.output.size() / 2;
    // Two seconds at 44100 Hz are 88200 frames. The tolerance leaves room for codec delay and
    // padding and for frames the converter still holds at the end.
    EXPECT_NEAR(static_cast<double>(frames), 88200, 4096);
    std::vector<float> left(frames);
    std::vector<float> right(frames);
    for (size_t i = 0; i < frames; ++i) {
        left[i] = pipeline.output[2 * i];
        right[i] = pipeline.output[2 * i + 1];
    }
    // Skips the first 0.2 s (8820 frames), where a codec or resampler may still be settling, and
    // measures the following second.
    EXPECT_NEAR(test::estimateFrequency(left.data() + 8820, 44100, 44100), 1000, 1);
    EXPECT_NEAR(test::estimateFrequency(right.data() + 8820, 44100, 44100), 1000, 1); // mono fills both
}

// The format ids are 0 because this suite checks the sound that comes out, not the announced
// format.
INSTANTIATE_TEST_SUITE_P(Formats, Conversion,
                         ::testing::Values(StreamCase{"mp3", "mp3", kAudioFileMP3Type, 0},
                                           StreamCase{"aac", "adts", kAudioFileAAC_ADTSType, 0},
                                           StreamCase{"m4a", "ipod", kAudioFileM4AType, 0},
                                           StreamCase{"ac3", "ac3", kAudioFileAC3Type, 0},
                                           StreamCase{"wav", "wav", kAudioFileWAVEType, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// Shows that an unknown format is refused at creation, and that a converter told there is no data
// now resumes with the next batch.
TEST(AudioConverter, KeepsItsStateAcrossNoDataNowAndRefusesWhatItCannotDecode) {
    std::unique_ptr<AudioConverter> converter;
    au::StreamDescription unknown;
    unknown.formatId = au::fourcc("zzzz");
    unknown.sampleRate = 44100;
    unknown.channelsPerFrame = 2;
    EXPECT_EQ(AudioConverter::create(unknown, au::StreamDescription::float32(44100, 2, true), converter),
              kAudioFileUnsupportedDataFormatError);
    au::StreamDescription pcm;
    pcm.formatId = au::kFormatLinearPCM;
    pcm.formatFlags = au::kFormatFlagIsSignedInteger | au::kFormatFlagIsPacked | au::kFormatFlagIsBigEndian;
    pcm.sampleRate = 44100;
    pcm.channelsPerFrame = 1;
    pcm.bitsPerChannel = 16;
    pcm.bytesPerFrame = pcm.bytesPerPacket = 2;
    pcm.framesPerPacket = 1;
    EXPECT_EQ(AudioConverter::create(pcm, au::StreamDescription::float32(44100, 2, true), converter), au::kNoErr);
    // Big-endian 16-bit samples 0x4000 (0.5) and 0xC000 (-0.5), in two batches with "no data now" between them.
    Batch first;
    first.bytes = {0x40, 0x00, 0xC0, 0x00};
    first.packets = 2;
    // Filled with 9, which no sample here can reach, so a sample left unwritten cannot pass for a
    // converted one.
    std::vector<float> out(16, 9.0f);
    au::BufferList list(1);
    list[0] = {2, static_cast<uint32_t>(out.size() * sizeof(float)), out.data()};
    uint32_t frames = 8;
    EXPECT_EQ(converter->fillComplexBuffer(&supplyOnce, &first, &frames, &list, nullptr), kNoDataNow);
    // The two frames already converted are returned together with the no-data status, so a caller
    // must use the frame count even when the status is not kNoErr.
    ASSERT_EQ(frames, 2u);
    EXPECT_EQ(out[0], 0.5f);
    // Mono is copied to both sides at full level, so the first frame is 0.5 twice and the second
    // starts at index 2.
    EXPECT_EQ(out[1], 0.5f);
    EXPECT_EQ(out[2], -0.5f);
    Batch second;
    second.bytes = {0x20, 0x00};
    second.packets = 1;
    frames = 8;
    EXPECT_EQ(converter->fillComplexBuffer(&supplyOnce, &second, &frames, &list, nullptr), kNoDataNow);
    ASSERT_EQ(frames, 1u);
    // 0x2000 is 8192, and 8192 / 32768 is 0.25. Finding it at index 0 shows that each call writes
    // from the start of the buffer and that nothing of the first batch is played again.
    EXPECT_EQ(out[0], 0.25f);
}

// A 7.1 stream (a radio's) on the streaming player's stereo output: every channel heard by the file players' fold-down,
// the centre and each surround pair at -3 dB on their side, the LFE left out, nothing scaled down as a whole.
TEST(AudioConverter, FoldsEveryChannelOfASurroundStreamOntoStereo) {
    au::StreamDescription pcm;
    pcm.formatId = au::kFormatLinearPCM;
    pcm.formatFlags = au::kFormatFlagIsSignedInteger | au::kFormatFlagIsPacked | au::kFormatFlagIsBigEndian;
    pcm.sampleRate = 44100;
    pcm.channelsPerFrame = 8;
    pcm.bitsPerChannel = 16;
    // Eight channels of two bytes each make 16 bytes per frame, and PCM has one frame per packet.
    pcm.bytesPerFrame = pcm.bytesPerPacket = 16;
    pcm.framesPerPacket = 1;
    std::unique_ptr<AudioConverter> converter;
    ASSERT_EQ(AudioConverter::create(pcm, au::StreamDescription::float32(44100, 2, true), converter), au::kNoErr);
    // L R C LFE, the back pair, the side pair: a value of its own on every left-hand and middle channel.
    const int16_t values[8] = {3200, 0, 6400, 9600, 1600, 0, 800, 0};
    Batch frame;
    for (int16_t v : values) {
        // Big-endian order, as the format flags say: 3200 is 0x0C80 and becomes 0C 80.
        frame.bytes.push_back(static_cast<uint8_t>(uint16_t(v) >> 8));
        frame.bytes.push_back(static_cast<uint8_t>(uint16_t(v) & 0xFF));
    }
    frame.packets = 1;
    std::vector<float> out(4, 9.0f);
    au::BufferList list(1);
    list[0] = {2, static_cast<uint32_t>(out.size() * sizeof(float)), out.data()};
    uint32_t frames = 2;
    converter->fillComplexBuffer(&supplyOnce, &frame, &frames, &list, nullptr);
    ASSERT_EQ(frames, 1u);
    const double half = std::sqrt(0.5);
    auto sample = [](int16_t v) { return v / 32768.0; };
    // On the left 3200 + 0.7071 × (6400 + 1600 + 800) is about 9422.5, or 0.2876 after dividing by
    // 32768; the right gets only the centre's 4525.5, or 0.1381. An LFE of 9600 let through at -3
    // dB would add about 0.207, far beyond the tolerance.
    EXPECT_NEAR(out[0], sample(values[0]) + half * (sample(values[2]) + sample(values[4]) + sample(values[6])), 1e-4);
    EXPECT_NEAR(out[1], half * sample(values[2]), 1e-4) << "the centre on both sides, the LFE on neither";
}

} // namespace
} // namespace media

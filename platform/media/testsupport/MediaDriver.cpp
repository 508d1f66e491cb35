/*
 * Pushes one block of bytes through the media decoders without checking what they decode.
 * driveAllDecoders() first writes the bytes to a file for the entry points that take a path or
 * URL, then feeds the same bytes from memory to the stream parser. ParserClient is the parser's
 * other end: property() builds a converter once the data format is known, packetsProc() counts
 * packets and pulls them through that converter, and supply() hands the converter its input.
 */
#include "platform/media/testsupport/MediaDriver.h"

#include "platform/audio/units/BufferListStorage.h"
#include "platform/media/Asset.h"
#include "platform/media/AudioConverter.h"
#include "platform/media/AudioFile.h"
#include "platform/media/AudioFileStream.h"
#include "platform/media/ExportedMusicLibrary.h"
#include "platform/media/ProcessingFormatFile.h"

#include <fstream>
#include <random>
#include <vector>

namespace media::test {
namespace {

struct ParserClient {
    std::unique_ptr<AudioConverter> converter;
    size_t packets = 0;
    // Room for 8192 stereo float frames, the number packetsProc() asks for in each call; the sound
    // is overwritten and not looked at.
    std::vector<float> out = std::vector<float>(2 * 8192);

    static void property(void* self, AudioFileStream* stream, AudioFilePropertyId id, uint32_t*) {
        auto& c = *static_cast<ParserClient*>(self);
        if (id != kAudioFileStreamPropertyDataFormat) {
            return;
        }
        au::StreamDescription format;
        uint32_t size = sizeof format;
        if (stream->getProperty(id, &size, &format) != au::kNoErr) {
            return;
        }
        // The old converter goes first, so if no new one can be made for this format, packets are
        // still counted but not decoded.
        c.converter.reset();
        if (AudioConverter::create(format, au::StreamDescription::float32(44100, 2, true), c.converter) != au::kNoErr) {
            return;
        }
        uint32_t cookieSize = 0;
        // The size depends on the input, so it is capped below 1 MiB before memory is allocated
        // for it.
        if (stream->getPropertyInfo(kAudioFileStreamPropertyMagicCookieData, &cookieSize, nullptr) == au::kNoErr &&
            cookieSize < (1u << 20)) {
            std::vector<uint8_t> cookie(cookieSize);
            if (stream->getProperty(kAudioFileStreamPropertyMagicCookieData, &cookieSize, cookie.data()) ==
                au::kNoErr) {
                c.converter->setDecompressionMagicCookie(cookie.data(), cookieSize);
            }
        }
    }

    struct Batch {
        const void* data;
        uint32_t bytes;
        uint32_t count;
        const PacketDescription* descriptions;
        bool used;
    };

    static OSStatus supply(AudioConverter*, uint32_t* ioPackets, au::BufferList* ioData, PacketDescription** outDesc,
                           void* userData) {
        auto& b = *static_cast<Batch*>(userData);
        // A batch is handed out once. Asked again, this gives zero packets and a status other than
        // kNoErr, so the same packets are not decoded twice.
        if (b.used) {
            *ioPackets = 0;
            return 100;
        }
        b.used = true;
        (*ioData)[0] = {2, b.bytes, const_cast<void*>(b.data)};
        *ioPackets = b.count;
        if (outDesc) {
            *outDesc = const_cast<PacketDescription*>(b.descriptions);
        }
        return au::kNoErr;
    }

    static void packetsProc(void* self, uint32_t bytes, uint32_t count, const void* data,
                            const PacketDescription* descriptions) {
        auto& c = *static_cast<ParserClient*>(self);
        c.packets += count;
        if (!c.converter) {
            return;
        }
        Batch batch{data, bytes, count, descriptions, false};
        au::BufferList list(1);
        list[0] = {2, static_cast<uint32_t>(c.out.size() * sizeof(float)), c.out.data()};
        // The bound of 64 rounds, at most 524288 frames for a batch, ends the loop even if a
        // converter goes on delivering frames.
        for (int i = 0; i < 64; ++i) {
            uint32_t frames = 8192;
            if (c.converter->fillComplexBuffer(&supply, &batch, &frames, &list, nullptr) != au::kNoErr || frames == 0) {
                break;
            }
        }
    }
};

} // namespace

size_t driveAllDecoders(const uint8_t* data, size_t size, const std::string& path, uint32_t seed) {
    // The stream is a temporary that closes at the end of this statement, so the bytes are in the
    // file before it is opened below.
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    const fnd::Url url = fnd::Url::fileURLWithPath(path);

    std::unique_ptr<AudioFile> file;
    if (AudioFile::openURL(url, kAudioFileM4AType, file) == au::kNoErr) {
        for (AudioFilePropertyId id : {kAudioFilePropertyDataFormat, kAudioFilePropertyEstimatedDuration,
                                       kAudioFilePropertyAudioDataPacketCount, kAudioFilePropertyPacketTableInfo,
                                       kAudioFilePropertyMaximumPacketSize, kAudioFilePropertyMagicCookieData}) {
            uint8_t value[64];
            uint32_t room = sizeof value;
            file->getProperty(id, &room, value);
        }
        std::vector<uint8_t> buffer(1 << 16);
        std::vector<PacketDescription> descriptions(32);
        uint32_t bytes = static_cast<uint32_t>(buffer.size());
        uint32_t count = 32;
        file->readPacketData(false, &bytes, descriptions.data(), 0, &count, buffer.data());
    }

    std::shared_ptr<ProcessingFormatFile> decoded;
    if (ProcessingFormatFile::openForReading(url, decoded) == au::kNoErr) {
        au::BufferListStorage storage(decoded->processingFormat(), 4096);
        const int64_t length = decoded->length();
        // For a length of 44100 the starts are 0, 22050, 44000 and 1: the third asks for 4096
        // frames where 100 remain, and the last goes backwards. A length of 0 gives 0, 0, 0 and 1,
        // so the last lies past the end.
        for (int64_t start : {int64_t{0}, length / 2, std::max<int64_t>(0, length - 100), int64_t{1}}) {
            uint32_t got = 0;
            decoded->read(start, 4096, storage.list(), &got);
        }
    }

    auto asset = Asset::assetWithURL(url);
    asset->loadMetadataNow();
    asset->durationSeconds();

    // One client serves the three passes, so the returned count is their sum, and a converter made
    // in one pass stays until a later format replaces it.
    ParserClient client;
    for (uint32_t hint : {uint32_t{0}, kAudioFileMP3Type, kAudioFileM4AType}) {
        std::unique_ptr<AudioFileStream> parser;
        AudioFileStream::open(&client, &ParserClient::property, &ParserClient::packetsProc, hint, parser);
        // The generator depends only on seed and hint, so a run can be repeated with the same
        // chunks and discontinuities.
        std::mt19937 random(seed + hint);
        std::uniform_int_distribution<size_t> chunk(1, 8192);
        for (size_t at = 0; at < size;) {
            const size_t n = std::min(size - at, chunk(random));
            if (parser->parseBytes(static_cast<uint32_t>(n), data + at,
                                   random() % 16 == 0 ? kAudioFileStreamParseFlagDiscontinuity : 0) != au::kNoErr) {
                break;
            }
            at += n;
        }
        int64_t offset = 0;
        uint32_t flags = 0;
        parser->seek(1000, &offset, &flags);
    }

    ExportedMusicLibrary::open(path);
    return client.packets;
}

} // namespace media::test

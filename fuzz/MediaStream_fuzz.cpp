// The stream parser takes bytes from the network in whatever pieces they arrive, and frames MP3, ADTS and AC-3 itself
// (WAVE, AIFF, CAF and MPEG-4 headers through FFmpeg, the packets after them itself). Without the decoders behind it,
// as in Media_fuzz, the fuzzer spends its time in the framing. The first byte of an input picks the type hint and
// the chunking, so that both are fuzzed with the bytes.

#include "platform/media/AudioFileStream.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <random>
#include <vector>

namespace {

// A packet outside the bytes delivered with it would be read past their end by the converter.
void packets(void*, uint32_t bytes, uint32_t count, const void* data, const media::PacketDescription* descriptions) {
    if (count > 0 && data == nullptr) {
        std::abort();
    }
    for (uint32_t i = 0; descriptions != nullptr && i < count; ++i) {
        const media::PacketDescription& d = descriptions[i];
        if (d.startOffset < 0 || static_cast<uint64_t>(d.startOffset) + d.dataByteSize > bytes) {
            std::abort();
        }
    }
}

void property(void*, media::AudioFileStream* stream, media::AudioFilePropertyId id, uint32_t*) {
    uint32_t size = 0;
    if (stream->getPropertyInfo(id, &size, nullptr) != au::kNoErr || size > (1u << 20)) {
        return;
    }
    std::vector<uint8_t> value(size + 1);
    stream->getProperty(id, &size, value.data());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace media;
    if (size == 0) {
        return 0;
    }
    static const uint32_t kHints[] = {0,
                                      kAudioFileMP3Type,
                                      kAudioFileAAC_ADTSType,
                                      kAudioFileAC3Type,
                                      kAudioFileWAVEType,
                                      kAudioFileAIFFType,
                                      kAudioFileCAFType,
                                      kAudioFileM4AType};
    const uint8_t pick = data[0];
    ++data;
    --size;
    std::unique_ptr<AudioFileStream> parser;
    if (AudioFileStream::open(nullptr, &property, &packets, kHints[pick % std::size(kHints)], parser) != au::kNoErr) {
        return 0;
    }
    std::mt19937 random(pick);
    // Pieces from a byte to a network read's worth; now and then one that does not follow on (a seek).
    std::uniform_int_distribution<size_t> piece(1, (pick & 0x80) ? 16 : 4096);
    for (size_t at = 0; at < size;) {
        const size_t n = std::min(size - at, piece(random));
        const uint32_t flags = random() % 32 == 0 ? kAudioFileStreamParseFlagDiscontinuity : 0;
        if (parser->parseBytes(static_cast<uint32_t>(n), data + at, flags) != au::kNoErr) {
            break;
        }
        at += n;
    }
    for (int64_t packet : {int64_t{0}, int64_t{1}, int64_t{1000}, int64_t{1} << 40}) {
        int64_t offset = 0;
        uint32_t flags = 0;
        parser->seek(packet, &offset, &flags);
    }
    parser->close();
    return 0;
}

/*
 * Decodes the first bytes of an MPEG audio, ADTS or AC-3 frame into a frame length, a stream
 * description and a packet duration. The public parse picks a parser by kind, and each parser
 * checks the sync bits, turns away reserved codes before they index a table, and derives the rest.
 * The parsers do not check the size themselves: they rely on the 8 bytes that parse demands, since
 * AC-3 reads up to p[7].
 */
#include "platform/media/FrameHeader.h"

namespace media {
namespace {

bool parseMpeg(const uint8_t* p, FrameHeader& h) {
    if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) {
        return false;
    }
    const uint32_t version = (p[1] >> 3) & 3; // 0: 2.5, 2: 2, 3: 1
    const uint32_t layerBits = (p[1] >> 1) & 3;
    const uint32_t bitrateIndex = p[2] >> 4;
    const uint32_t rateIndex = (p[2] >> 2) & 3;
    const uint32_t padding = (p[2] >> 1) & 1;
    // These checks also keep the table lookups in range: the rate index stays within 0 to 2, the
    // layer within 1 to 3 and the bit rate index within 1 to 14.
    if (version == 1 || layerBits == 0 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3) {
        return false; // reserved values, and free format, which cannot be framed from the header
    }
    static constexpr uint32_t kRates[3] = {44100, 48000, 32000};
    static constexpr uint16_t kBitRates[2][3][15] = {
        // MPEG-1: layer I, II, III
        {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
         {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
         {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
        // MPEG-2 and 2.5: layer I, II and III
        {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}},
    };
    const bool mpeg1 = version == 3;
    h.layer = 4 - layerBits;
    // MPEG-2 halves the MPEG-1 rate and 2.5 quarters it: 44100 gives 22050 and 11025.
    h.sampleRate = kRates[rateIndex] >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
    h.bitRate = kBitRates[mpeg1 ? 0 : 1][h.layer - 1][bitrateIndex] * 1000u;
    h.channels = ((p[3] >> 6) & 3) == 3 ? 1 : 2;
    if (h.layer == 1) {
        h.framesPerPacket = 384;
        h.frameBytes = (12 * h.bitRate / h.sampleRate + padding) * 4;
    } else {
        h.framesPerPacket = h.layer == 3 && !mpeg1 ? 576 : 1152;
        // Multiplying before dividing by the rate keeps the precision: 128 kbit/s layer III at
        // 44100 Hz is 144 * 128000 / 44100 = 417 bytes, or 418 with padding.
        h.frameBytes = h.framesPerPacket / 8 * h.bitRate / h.sampleRate + padding;
    }
    h.headerBytes = 4;
    return h.frameBytes > 4;
}

bool parseAdts(const uint8_t* p, FrameHeader& h) {
    // The mask skips the MPEG version and CRC bits but requires zero layer bits, which parseMpeg
    // rejects, so no header passes both parsers.
    if (p[0] != 0xFF || (p[1] & 0xF6) != 0xF0) {
        return false;
    }
    static constexpr uint32_t kRates[13] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                            22050, 16000, 12000, 11025, 8000,  7350};
    const uint32_t rateIndex = (p[2] >> 2) & 0xF;
    // The three bits straddle two bytes. Seven stands for 8 channels; zero means the header does
    // not give the layout, and the final check refuses it.
    const uint32_t channelConfig = ((p[2] & 1) << 2) | (p[3] >> 6);
    if (rateIndex >= 13) {
        return false;
    }
    h.profile = (p[2] >> 6) + 1;
    h.sampleRate = kRates[rateIndex];
    h.channels = channelConfig == 7 ? 8 : channelConfig;
    // A 13-bit length, header included, spread over three bytes as 2, 8 and 3 bits: 0, 0x2E and
    // 0x7F give 46 * 8 + 3 = 371.
    h.frameBytes = ((p[3] & 3u) << 11) | (uint32_t(p[4]) << 3) | (p[5] >> 5);
    // The field holds the number of 1024-sample blocks less one.
    h.framesPerPacket = 1024 * ((p[6] & 3u) + 1);
    // A set bit means no CRC; otherwise two CRC bytes lengthen the header.
    h.headerBytes = (p[1] & 1) ? 7 : 9;
    h.bitRate = 0;
    return h.frameBytes > h.headerBytes && h.channels > 0;
}

bool parseAc3(const uint8_t* p, FrameHeader& h) {
    if (p[0] != 0x0B || p[1] != 0x77) {
        return false;
    }
    const uint32_t fscod = p[4] >> 6;
    const uint32_t frmsizecod = p[4] & 0x3F;
    const uint32_t bsid = p[5] >> 3;
    if (fscod == 3 || frmsizecod >= 38 || bsid > 10) {
        return false; // reserved rates, and E-AC-3 (bsid 16), which frames differently
    }
    // 16-bit words per frame by frame-size code, for 48, 44.1 and 32 kHz.
    static constexpr uint16_t kWords[3][19] = {
        {64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 448, 512, 640, 768, 896, 1024, 1152, 1280},
        {69, 87, 104, 121, 139, 174, 208, 243, 278, 348, 417, 487, 557, 696, 835, 975, 1114, 1253, 1393},
        {96, 120, 144, 168, 192, 240, 288, 336, 384, 480, 576, 672, 768, 960, 1152, 1344, 1536, 1728, 1920},
    };
    static constexpr uint32_t kRates[3] = {48000, 44100, 32000};
    static constexpr uint32_t kKbps[19] = {32,  40,  48,  56,  64,  80,  96,  112, 128, 160,
                                           192, 224, 256, 320, 384, 448, 512, 576, 640};
    uint32_t words = kWords[fscod][frmsizecod / 2];
    // Size codes come in pairs of one bit rate. At 44.1 kHz code 20 is 417 words (834 bytes) and
    // code 21 is 418 (836 bytes), both 192 kbit/s.
    if (fscod == 1 && (frmsizecod & 1)) {
        ++words; // 44.1 kHz frames alternate in length
    }
    // Channels: acmod, then the LFE bit, whose position depends on which mix levels acmod brings.
    const uint32_t acmod = p[6] >> 5;
    static constexpr uint32_t kChannels[8] = {2, 1, 2, 3, 3, 4, 4, 5};
    // Counted from the top bit of p[6], past the three acmod bits. With acmod 7 both the centre
    // and surround levels are present, so the LFE flag is bit 7, the lowest of p[6], and a set
    // flag makes 5 + 1 channels.
    uint32_t bit = 3;
    if ((acmod & 1) && acmod != 1) {
        bit += 2;
    }
    if (acmod & 4) {
        bit += 2;
    }
    if (acmod == 2) {
        bit += 2;
    }
    const uint32_t field = (uint32_t(p[6]) << 8) | p[7];
    const bool lfe = (field >> (15 - bit)) & 1;
    h.sampleRate = kRates[fscod];
    h.frameBytes = words * 2;
    h.framesPerPacket = 1536;
    h.channels = kChannels[acmod] + (lfe ? 1 : 0);
    h.bitRate = kKbps[frmsizecod / 2] * 1000;
    h.headerBytes = 7;
    return true;
}

} // namespace

bool FrameHeader::parse(Kind kind, const uint8_t* data, size_t size, FrameHeader& out) {
    if (size < 8) {
        return false;
    }
    FrameHeader h;
    h.kind = kind;
    bool ok = false;
    switch (kind) {
    case Kind::MPEGAudio:
        ok = parseMpeg(data, h);
        break;
    case Kind::ADTS:
        ok = parseAdts(data, h);
        break;
    case Kind::AC3:
        ok = parseAc3(data, h);
        break;
    }
    // The caller's header is left untouched on failure.
    if (ok) {
        out = h;
    }
    return ok;
}

bool FrameHeader::sameStreamAs(const FrameHeader& other) const {
    // Bit rate and frame length are not compared, as they may change from frame to frame within
    // one stream.
    return kind == other.kind && sampleRate == other.sampleRate && channels == other.channels && layer == other.layer &&
           profile == other.profile;
}

} // namespace media

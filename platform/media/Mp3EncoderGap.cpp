#include "platform/media/Mp3EncoderGap.h"

#include "platform/media/FrameHeader.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace media {

int64_t Mp3EncoderGap::mostFrames(int64_t bytes, uint32_t sampleRate) {
    if (bytes <= 0 || sampleRate == 0) {
        return 0;
    }
    // The smallest layer III frame: the lowest bit rate (32 kbit/s for MPEG-1, 8 for MPEG-2 and 2.5) at the rate.
    const int64_t smallest =
        std::max<int64_t>(1, sampleRate >= 32000 ? 144 * 32000 / sampleRate : 72 * 8000 / sampleRate);
    return bytes / smallest + 1;
}

bool Mp3EncoderGap::read(const std::string& path) {
    Mp3EncoderGap& out = *this;
    std::vector<uint8_t> bytes(4096);
    // Non-blocking, so that a FIFO put in the file's place is refused instead of waited on.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (fd >= 0) {
            ::close(fd);
        }
        return false;
    }
    auto readAt = [&](long offset) {
        const ssize_t got = ::pread(fd, bytes.data(), bytes.size(), offset);
        return got > 0 ? static_cast<size_t>(got) : 0;
    };
    size_t n = readAt(0);
    long start = 0;
    if (n >= 10 && !std::memcmp(bytes.data(), "ID3", 3)) {
        // A tag before the first frame: its size is four 7-bit bytes, and a footer adds ten more.
        start = 10 +
                ((long(bytes[6] & 0x7f) << 21) | (long(bytes[7] & 0x7f) << 14) | (long(bytes[8] & 0x7f) << 7) |
                 long(bytes[9] & 0x7f)) +
                ((bytes[5] & 0x10) ? 10 : 0);
    }
    n = readAt(start);
    ::close(fd);
    FrameHeader h;
    if (!FrameHeader::parse(FrameHeader::Kind::MPEGAudio, bytes.data(), n, h) || h.layer != 3 || h.frameBytes > n) {
        return false;
    }
    const bool mpeg1 = h.sampleRate >= 32000;
    const size_t side = mpeg1 ? (h.channels == 1 ? 17 : 32) : (h.channels == 1 ? 9 : 17);
    const uint8_t* tag = bytes.data() + 4 + side;
    const size_t room = h.frameBytes - 4 - side;
    if (room < 8 || (std::memcmp(tag, "Xing", 4) && std::memcmp(tag, "Info", 4))) {
        return false;
    }
    auto be = [&](size_t at, int count) {
        uint32_t v = 0;
        for (int i = 0; i < count; ++i) {
            v = (v << 8) | tag[at + static_cast<size_t>(i)];
        }
        return v;
    };
    const uint32_t flags = be(4, 4);
    size_t at = 8;
    if (!(flags & 1)) {
        return false;
    }
    out.frames = be(at, 4);
    at += 4;
    at += (flags & 2) ? 4 : 0;
    at += (flags & 4) ? 100 : 0;
    at += (flags & 8) ? 4 : 0;
    // The encoder's extension: a 9-byte version, then 12 bytes of settings, then delay and padding, 12 bits each.
    if (at + 24 > room) {
        return false;
    }
    const uint32_t gap = be(at + 21, 3);
    out.delay = gap >> 12;
    out.padding = gap & 0xfff;
    out.framesPerPacket = h.framesPerPacket;
    // A count the bytes after the tag could not hold is a lie, and then none of the frame's figures are taken.
    if (out.frames > mostFrames(static_cast<int64_t>(st.st_size) - start, h.sampleRate)) {
        return false;
    }
    return out.frames > 0 && out.frames * h.framesPerPacket > out.delay + out.padding;
}

} // namespace media

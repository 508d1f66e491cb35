// The header readers that run before FFmpeg sees a file (the clamp on the lengths a WAVE, RF64, CAF, FLAC or MP3
// header claims, the MP3 encoder's info frame) and the frame-header parser the stream parser frames MP3, ADTS and
// AC-3 with are our own code on outside bytes. Alone, without a decode behind them, an input costs microseconds, so
// the fuzzer reaches far deeper into them than through Media_fuzz.

#include "platform/media/FrameHeader.h"
#include "platform/media/HeaderClamp.h"
#include "platform/media/Mp3EncoderGap.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

// Faults the sanitizers cannot see: a clamp or a frame that does not fit the bytes it came from.
void check(bool ok) {
    if (!ok) {
        std::abort();
    }
}

void clampHeaders(int fd, const uint8_t* data, size_t size) {
    const auto fileSize = static_cast<int64_t>(size);
    media::HeaderClamp clamp = media::HeaderClamp::read(fd, fileSize);
    check(clamp.end() >= 0 && clamp.end() <= fileSize);
    if (clamp.hasId3AndInfoLists()) {
        clamp.hideInfoLists();
    }
    // The reader asks for the file in pieces at any offset; patches that straddle a piece's edge are split.
    std::vector<uint8_t> whole(data, data + size);
    clamp.apply(0, whole.data(), whole.size());
    std::vector<uint8_t> pieces(data, data + size);
    for (size_t at = 0; at < size; at += 7) {
        const size_t n = std::min<size_t>(7, size - at);
        clamp.apply(static_cast<int64_t>(at), pieces.data() + at, n);
    }
    check(whole == pieces);
}

void readGap(const std::string& path) {
    media::Mp3EncoderGap gap;
    if (gap.read(path)) {
        check(gap.frames >= 0 && gap.delay >= 0 && gap.padding >= 0);
        gap.lengthFrames();
    }
}

void parseFrames(const uint8_t* data, size_t size) {
    using Kind = media::FrameHeader::Kind;
    for (size_t at = 0; at < size && at < 4096; ++at) {
        for (Kind kind : {Kind::MPEGAudio, Kind::ADTS, Kind::AC3}) {
            media::FrameHeader h;
            if (media::FrameHeader::parse(kind, data + at, size - at, h)) {
                check(h.kind == kind && h.frameBytes >= h.headerBytes && h.headerBytes > 0 && h.sampleRate > 0 &&
                      h.channels > 0 && h.framesPerPacket > 0);
                check(h.sameStreamAs(h));
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // One file in memory for the whole run, rewritten per input: readers take a descriptor or a path.
    static const int fd = ::memfd_create("orvo-media-headers-fuzz", 0);
    static const std::string path = "/proc/self/fd/" + std::to_string(fd);
    check(fd >= 0);
    check(::ftruncate(fd, 0) == 0);
    check(size == 0 || ::pwrite(fd, data, size, 0) == static_cast<ssize_t>(size));
    clampHeaders(fd, data, size);
    readGap(path);
    parseFrames(data, size);
    return 0;
}

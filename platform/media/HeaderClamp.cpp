#include "platform/media/HeaderClamp.h"

#include "platform/media/FrameHeader.h"
#include "platform/media/Mp3EncoderGap.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace media {
namespace {

bool readAt(int fd, int64_t offset, uint8_t* bytes, size_t count) {
    size_t done = 0;
    while (done < count) {
        const ssize_t n = ::pread(fd, bytes + done, count - done, offset + static_cast<int64_t>(done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

uint64_t little(const uint8_t* p, size_t size) {
    uint64_t v = 0;
    for (size_t i = size; i-- > 0;) {
        v = (v << 8) | p[i];
    }
    return v;
}

uint64_t big(const uint8_t* p, size_t size) {
    uint64_t v = 0;
    for (size_t i = 0; i < size; ++i) {
        v = (v << 8) | p[i];
    }
    return v;
}

// A RIFF chunk's name is four printable ASCII characters; zeros or junk after the last chunk are not one.
bool isChunkName(const uint8_t* p) {
    return p[0] > 0x20 && std::all_of(p, p + 4, [](uint8_t c) { return c >= 0x20 && c < 0x7f; });
}

} // namespace

HeaderClamp HeaderClamp::read(int fd, int64_t fileSize) {
    HeaderClamp clamp;
    clamp.fileSize_ = fileSize;
    clamp.end_ = fileSize;
    uint8_t first[12] = {};
    if (fileSize < static_cast<int64_t>(sizeof first) || !readAt(fd, 0, first, sizeof first)) {
        return clamp;
    }
    if (!std::memcmp(first + 8, "WAVE", 4) && !std::memcmp(first, "RIFF", 4)) {
        clamp.readRiff(fd, false);
    } else if (!std::memcmp(first + 8, "WAVE", 4) &&
               (!std::memcmp(first, "RF64", 4) || !std::memcmp(first, "BW64", 4))) {
        clamp.readRiff(fd, true);
    } else if (!std::memcmp(first, "caff", 4)) {
        clamp.readCaf(fd);
    } else if (!std::memcmp(first, "fLaC", 4)) {
        clamp.readFlac(fd);
    } else {
        clamp.readMp3(fd, first, sizeof first);
    }
    return clamp;
}

void HeaderClamp::apply(int64_t offset, uint8_t* bytes, size_t count) const {
    const int64_t last = offset + static_cast<int64_t>(count);
    for (const Patch& patch : patches_) {
        for (size_t i = 0; i < patch.size; ++i) {
            const int64_t at = patch.offset + static_cast<int64_t>(i);
            if (at >= offset && at < last) {
                bytes[at - offset] = patch.bytes[i];
            }
        }
    }
}

void HeaderClamp::hideInfoLists() {
    for (int64_t at : listNames_) {
        patchBig(at, 0x4A554E4B, 4); // "JUNK"
    }
}

void HeaderClamp::patchLittle(int64_t offset, uint64_t value, size_t size) {
    Patch patch;
    patch.offset = offset;
    patch.size = size;
    for (size_t i = 0; i < size; ++i) {
        patch.bytes[i] = static_cast<uint8_t>(value >> (8 * i));
    }
    patches_.push_back(patch);
}

void HeaderClamp::patchBig(int64_t offset, uint64_t value, size_t size) {
    Patch patch;
    patch.offset = offset;
    patch.size = size;
    for (size_t i = 0; i < size; ++i) {
        patch.bytes[i] = static_cast<uint8_t>(value >> (8 * (size - 1 - i)));
    }
    patches_.push_back(patch);
}

void HeaderClamp::readRiff(int fd, bool rf64) {
    constexpr uint64_t kUnknown32 = 0xFFFFFFFF;
    int64_t ds64At = -1;
    uint64_t ds64[3] = {}; // RIFF size, data size, sample count
    uint64_t blockAlign = 0;
    bool dataSeen = false;
    int64_t at = 12;
    for (int chunk = 0; chunk < kMaximumHeaders && at + 8 <= fileSize_; ++chunk) {
        uint8_t header[8];
        if (!readAt(fd, at, header, sizeof header)) {
            break;
        }
        if (!isChunkName(header)) {
            // Before the sound a stray byte may only be a writer's slip the reader copes with; after it, what
            // follows the last chunk is a tail (zeros of a preallocated or half-finished file), not part of it.
            if (dataSeen) {
                end_ = at;
            }
            break;
        }
        const uint64_t room = static_cast<uint64_t>(fileSize_ - at - 8);
        uint64_t size = little(header + 4, 4);
        if (!std::memcmp(header, "ds64", 4) && rf64 && size >= 24 && room >= 24) {
            uint8_t body[24];
            if (readAt(fd, at + 8, body, sizeof body)) {
                ds64At = at + 8;
                for (int i = 0; i < 3; ++i) {
                    ds64[i] = little(body + 8 * i, 8);
                }
            }
        } else if (!std::memcmp(header, "fmt ", 4) && size >= 16 && room >= 16) {
            uint8_t body[16];
            if (readAt(fd, at + 8, body, sizeof body)) {
                blockAlign = little(body + 12, 2);
            }
        }
        if (!std::memcmp(header, "LIST", 4)) {
            listNames_.push_back(at);
        } else if (!std::memcmp(header, "id3 ", 4) || !std::memcmp(header, "ID3 ", 4)) {
            hasId3_ = true;
        }
        if (!std::memcmp(header, "data", 4)) {
            dataSeen = true;
            if (rf64 && size == kUnknown32 && ds64At >= 0) {
                size = std::min(ds64[1], room);
                if (size != ds64[1]) {
                    patchLittle(ds64At + 8, size, 8);
                }
                if (blockAlign > 0 && ds64[2] > size / blockAlign) {
                    patchLittle(ds64At + 16, size / blockAlign, 8);
                }
            } else if (size == 0 || size == kUnknown32 || size > room) {
                // "Up to the end of the file" (a writer that never came back to fill it in), or a claim beyond it.
                size = room;
                if (room < kUnknown32) {
                    patchLittle(at + 4, room, 4);
                }
            }
        } else if (size > room) {
            size = room;
            patchLittle(at + 4, room, 4);
        }
        at += 8 + static_cast<int64_t>(size + (size & 1));
    }
    const uint64_t riffRoom = static_cast<uint64_t>(end_ - 8);
    if (rf64 && ds64At >= 0 && ds64[0] > riffRoom) {
        patchLittle(ds64At, riffRoom, 8);
    } else if (!rf64 && riffRoom < kUnknown32) {
        uint8_t field[4];
        if (readAt(fd, 4, field, sizeof field) && little(field, 4) > riffRoom) {
            patchLittle(4, riffRoom, 4);
        }
    }
}

void HeaderClamp::readCaf(int fd) {
    int64_t at = 8;
    bool dataSeen = false;
    for (int chunk = 0; chunk < kMaximumHeaders && at + 12 <= fileSize_; ++chunk) {
        uint8_t header[12];
        if (!readAt(fd, at, header, sizeof header)) {
            break;
        }
        if (!isChunkName(header)) {
            if (dataSeen) {
                end_ = at;
            }
            break;
        }
        const auto size = static_cast<int64_t>(big(header + 4, 8));
        const int64_t room = fileSize_ - at - 12;
        if (!std::memcmp(header, "data", 4)) {
            dataSeen = true;
            if (size == -1) {
                break; // the sound runs to the end of the file
            }
        }
        if (size < 0 || size > room) {
            patchBig(at + 4, static_cast<uint64_t>(room), 8);
            break;
        }
        at += 12 + size;
    }
}

void HeaderClamp::readFlac(int fd) {
    int64_t at = 4;
    int64_t totalAt = -1;
    uint8_t info[34] = {};
    bool last = false;
    for (int block = 0; block < kMaximumHeaders && !last && at + 4 <= fileSize_; ++block) {
        uint8_t header[4];
        if (!readAt(fd, at, header, sizeof header)) {
            return;
        }
        last = header[0] & 0x80;
        const int64_t size = static_cast<int64_t>(big(header + 1, 3));
        if ((header[0] & 0x7f) == 0 && size >= 34 && readAt(fd, at + 4, info, sizeof info)) {
            totalAt = at + 4 + 13;
        }
        at += 4 + size;
    }
    if (totalAt < 0 || !last || at > fileSize_) {
        return;
    }
    // The fewest bytes a frame can take: its header and CRC and one constant value per channel, or the smallest
    // frame the encoder says it wrote.
    const uint64_t channels = ((info[12] >> 1) & 7) + 1;
    const uint64_t bits = (((info[12] & 1) << 4) | (info[13] >> 4)) + 1;
    const uint64_t smallestFrame = std::max<uint64_t>(big(info + 4, 3), 8 + (channels * (8 + bits) + 7) / 8);
    const uint64_t largestBlock = big(info + 2, 2) ? big(info + 2, 2) : 65535;
    const uint64_t most = (static_cast<uint64_t>(fileSize_ - at) / smallestFrame + 1) * largestBlock;
    const uint64_t total = ((uint64_t(info[13]) & 0x0f) << 32) | big(info + 14, 4);
    if (total > most) {
        // Zero is the stream info's "unknown": the length is then learnt from the frames.
        patchBig(totalAt, uint64_t(info[13] & 0xf0) << 32, 5);
        return;
    }
    // A true count with the encoder's block and frame sizes bounds where the frames can end; past that is a tail
    // (zeros of a preallocated file) that the reader would otherwise search for a next frame to its end. Twice the
    // bound, for encoders that state their largest frame loosely.
    const uint64_t smallestBlock = big(info, 2);
    const uint64_t largestFrame = big(info + 7, 3);
    if (total > 0 && smallestBlock >= 16 && largestFrame > 0) {
        const uint64_t frames = total / smallestBlock + 2;
        const uint64_t bytes = 2 * frames * largestFrame;
        if (bytes < static_cast<uint64_t>(fileSize_ - at)) {
            end_ = at + static_cast<int64_t>(bytes);
        }
    }
}

void HeaderClamp::readMp3(int fd, const uint8_t* first, size_t count) {
    int64_t start = 0;
    if (count >= 10 && !std::memcmp(first, "ID3", 3)) {
        start = 10 +
                static_cast<int64_t>(((first[6] & 0x7f) << 21) | ((first[7] & 0x7f) << 14) | ((first[8] & 0x7f) << 7) |
                                     (first[9] & 0x7f)) +
                ((first[5] & 0x10) ? 10 : 0);
    }
    uint8_t frame[192] = {};
    const size_t n = static_cast<size_t>(std::clamp<int64_t>(fileSize_ - start, 0, sizeof frame));
    FrameHeader h;
    if (n < 8 || !readAt(fd, start, frame, n) || !FrameHeader::parse(FrameHeader::Kind::MPEGAudio, frame, n, h) ||
        h.layer != 3) {
        return;
    }
    const bool mpeg1 = h.sampleRate >= 32000;
    const size_t tag = 4 + (mpeg1 ? (h.channels == 1 ? 17 : 32) : (h.channels == 1 ? 9 : 17));
    if (tag + 12 > n || (std::memcmp(frame + tag, "Xing", 4) && std::memcmp(frame + tag, "Info", 4)) ||
        !(big(frame + tag + 4, 4) & 1)) {
        return;
    }
    if (big(frame + tag + 8, 4) > static_cast<uint64_t>(Mp3EncoderGap::mostFrames(fileSize_ - start, h.sampleRate))) {
        patchBig(start + static_cast<int64_t>(tag) + 8, 0, 4);
    }
}

} // namespace media

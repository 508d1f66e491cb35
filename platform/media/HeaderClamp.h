#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace media {

// The lengths a file's header claims, held to what the file holds. A WAVE file claiming a 4 GiB data chunk, an
// RF64 one whose ds64 claims 16 GiB, a FLAC stream info or an MP3 info frame counting more samples than the bytes
// that follow could hold would otherwise be believed by the reader: reported as hours of sound, or read to the
// claimed end. The reader serves the file with these fields rewritten (a claim that cannot be true becomes the
// file's own size, or "unknown" where the container has that) and ends the file where a WAVE or CAF file's chunks
// stop or where a FLAC stream's frames must have ended (a tail of zeros or junk after them is not part of it). Reads at
// most a few hundred small headers.
class HeaderClamp {
public:
    // Chunks walked in a WAVE file and metadata blocks in a FLAC file before the header is taken as it is.
    static constexpr int kMaximumHeaders = 512;

    // What the header of the open file `fd` of `fileSize` bytes claims, clamped.
    static HeaderClamp read(int fd, int64_t fileSize);

    // Where the file ends for its reader: its size, or earlier where a WAVE or CAF file's chunks or
    // FLAC frames end.
    int64_t end() const { return end_; }
    // Rewrites the clamped fields among `count` bytes read at `offset`.
    void apply(int64_t offset, uint8_t* bytes, size_t count) const;
    bool changesAnything() const { return !patches_.empty(); }
    // A WAVE file with both an ID3 chunk and a LIST chunk. FFmpeg keeps only one kind of tags, the INFO list when
    // there is one, though a tagger's ID3 chunk is usually the fuller (the INFO list often names only the
    // software that wrote the file).
    bool hasId3AndInfoLists() const { return hasId3_ && !listNames_.empty(); }
    // Serves the LIST chunks as "JUNK", which the reader skips, so that it takes the ID3 chunk's tags.
    void hideInfoLists();

private:
    struct Patch {
        int64_t offset = 0;
        uint8_t bytes[8] = {};
        size_t size = 0;
    };

    void patchLittle(int64_t offset, uint64_t value, size_t size);
    void patchBig(int64_t offset, uint64_t value, size_t size);
    void readRiff(int fd, bool rf64);
    void readCaf(int fd);
    void readFlac(int fd);
    void readMp3(int fd, const uint8_t* first, size_t count);

    int64_t fileSize_ = 0;
    int64_t end_ = 0;
    std::vector<Patch> patches_;
    std::vector<int64_t> listNames_;
    bool hasId3_ = false;
};

} // namespace media

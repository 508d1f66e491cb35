#pragma once

#include "platform/media/HeaderClamp.h"

#include <chrono>
#include <cstdint>
#include <string>

struct AVFormatContext;
struct AVIOContext;

namespace media {

// How much of a file one step of FFmpeg's work (opening, reading the next packet, seeking) may read and how long it
// may take. A file that ends in a long run of zeros or junk (a half-finished download, a preallocated file) would
// otherwise be read, parsed and buffered to its end by FFmpeg's parsers before a single packet or error came back.
// Installed as the context's interrupt callback, which FFmpeg asks before every read of the file.
class MediaReadBudget {
public:
    // Bytes a step that may meet a whole tag block or header may read (opening: tags with artwork up to the
    // assets' own limit; seeking, which may read ahead to the target), and bytes a step that looks for the next
    // packet may read (packets are at most a megabyte). Small enough that what FFmpeg buffers on the way stays in
    // tens of megabytes.
    static constexpr int64_t kStepBytes = 20 * 1024 * 1024;
    static constexpr int64_t kPacketStepBytes = 4 * 1024 * 1024;
    // A backstop for slow storage; the byte budget is what normally ends a step on a bad file.
    static constexpr std::chrono::milliseconds kStepTime{10'000};
    // What FFmpeg may look at to recognise a container and learn its streams.
    static constexpr int64_t kProbeBytes = 2 * 1024 * 1024;
    static constexpr int64_t kFormatProbeBytes = 1024 * 1024;
    static constexpr int64_t kAnalyzeMicroseconds = 5'000'000;
    // What counting a stream's packets to learn its length may read in all, when the container only guesses it.
    static constexpr int64_t kCountBytes = 32 * 1024 * 1024;

    enum class Opened { Yes, Failed, NotRegularFile };

    MediaReadBudget() = default;
    ~MediaReadBudget();
    MediaReadBudget(const MediaReadBudget&) = delete;
    MediaReadBudget& operator=(const MediaReadBudget&) = delete;

    // Reads a local file for FFmpeg itself, counting every byte against the step and answering the file's size
    // from memory: some readers walk a tail of empty chunks eight bytes at a time and ask for the size at each,
    // which through FFmpeg's file protocol costs a system call apiece. The context is set up to read through it
    // (a custom reader, which also opens nothing but this file). The file is served as its header's clamped
    // lengths say (HeaderClamp). Failed (errno tells why) when the file cannot be opened; a FIFO, device or
    // socket is refused without waiting on it.
    Opened readFile(AVFormatContext* format, const std::string& path);
    const HeaderClamp& header() const { return clamp_; }
    // Before the context is opened: serves a WAVE file's INFO lists as chunks to skip (HeaderClamp::hideInfoLists).
    void hideInfoLists() { clamp_.hideInfoLists(); }

    // Hooks the budget into a context before avformat_open_input and limits its probing. The budget must outlive
    // the context (FFmpeg keeps a pointer to it).
    void install(AVFormatContext* format);
    // Starts a step: from here `bytes` more may be read, for at most `time`.
    void begin(int64_t bytes = kStepBytes, std::chrono::milliseconds time = kStepTime);
    // True once the current step has gone past its bytes or its time; FFmpeg's calls then fail with AVERROR_EXIT.
    bool exceeded() const;
    // Bytes read from the file so far.
    int64_t bytesRead() const;
    // True once a read found the file shorter than it was when opened: it was cut while being read.
    bool fileShrank() const { return shrank_; }

private:
    static int interrupted(void* opaque);
    static int readPacket(void* opaque, uint8_t* buffer, int size);
    static int64_t seek(void* opaque, int64_t offset, int whence);

    int fd_ = -1;
    int64_t fileSize_ = 0;
    int64_t position_ = 0;
    int64_t fileBytesRead_ = 0;
    bool shrank_ = false;
    HeaderClamp clamp_;
    AVIOContext* io_ = nullptr;
    AVFormatContext* format_ = nullptr;
    int64_t startBytes_ = 0;
    int64_t limitBytes_ = kStepBytes;
    std::chrono::steady_clock::time_point deadline_ = std::chrono::steady_clock::now() + kStepTime;
};

} // namespace media

#pragma once

#include <chrono>
#include <cstdint>

struct AVFormatContext;

namespace media {

// How much of a file one step of FFmpeg's work (opening, reading the next packet, seeking) may read and how long it
// may take. A file that ends in a long run of zeros or junk (a half-finished download, a preallocated file) would
// otherwise be read, parsed and buffered to its end by FFmpeg's parsers before a single packet or error came back.
// Installed as the context's interrupt callback, which FFmpeg asks before every read of the file.
class MediaReadBudget {
public:
    // Bytes one step may read: larger than any header, tag block or packet this layer accepts, small enough that
    // what FFmpeg buffers on the way stays in tens of megabytes.
    static constexpr int64_t kStepBytes = 16 * 1024 * 1024;
    // A backstop for slow storage; the byte budget is what normally ends a step on a bad file.
    static constexpr std::chrono::milliseconds kStepTime{10'000};
    // What FFmpeg may look at to recognise a container and learn its streams.
    static constexpr int64_t kProbeBytes = 2 * 1024 * 1024;
    static constexpr int64_t kAnalyzeMicroseconds = 5'000'000;

    MediaReadBudget() = default;
    MediaReadBudget(const MediaReadBudget&) = delete;
    MediaReadBudget& operator=(const MediaReadBudget&) = delete;

    // Hooks the budget into a context before avformat_open_input and limits its probing. The budget must outlive
    // the context (FFmpeg keeps a pointer to it).
    void install(AVFormatContext* format);
    // Starts a step: from here `bytes` more may be read, for at most `time`.
    void begin(int64_t bytes = kStepBytes, std::chrono::milliseconds time = kStepTime);
    // True once the current step has gone past its bytes or its time; FFmpeg's calls then fail with AVERROR_EXIT.
    bool exceeded() const;

private:
    static int interrupted(void* opaque);
    int64_t bytesRead() const;

    AVFormatContext* format_ = nullptr;
    int64_t startBytes_ = 0;
    int64_t limitBytes_ = kStepBytes;
    std::chrono::steady_clock::time_point deadline_ = std::chrono::steady_clock::now() + kStepTime;
};

} // namespace media

/*
 * Serves a local file to FFmpeg through a custom reader and cuts off a step of work that reads too
 * much or takes too long. begin() notes the bytes read so far and sets a deadline; exceeded()
 * compares against both. It is asked from FFmpeg's interrupt callback and before each read made
 * here. The object owns the descriptor and the reader, so it must stay alive as long as the
 * context that points to them.
 */
#include "platform/media/MediaReadBudget.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/mem.h>
}

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace media {

void MediaReadBudget::install(AVFormatContext* format) {
    format_ = format;
    format->interrupt_callback.callback = &MediaReadBudget::interrupted;
    format->interrupt_callback.opaque = this;
    format->probesize = kProbeBytes;
    format->format_probesize = kFormatProbeBytes;
    format->max_analyze_duration = kAnalyzeMicroseconds;
    // Starts the first step, so opening the container is already under the default limits.
    begin();
}

void MediaReadBudget::begin(int64_t bytes, std::chrono::milliseconds time) {
    // The limit counts from here: with 5 MB already read and a limit of 4 MB, the step ends once
    // the total passes 9 MB.
    startBytes_ = bytesRead();
    limitBytes_ = bytes;
    deadline_ = std::chrono::steady_clock::now() + time;
}

MediaReadBudget::~MediaReadBudget() {
    if (io_) {
        // The buffer is freed through the context, because FFmpeg may have replaced the one it was
        // given, and freeing the context does not free its buffer.
        av_freep(&io_->buffer);
        avio_context_free(&io_);
    }
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

// Whatever was opened before a failure stays in the members, and the destructor releases it.
MediaReadBudget::Opened MediaReadBudget::readFile(AVFormatContext* format, const std::string& path) {
    constexpr int kBufferBytes = 32 * 1024;
    // Opening a FIFO for reading would wait for a writer; non-blocking, it opens at once and is refused below.
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) {
        return Opened::Failed;
    }
    if (!S_ISREG(st.st_mode)) {
        return Opened::NotRegularFile;
    }
    clamp_ = HeaderClamp::read(fd_, st.st_size);
    // The size served is where the clamped header ends the file, and reads, seeks and size queries
    // all use it.
    fileSize_ = clamp_.end();
    auto* buffer = static_cast<uint8_t*>(av_malloc(kBufferBytes));
    io_ = buffer ? avio_alloc_context(buffer, kBufferBytes, 0, this, &MediaReadBudget::readPacket, nullptr,
                                      &MediaReadBudget::seek)
                 : nullptr;
    if (!io_) {
        // Without a context nothing else owns the buffer. errno is set because callers read the
        // reason from it.
        av_freep(&buffer);
        errno = ENOMEM;
        return Opened::Failed;
    }
    format->pb = io_;
    // Tells FFmpeg that the reader is not its own, so closing the format context leaves it for the
    // destructor.
    format->flags |= AVFMT_FLAG_CUSTOM_IO;
    return Opened::Yes;
}

int MediaReadBudget::readPacket(void* opaque, uint8_t* buffer, int size) {
    auto& self = *static_cast<MediaReadBudget*>(opaque);
    // Checked before the read, so a step can pass its byte limit by at most the read that crosses
    // it.
    if (self.exceeded()) {
        return AVERROR_EXIT;
    }
    // With 10000 bytes left, a request for 32768 is cut to 10000; at or past the end, it answers
    // end of file.
    const int64_t wanted = std::min<int64_t>(size, self.fileSize_ - self.position_);
    if (wanted <= 0) {
        return AVERROR_EOF;
    }
    ssize_t n;
    do {
        n = ::pread(self.fd_, buffer, static_cast<size_t>(wanted), self.position_);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        return AVERROR(errno);
    }
    if (n == 0) {
        // Short of the end the file had when it was opened: it was cut meanwhile, and what is missing is damage.
        self.shrank_ = true;
        return AVERROR(EIO);
    }
    // Must run before position_ moves, since it needs the offset these bytes came from.
    self.clamp_.apply(self.position_, buffer, static_cast<size_t>(n));
    self.position_ += n;
    self.fileBytesRead_ += n;
    return static_cast<int>(n);
}

int64_t MediaReadBudget::seek(void* opaque, int64_t offset, int whence) {
    auto& self = *static_cast<MediaReadBudget*>(opaque);
    // A question about the size, not a move: position_ stays as it is.
    if (whence & AVSEEK_SIZE) {
        return self.fileSize_;
    }
    whence &= ~AVSEEK_FORCE;
    const int64_t target = whence == SEEK_SET   ? offset
                           : whence == SEEK_CUR ? self.position_ + offset
                           : whence == SEEK_END ? self.fileSize_ + offset
                                                : -1;
    // Also catches an unknown whence, which gives -1. A target past the end is accepted, and the
    // next read there reports end of file.
    if (target < 0) {
        return AVERROR(EINVAL);
    }
    self.position_ = target;
    return target;
}

// Once the file is open here its own counter is used; otherwise FFmpeg's, or zero while the
// context has no reader.
int64_t MediaReadBudget::bytesRead() const {
    if (fd_ >= 0) {
        return fileBytesRead_;
    }
    return format_ && format_->pb ? format_->pb->bytes_read : 0;
}

bool MediaReadBudget::exceeded() const {
    // Before the file is open its reader does not exist yet, so the first step counts from zero.
    return bytesRead() - startBytes_ > limitBytes_ || std::chrono::steady_clock::now() > deadline_;
}

int MediaReadBudget::interrupted(void* opaque) {
    return static_cast<const MediaReadBudget*>(opaque)->exceeded() ? 1 : 0;
}

} // namespace media

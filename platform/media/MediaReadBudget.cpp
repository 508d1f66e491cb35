#include "platform/media/MediaReadBudget.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace media {

void MediaReadBudget::install(AVFormatContext* format) {
    format_ = format;
    format->interrupt_callback.callback = &MediaReadBudget::interrupted;
    format->interrupt_callback.opaque = this;
    format->probesize = kProbeBytes;
    format->format_probesize = kProbeBytes;
    format->max_analyze_duration = kAnalyzeMicroseconds;
    begin();
}

void MediaReadBudget::begin(int64_t bytes, std::chrono::milliseconds time) {
    startBytes_ = bytesRead();
    limitBytes_ = bytes;
    deadline_ = std::chrono::steady_clock::now() + time;
}

int64_t MediaReadBudget::bytesRead() const {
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

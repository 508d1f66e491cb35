/*
 * Turns FFmpeg's logging off behind a once flag, so concurrent first callers wait for it.
 */
#include "platform/media/FFmpegSupport.h"

extern "C" {
#include <libavutil/log.h>
}

#include <mutex>

namespace media {

void initializeFFmpeg() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

} // namespace media

#pragma once

namespace media {

// Quiets FFmpeg's own logging once per process: damaged input is reported through our status codes, and a fuzzed
// file must not flood the log.
void initializeFFmpeg();

} // namespace media

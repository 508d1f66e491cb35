#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace media {

// FFmpeg's libraries, opened on the first decode or probe instead of by the loader at start: they and what they
// pull in are most of the libraries the program would otherwise map before its first frame, and a start plays
// nothing. The program does not link them; this folder's calls to FFmpeg land on forwarding functions of the same
// names (FFmpegLibrary.cpp, hidden inside the program) that resolve once through the table opened here.
class FFmpegLibrary {
public:
    static constexpr const char* kUnavailablePrefix = "media decoding unavailable: ";

    // Opens the libraries and resolves every forwarded function once per process, from any thread, and quiets
    // FFmpeg's own logging (damaged input is reported through our status codes; a fuzzed file must not flood the
    // log). Empty when FFmpeg is ready, else "media decoding unavailable: <why>", logged once.
    static const std::string& load();
    static bool available() { return load().empty(); }

    // The address of a forwarded function by its place in the table; null when FFmpeg is unavailable.
    static void* function(size_t index);

    // Opens the libraries in order (RTLD_LOCAL, never closed) and answers their handles; empty on success, else
    // "media decoding unavailable: <the loader's reason>". load() names FFmpeg's; a test names a missing one.
    static std::string openLibraries(const std::vector<std::string>& sonames, std::vector<void*>& handles);
};

} // namespace media

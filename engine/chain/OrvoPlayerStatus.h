#pragma once

#include <cstdint>

// Player statuses, as players set them and report them to their delegates.
inline constexpr int64_t kOrvoPlayerStatusItemSet = 1;   // item set, not prepared
inline constexpr int64_t kOrvoPlayerStatusReady = 2;     // prepared, ready to play
inline constexpr int64_t kOrvoPlayerStatusBuffering = 3; // the stream player
inline constexpr int64_t kOrvoPlayerStatusPlaying = 4;
inline constexpr int64_t kOrvoPlayerStatusPaused = 5;
inline constexpr int64_t kOrvoPlayerStatusCompleted = 6; // the item ended, or there was nothing to prepare
inline constexpr int64_t kOrvoPlayerStatusFailed = 7;    // the info holds the error under "Error"

// Key of the error (an fnd::Error) in the info of a failure.
inline constexpr const char* kOrvoPlayerErrorKey = "Error";

#pragma once

#include "platform/media/FilePlayerUnit.h"

#include <cstdint>

namespace media {

// How the players drive a file-player unit: one file played from a frame to its end, and how far it has got.

// Schedules `file` on `player` from frame `from` to its end (`length` frames in all) with the time stamp and
// completion that `region` carries, primes it and starts it at the next render. Returns the first failure.
au::OSStatus scheduleToEnd(au::AudioUnit& player, AudioFile* file, ScheduledAudioFileRegion region, int64_t from,
                           int64_t length);

// Frames played since the start time; 0 before the start or when the player cannot say.
double playedFrames(au::AudioUnit& player);

} // namespace media

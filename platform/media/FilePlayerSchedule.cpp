/*
 * Drives a file-player unit through its properties in a fixed order: the file list first, since
 * the unit refuses a region whose file is not listed, then the region, the prime and the start
 * time.
 */
#include "platform/media/FilePlayerSchedule.h"

#include <algorithm>
#include <cstdint>

namespace media {

au::OSStatus scheduleToEnd(au::AudioUnit& player, AudioFile* file, ScheduledAudioFileRegion region, int64_t from,
                           int64_t length) {
    au::OSStatus status = player.setProperty(kPropertyScheduledFileIDs, au::kScopeGlobal, 0, &file, sizeof file);
    region.audioFile = file;
    region.startFrame = from;
    // A start at or past the end gives 0 frames, an empty region, instead of a negative count
    // wrapping to a huge one.
    region.framesToPlay = static_cast<uint32_t>(std::clamp<int64_t>(length - from, 0, UINT32_MAX));
    if (status == au::kNoErr) {
        status = player.setPropertyValue(kPropertyScheduledFileRegion, au::kScopeGlobal, 0, region);
    }
    if (status == au::kNoErr) {
        status = player.setPropertyValue(kPropertyScheduledFilePrime, au::kScopeGlobal, 0, uint32_t{0});
    }
    if (status == au::kNoErr) {
        // A negative sample time asks for the next render cycle, whatever its time.
        status = player.setPropertyValue(kPropertyScheduleStartTimeStamp, au::kScopeGlobal, 0,
                                         FullTimeStamp::withSampleTime(-1));
    }
    return status;
}

double playedFrames(au::AudioUnit& player) {
    FullTimeStamp now;
    if (player.getPropertyValue(kPropertyCurrentPlayTime, au::kScopeGlobal, 0, now) != au::kNoErr ||
        now.sampleTime < 0) {
        return 0;
    }
    return now.sampleTime;
}

} // namespace media

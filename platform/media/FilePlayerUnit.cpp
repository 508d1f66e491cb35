/*
 * Decodes scheduled file regions ahead of time into a ring that the render callback empties.
 * Setting a region builds a Schedule; the worker thread, or a prime call on the caller's thread,
 * then runs fill(), which decodes, converts the rate if needed, folds the channels and writes the
 * ring. The mutex guards the schedule, the file list and the filling side, while the render uses
 * atomics alone and takes no lock. Region generations carry the news of a finished region from the
 * render back to the worker, which calls the completion. Start time and region are separate: until
 * a start is set, renders are silent.
 */
#include "platform/media/FilePlayerUnit.h"

#include "platform/media/AudioFile.h"
#include "platform/media/ChannelFoldDown.h"
#include "platform/media/DecodedStream.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

namespace media {
namespace {

constexpr uint32_t kChunkFrames = 4096;
// While a region is being decoded the worker looks for room in the ring this often; the render never wakes it.
constexpr auto kWorkerPoll = std::chrono::milliseconds(5);

} // namespace

// Everything needed to decode one region, built in full before it replaces the previous one. next
// and end count file frames, while outputLeft, leadingSilence and discard count frames at the
// output's rate. The pointer vectors point into the sample buffers beside them, so those buffers
// must not be resized without collecting the pointers again.
struct FilePlayerUnit::Schedule {
    ScheduledAudioFileRegion region;
    std::unique_ptr<DecodedStream> stream;
    uint32_t fileChannels = 0;
    bool direct = true; // same rate: frames are copied, sample for sample
    au::Resampler resampler;
    int64_t next = 0;
    int64_t end = 0;
    uint32_t loopsLeft = 0;
    int64_t outputLeft = 0;
    int64_t leadingSilence = 0;
    int64_t discard = 0;
    uint32_t generation = 0;
    std::vector<std::vector<float>> input;
    std::vector<const float*> inputChannels;
    std::vector<float*> inputWritable;
    std::vector<std::vector<float>> output;
    std::vector<float*> outputChannels;
    // The file's channels onto the output's, and where the fold-down lands before the ring.
    ChannelFoldDown fold;
    std::vector<std::vector<float>> folded;
    std::vector<float*> foldedChannels;
    au::OSStatus status = au::kNoErr;
};

FilePlayerUnit::FilePlayerUnit() : AudioUnit(kDescription, 0, 1) {
    setFormatDirect(au::kScopeOutput, 0, au::StreamDescription::float32(44100, 2));
    // Started in the body, after the members are constructed and the default format is set,
    // because the loop uses them at once.
    worker_ = std::thread([this] { workerLoop(); });
}

FilePlayerUnit::~FilePlayerUnit() {
    {
        // Set under the mutex, so the worker cannot check the flag and then begin to wait between
        // the change and the notification. The join must come before the members the worker uses
        // are destroyed.
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    wake_.notify_all();
    worker_.join();
}

au::OSStatus FilePlayerUnit::initializeUnit() {
    std::lock_guard lock(mutex_);
    const uint32_t channels = streamFormat(au::kScopeOutput, 0).channelsPerFrame;
    if (channels != channels_ || ring_.empty()) {
        channels_ = channels;
        ring_.assign(channels, std::vector<float>(kRingFrames, 0.0f));
        // A region scheduled for the old shape is read again for the new one.
        readPos_.store(writePos_.load());
    }
    // The output's layout may have changed even when its channel count has not, so an existing
    // schedule gets a new fold either way.
    if (schedule_) {
        refold(*schedule_);
    }
    return au::kNoErr;
}

std::vector<uint32_t> FilePlayerUnit::outputLabels() {
    uint32_t size = 0;
    bool writable = false;
    // This runs with mutex_ held, by way of refold(), so the own-property handlers must not take
    // that lock for the layout property. Without a readable layout the default labels for the
    // channel count are used.
    if (getPropertyInfo(au::kPropertyAudioChannelLayout, au::kScopeOutput, 0, &size, &writable) == au::kNoErr &&
        size > 0) {
        std::vector<uint8_t> bytes(size);
        if (getProperty(au::kPropertyAudioChannelLayout, au::kScopeOutput, 0, bytes.data(), &size) == au::kNoErr) {
            if (auto layout = au::ChannelLayout::fromBytes(bytes.data(), size)) {
                return ChannelFoldDown::labelsOf(*layout, channels_);
            }
        }
    }
    return ChannelFoldDown::defaultLabels(channels_);
}

void FilePlayerUnit::refold(Schedule& s) {
    s.fold = ChannelFoldDown(ChannelFoldDown::labelsOf(s.stream->info().layout, s.fileChannels), outputLabels());
    s.folded.assign(channels_, std::vector<float>(kChunkFrames));
    // The assignment above may have moved the buffers, so the old pointers are dropped and
    // collected again.
    s.foldedChannels.clear();
    for (auto& channel : s.folded) {
        s.foldedChannels.push_back(channel.data());
    }
}

void FilePlayerUnit::resetUnit() {
    std::lock_guard lock(mutex_);
    stopAndForget();
    schedule_.reset();
}

void FilePlayerUnit::stopAndForget() {
    // The caller holds mutex_, but the render does not. Disarming comes first: a render that sees
    // it outputs silence and leaves the read position alone while the rest is reset.
    armed_.store(false, std::memory_order_release);
    started_.store(false, std::memory_order_release);
    startNextCycle_.store(false, std::memory_order_relaxed);
    framesPlayed_.store(0, std::memory_order_relaxed);
    // The largest value means that the region's end is not yet known; fill() works only while this
    // holds.
    regionEnd_.store(UINT64_MAX, std::memory_order_release);
    // Buffered frames are dropped by moving the write position on; the render sees the ring empty.
    readPos_.store(writePos_.load(std::memory_order_acquire), std::memory_order_release);
    regionBegin_.store(writePos_.load(std::memory_order_relaxed), std::memory_order_release);
    // A new generation makes a finish mark left by the old region compare unequal in the worker.
    regionGeneration_.fetch_add(1, std::memory_order_acq_rel);
}

au::OSStatus FilePlayerUnit::setRegion(const ScheduledAudioFileRegion& region) {
    std::lock_guard lock(mutex_);
    // The pointer is looked up in the list before it is dereferenced, so a file that was not
    // registered is refused without being touched.
    if (!region.audioFile || std::find(files_.begin(), files_.end(), region.audioFile) == files_.end()) {
        return au::kErrInvalidPropertyValue;
    }
    if (region.startFrame < 0) {
        return au::kErrInvalidPropertyValue;
    }
    // Built apart from schedule_, so any failure below returns with the present region still
    // playing. The stream is opened anew from the path and has its own reading position.
    auto schedule = std::make_unique<Schedule>();
    if (au::OSStatus status = DecodedStream::open(region.audioFile->path(), schedule->stream); status != au::kNoErr) {
        return status;
    }
    const double fileRate = schedule->stream->info().sampleRate;
    const double outputRate = streamFormat(au::kScopeOutput, 0).sampleRate;
    const int64_t length = schedule->stream->length();
    schedule->region = region;
    schedule->fileChannels = schedule->stream->info().channels;
    // Both limits are held to the file's length: a start beyond it makes next and end equal, which
    // is an empty region and not an error.
    schedule->next = std::min(region.startFrame, length);
    schedule->end = std::min<int64_t>(length, region.startFrame + region.framesToPlay);
    schedule->loopsLeft = region.loopCount;
    const int64_t inputFrames = (schedule->end - schedule->next) * (int64_t(region.loopCount) + 1);
    const double ratio = fileRate / outputRate;
    schedule->direct = fileRate == outputRate;
    // Rounded up so that the last partial frame is not lost: 1000 frames from 44100 to 48000 Hz
    // have the ratio 0.91875 and give 1088.4, so 1089 frames.
    schedule->outputLeft = static_cast<int64_t>(std::ceil(static_cast<double>(inputFrames) / ratio));
    // A region time of 480 puts 480 silent frames before the audio; a negative or invalid time
    // puts none.
    schedule->leadingSilence = region.timeStamp.flags & au::kTimeStampSampleTimeValid
                                   ? static_cast<int64_t>(std::max(0.0, region.timeStamp.sampleTime))
                                   : 0;
    schedule->input.assign(schedule->fileChannels, std::vector<float>(kChunkFrames));
    for (auto& channel : schedule->input) {
        schedule->inputChannels.push_back(channel.data());
        schedule->inputWritable.push_back(channel.data());
    }
    schedule->output.assign(schedule->fileChannels, std::vector<float>(kChunkFrames));
    for (auto& channel : schedule->output) {
        schedule->outputChannels.push_back(channel.data());
    }
    if (!schedule->direct) {
        if (au::OSStatus status =
                schedule->resampler.configure(schedule->fileChannels, ratio, false, ratio, kChunkFrames);
            status != au::kNoErr) {
            return status;
        }
        // The converter's delay is dropped so that the region starts with its first frame.
        schedule->discard = static_cast<int64_t>(std::lround(schedule->resampler.delayFrames()));
    }
    refold(*schedule);
    stopAndForget();
    // Read after stopAndForget() has raised it. The earlier number would not match what the render
    // reports, and the completion would not run.
    schedule->generation = regionGeneration_.load(std::memory_order_acquire);
    schedule_ = std::move(schedule);
    wake_.notify_all();
    return au::kNoErr;
}

// Supplies file frames both to the direct copy and, as a callback, to the resampler. It may return
// fewer frames than asked: a read stops at the end of a pass, and the next call rewinds to the
// region's start while loops remain.
au::OSStatus FilePlayerUnit::pull(void* context, uint32_t maxFrames, const float* const** channels, uint32_t* frames) {
    auto& s = *static_cast<Schedule*>(context);
    *frames = 0;
    *channels = s.inputChannels.data();
    if (s.next >= s.end && s.loopsLeft > 0) {
        --s.loopsLeft;
        s.next = std::min(s.region.startFrame, s.end);
    }
    const auto want = static_cast<uint32_t>(std::min<int64_t>({maxFrames, kChunkFrames, s.end - s.next}));
    if (want == 0) {
        return au::kNoErr; // past the region: the converter is fed silence
    }
    uint32_t got = 0;
    // Kept for the completion, since the return value reports success in every case. A failed read
    // that yields nothing ends the region below.
    s.status = s.stream->read(s.next, want, s.inputWritable.data(), &got);
    if (got == 0) {
        s.end = s.next; // the file is shorter than it said: the region ends here
        s.loopsLeft = 0;
    }
    s.next += got;
    *frames = got;
    return au::kNoErr;
}

// Tops the ring up to limit frames and returns when it is that full; the caller holds mutex_.
// Positions are running totals that do not wrap at the ring's size, so their difference is the
// amount buffered.
void FilePlayerUnit::fill(uint64_t limit) {
    Schedule* s = schedule_.get();
    if (!s || channels_ == 0 || regionEnd_.load(std::memory_order_acquire) != UINT64_MAX) {
        return;
    }
    limit = std::min<uint64_t>(limit, kRingFrames);
    while (s->outputLeft > 0 || s->leadingSilence > 0) {
        const uint64_t write = writePos_.load(std::memory_order_relaxed);
        const uint64_t read = readPos_.load(std::memory_order_acquire);
        // The minimum keeps the unsigned difference at 0 should the read position be ahead of the
        // write position.
        const uint64_t buffered = write - std::min(write, read);
        if (buffered >= limit) {
            return;
        }
        auto n = static_cast<uint32_t>(std::min<uint64_t>(limit - buffered, kChunkFrames));
        const float* const* source = nullptr; // file channels, or null for silence
        if (s->leadingSilence > 0) {
            // Silence gets a turn of its own: with 100 frames of lead and room for 1000, this turn
            // writes 100 and the next one writes audio.
            n = static_cast<uint32_t>(std::min<int64_t>(n, s->leadingSilence));
            s->leadingSilence -= n;
        } else if (s->direct) {
            uint32_t got = 0;
            pull(s, static_cast<uint32_t>(std::min<int64_t>(n, s->outputLeft)), &source, &got);
            if (got == 0) {
                s->outputLeft = 0;
                break;
            }
            n = got;
            s->outputLeft -= n;
        } else {
            // Runs before the region's first converted frames and then stays at 0. A delay of 5000
            // frames would be dropped as 4096 and then 904, because the buffers hold one chunk.
            while (s->discard > 0) {
                const auto skip = static_cast<uint32_t>(std::min<int64_t>(s->discard, kChunkFrames));
                s->resampler.produce(s->outputChannels.data(), skip, &FilePlayerUnit::pull, s);
                s->discard -= skip;
            }
            n = static_cast<uint32_t>(std::min<int64_t>(n, s->outputLeft));
            s->resampler.produce(s->outputChannels.data(), n, &FilePlayerUnit::pull, s);
            source = s->outputChannels.data();
            s->outputLeft -= n;
        }
        // File channels onto output channels by their labels: every file channel is heard, folded down where the
        // output lacks its speaker.
        if (source && s->fold.outputs() == channels_ && s->fold.inputs() == s->fileChannels) {
            s->fold.apply(source, s->foldedChannels.data(), n);
            source = s->foldedChannels.data();
        } else {
            source = nullptr;
        }
        for (uint32_t c = 0; c < channels_; ++c) {
            float* ring = ring_[c].data();
            const float* from = source ? source[c] : nullptr;
            for (uint32_t i = 0; i < n; ++i) {
                // The mask replaces a modulo and is correct only while kRingFrames is a power of
                // two.
                ring[(write + i) & (kRingFrames - 1)] = from ? from[i] : 0.0f;
            }
        }
        // Published after the samples are in place: the render's acquire load of this position is
        // what makes them visible to it.
        writePos_.store(write + n, std::memory_order_release);
    }
    // Reached when the whole region is in the ring, at once for an empty one. The end is an
    // absolute position, which the render compares with its own.
    regionEnd_.store(writePos_.load(std::memory_order_relaxed), std::memory_order_release);
    buffered_.notify_all();
}

au::OSStatus FilePlayerUnit::prime(uint32_t frames) {
    std::lock_guard lock(mutex_);
    if (!schedule_) {
        return au::kErrUninitialized;
    }
    // Decodes on the calling thread, so the first render finds frames without waiting for the
    // worker. Zero asks for a full ring.
    fill(frames == 0 ? kRingFrames : std::min(frames, kRingFrames));
    return au::kNoErr;
}

void FilePlayerUnit::setStart(const FullTimeStamp& start) {
    framesPlayed_.store(0, std::memory_order_relaxed);
    started_.store(false, std::memory_order_release);
    // Time 0 is a real start time; a negative or invalid one selects the next cycle.
    const bool nextCycle = !(start.flags & au::kTimeStampSampleTimeValid) || start.sampleTime < 0;
    startNextCycle_.store(nextCycle, std::memory_order_relaxed);
    startSampleTime_.store(nextCycle ? 0 : start.sampleTime, std::memory_order_relaxed);
    // Stored last with release, so a render that sees the unit armed also sees the start values
    // written above.
    armed_.store(true, std::memory_order_release);
}

void FilePlayerUnit::waitUntilBuffered() {
    std::unique_lock lock(mutex_);
    wake_.notify_all();
    // Waiting releases the mutex, which the worker needs in order to fill. One chunk short of full
    // is enough, since a render that keeps reading may prevent the ring from being seen full. With
    // no schedule, or with the region fully decoded, there is nothing to wait for.
    buffered_.wait(lock, [this] {
        const uint64_t buffered = writePos_.load() - std::min(writePos_.load(), readPos_.load());
        return !schedule_ || regionEnd_.load() != UINT64_MAX || buffered >= kRingFrames - kChunkFrames;
    });
}

void FilePlayerUnit::workerLoop() {
    std::unique_lock lock(mutex_);
    uint32_t reported = 0;
    while (!quit_) {
        // Woken early, by timeout or for no reason, the loop just looks again, so no predicate is
        // needed. The timeout also bounds how long a finished region goes unnoticed, as the render
        // does not notify.
        wake_.wait_for(lock, kWorkerPoll);
        if (quit_) {
            break;
        }
        fill(kRingFrames);
        if (schedule_) {
            const uint64_t buffered = writePos_.load() - std::min(writePos_.load(), readPos_.load());
            if (buffered >= kRingFrames - kChunkFrames) {
                buffered_.notify_all();
            }
        }
        // The render marks the region finished; the completion runs here, once per region.
        const uint32_t finished = finishedGeneration_.load(std::memory_order_acquire);
        // The render reports generation plus one, so generation 3 arrives as 4 and the initial 0
        // of reported does not stand for generation 0. A mark from a replaced region fails the
        // first comparison, and a repeated one the second.
        if (schedule_ && finished == schedule_->generation + 1 && reported != finished) {
            reported = finished;
            // Copied because the schedule may be replaced once the lock is released. Releasing it
            // lets the completion set properties or reset the unit without blocking on this
            // thread's lock.
            ScheduledAudioFileRegion region = schedule_->region;
            // Running into the end of the file is a normal finish for the completion.
            const au::OSStatus status = schedule_->status == kAudioFileEndOfFileError ? au::kNoErr : schedule_->status;
            if (region.completionProc) {
                lock.unlock();
                region.completionProc(region.completionProcUserData, &region, status);
                lock.lock();
            }
        }
    }
}

// real-time
au::OSStatus FilePlayerUnit::renderBus(uint32_t& flags, const au::TimeStamp& timeStamp, uint32_t /*bus*/,
                                       uint32_t frames, au::BufferList& out) noexcept {
    // The frame in this cycle where playing begins; equal to frames, it means that nothing plays.
    uint32_t offset = frames;
    if (armed_.load(std::memory_order_acquire)) {
        if (!started_.load(std::memory_order_acquire)) {
            // Takes this cycle's own time as the start, which makes the distance below 0.
            if (startNextCycle_.load(std::memory_order_relaxed)) {
                startSampleTime_.store(timeStamp.sampleTime, std::memory_order_relaxed);
                startNextCycle_.store(false, std::memory_order_relaxed);
            }
            started_.store(true, std::memory_order_release);
        }
        const double start = startSampleTime_.load(std::memory_order_relaxed);
        const double ahead = start - timeStamp.sampleTime;
        // With a start at 1000, a cycle at 800 and 512 frames, the first 200 stay silent and up to
        // 312 play. A start already past plays from frame 0 of the cycle without skipping any
        // audio.
        offset = ahead <= 0 ? 0 : static_cast<uint32_t>(std::min<double>(ahead, frames));
    }
    const uint64_t write = writePos_.load(std::memory_order_acquire);
    uint64_t read = readPos_.load(std::memory_order_relaxed);
    const uint32_t available = static_cast<uint32_t>(std::min<uint64_t>(write - std::min(write, read), frames));
    // When the ring runs short, the rest of the cycle keeps the zeros written below. The unread
    // audio stays in order and follows in later cycles.
    const uint32_t playing = offset < frames ? std::min(available, frames - offset) : 0;
    for (uint32_t c = 0; c < out.count(); ++c) {
        float* dst = out.floats(c);
        std::memset(dst, 0, frames * sizeof(float));
        if (c < channels_ && playing > 0) {
            const float* ring = ring_[c].data();
            for (uint32_t i = 0; i < playing; ++i) {
                dst[offset + i] = ring[(read + i) & (kRingFrames - 1)];
            }
        }
    }
    if (offset < frames) {
        read += playing;
        readPos_.store(read, std::memory_order_release);
        // Counts the frames of the cycle after the start, including silent ones. With 300 frames
        // buffered for a cycle of 512, the read position moves by 300 and this by 512.
        framesPlayed_.fetch_add(frames - offset, std::memory_order_relaxed);
        const uint32_t generation = regionGeneration_.load(std::memory_order_acquire);
        // While decoding goes on, the end is the largest value and this stays false. The second
        // test avoids storing the same mark again in every later cycle.
        if (read >= regionEnd_.load(std::memory_order_acquire) &&
            finishedGeneration_.load(std::memory_order_relaxed) != generation + 1) {
            finishedGeneration_.store(generation + 1, std::memory_order_release);
        }
    }
    if (playing == 0) {
        flags |= au::kRenderActionOutputIsSilence;
    }
    return au::kNoErr;
}

au::OSStatus FilePlayerUnit::ownPropertyInfo(au::PropertyId id, au::Scope scope, au::Element /*element*/,
                                             uint32_t& size, bool& writable) {
    switch (id) {
    case kPropertyScheduleStartTimeStamp:
    case kPropertyCurrentPlayTime:
        size = sizeof(FullTimeStamp);
        // The play time can be read but not set.
        writable = id == kPropertyScheduleStartTimeStamp;
        break;
    case kPropertyScheduledFileIDs: {
        std::lock_guard lock(mutex_);
        size = static_cast<uint32_t>(files_.size() * sizeof(AudioFile*));
        writable = true;
        break;
    }
    case kPropertyScheduledFileRegion:
        size = sizeof(ScheduledAudioFileRegion);
        writable = true;
        break;
    case kPropertyScheduledFilePrime:
        size = sizeof(uint32_t);
        writable = true;
        break;
    default:
        return au::kErrInvalidProperty;
    }
    return scope == au::kScopeGlobal ? au::kNoErr : au::kErrInvalidScope;
}

au::OSStatus FilePlayerUnit::ownGetProperty(au::PropertyId id, au::Scope scope, au::Element /*element*/, void* data,
                                            uint32_t& size) {
    // Answers the global sample rate from the output format, so the two cannot differ.
    if (id == au::kPropertySampleRate && scope == au::kScopeGlobal) {
        if (size < sizeof(double)) {
            return au::kErrInvalidPropertyValue;
        }
        const double rate = streamFormat(au::kScopeOutput, 0).sampleRate;
        std::memcpy(data, &rate, sizeof rate);
        size = sizeof rate;
        return au::kNoErr;
    }
    // Unknown properties are refused before the scope is looked at, so a caller can tell an
    // unknown property from a wrong scope.
    if (id != kPropertyCurrentPlayTime && id != kPropertyScheduledFileIDs && id != kPropertyScheduledFileRegion &&
        id != kPropertyScheduleStartTimeStamp) {
        return au::kErrInvalidProperty;
    }
    if (scope != au::kScopeGlobal) {
        return au::kErrInvalidScope;
    }
    if (id == kPropertyCurrentPlayTime) {
        // Read from atomics only, without the lock: players ask for it on the render thread.
        if (size < sizeof(FullTimeStamp)) {
            return au::kErrInvalidPropertyValue;
        }
        // -1 until the start time has been reached.
        FullTimeStamp now = FullTimeStamp::withSampleTime(
            started_.load(std::memory_order_acquire) ? static_cast<double>(framesPlayed_.load()) : -1.0);
        std::memcpy(data, &now, sizeof now);
        size = sizeof now;
        return au::kNoErr;
    }
    std::lock_guard lock(mutex_);
    switch (id) {
    case kPropertyScheduleStartTimeStamp: {
        if (size < sizeof(FullTimeStamp)) {
            return au::kErrInvalidPropertyValue;
        }
        // Answers -1 while the start is still waiting for the next cycle, the same convention that
        // setStart() accepts.
        FullTimeStamp start = FullTimeStamp::withSampleTime(
            startNextCycle_.load() ? -1.0 : startSampleTime_.load(std::memory_order_relaxed));
        std::memcpy(data, &start, sizeof start);
        size = sizeof start;
        return au::kNoErr;
    }
    case kPropertyScheduledFileIDs: {
        // The size is worked out again under the lock, because the list may have changed since the
        // caller asked for it.
        const auto bytes = static_cast<uint32_t>(files_.size() * sizeof(AudioFile*));
        if (size < bytes) {
            return au::kErrInvalidPropertyValue;
        }
        std::memcpy(data, files_.data(), bytes);
        size = bytes;
        return au::kNoErr;
    }
    default: { // the region
        if (!schedule_) {
            return au::kErrPropertyNotInUse;
        }
        if (size < sizeof(ScheduledAudioFileRegion)) {
            return au::kErrInvalidPropertyValue;
        }
        std::memcpy(data, &schedule_->region, sizeof(ScheduledAudioFileRegion));
        size = sizeof(ScheduledAudioFileRegion);
        return au::kNoErr;
    }
    }
}

au::OSStatus FilePlayerUnit::ownSetProperty(au::PropertyId id, au::Scope scope, au::Element /*element*/,
                                            const void* data, uint32_t size) {
    if (id != kPropertyScheduleStartTimeStamp && id != kPropertyScheduledFileIDs &&
        id != kPropertyScheduledFileRegion && id != kPropertyScheduledFilePrime) {
        return au::kErrInvalidProperty;
    }
    if (scope != au::kScopeGlobal) {
        return au::kErrInvalidScope;
    }
    // Regions, priming and start times need the ring and channel count that initialization sets
    // up; the file list does not, so it may come first.
    if (!isInitialized() && id != kPropertyScheduledFileIDs) {
        return au::kErrUninitialized;
    }
    switch (id) {
    case kPropertyScheduleStartTimeStamp: {
        if (size != sizeof(FullTimeStamp)) {
            return au::kErrInvalidPropertyValue;
        }
        FullTimeStamp start;
        std::memcpy(&start, data, sizeof start);
        setStart(start);
        return au::kNoErr;
    }
    case kPropertyScheduledFileIDs: {
        if (size % sizeof(AudioFile*) != 0) {
            return au::kErrInvalidPropertyValue;
        }
        // The new list replaces the old one, and an empty value clears it. A region already
        // scheduled goes on, since it reads through its own stream.
        std::vector<AudioFile*> files(size / sizeof(AudioFile*));
        if (size) {
            std::memcpy(files.data(), data, size);
        }
        std::lock_guard lock(mutex_);
        files_ = std::move(files);
        return au::kNoErr;
    }
    case kPropertyScheduledFileRegion: {
        if (size != sizeof(ScheduledAudioFileRegion)) {
            return au::kErrInvalidPropertyValue;
        }
        ScheduledAudioFileRegion region;
        // Values cross this interface as raw bytes, so the region type must stay trivially
        // copyable. setRegion() takes the mutex itself, so it must not be held here.
        std::memcpy(&region, data, sizeof region);
        return setRegion(region);
    }
    // The check at the top leaves just the prime request for this branch.
    default: {
        if (size != sizeof(uint32_t)) {
            return au::kErrInvalidPropertyValue;
        }
        uint32_t frames = 0;
        std::memcpy(&frames, data, sizeof frames);
        return prime(frames);
    }
    }
}

} // namespace media

/*
 * Plays a file by connecting a file-player unit to the default output unit, which pulls audio from
 * it. play() opens the file, builds both units, schedules the whole file and starts the output;
 * pause and resume just stop and start that output, while seek schedules the same file again from
 * another frame. The working data sits in a shared State, which blocks on the main queue hold
 * weakly, so they may outlive the engine. A generation number, raised by every schedule, stop and
 * teardown, lets the started and completed reports recognise that they belong to an earlier play.
 */
#include "platform/media/FilePlaybackEngine.h"

#include "platform/audio/hal/DefaultOutputUnit.h"
#include "platform/audio/hal/DeviceUnits.h"
#include "platform/audio/hal/Properties.h"
#include "platform/audio/hal/PropertyListenerRegistration.h"
#include "platform/audio/units/Component.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/media/AudioFile.h"
#include "platform/media/FilePlayerSchedule.h"
#include "platform/media/FilePlayerUnit.h"
#include "platform/media/MediaUnits.h"

#include <algorithm>

namespace media {

enum class PlaybackState { Stopped, Playing, Paused };

struct FilePlaybackEngine::State : std::enable_shared_from_this<FilePlaybackEngine::State> {
    // Plain pointer back to the engine. The destructor's teardown raises generation, so a report
    // queued before it returns without reading this.
    FilePlaybackEngine* owner = nullptr;
    std::weak_ptr<Delegate> delegate;
    std::unique_ptr<AudioFile> file;
    std::unique_ptr<au::AudioUnit> player;
    std::unique_ptr<au::AudioUnit> output;
    hal::PropertyListenerRegistration defaultDevice;
    PlaybackState state = PlaybackState::Stopped;
    double rate = 0;
    int64_t length = 0;
    // File frame where the present schedule began. The player counts from 0 after each schedule,
    // so the position in the file is this plus the frames played.
    int64_t startFrame = 0;
    uint32_t generation = 0; // regions of earlier plays and seeks report nothing

    struct Completion {
        std::weak_ptr<State> state;
        uint32_t generation;
    };
    std::unique_ptr<Completion> completion;

    static void regionDone(void* userData, ScheduledAudioFileRegion*, au::OSStatus) {
        // On the player's worker thread: the rest happens on the main queue.
        const Completion done = *static_cast<Completion*>(userData);
        fnd::DispatchQueue::main()->async([done] {
            auto self = done.state.lock();
            // Generation and state change on the main thread, where this block also runs, so
            // comparing them needs no lock.
            if (!self || self->generation != done.generation || self->state != PlaybackState::Playing) {
                return;
            }
            self->state = PlaybackState::Stopped;
            if (self->output) {
                self->output->stop();
            }
            if (auto delegate = self->delegate.lock()) {
                delegate->renderingComplete(*self->owner);
            }
        });
    }

    double playedFrames() const { return player ? media::playedFrames(*player) : 0; }

    au::OSStatus schedule(int64_t from) {
        // Raised before the new region is handed over, so a report of the earlier region that is
        // still queued no longer matches.
        ++generation;
        completion = std::make_unique<Completion>(Completion{weak_from_this(), generation});
        ScheduledAudioFileRegion region;
        region.timeStamp = FullTimeStamp::withSampleTime(0);
        region.completionProc = &State::regionDone;
        region.completionProcUserData = completion.get();
        const au::OSStatus status = scheduleToEnd(*player, file.get(), region, from, length);
        startFrame = from;
        return status;
    }

    void teardown() {
        ++generation;
        if (output) {
            output->stop();
        }
        // The output goes before the player it pulls from, and the player before the file whose
        // pointer it was given.
        output.reset();
        player.reset();
        file.reset();
        state = PlaybackState::Stopped;
        rate = 0;
        length = 0;
        startFrame = 0;
    }
};

namespace {

fnd::Error failure(au::OSStatus status, const char* why) {
    return fnd::Error::make(FilePlaybackEngine::kErrorDomain, status, why);
}

} // namespace

FilePlaybackEngine::FilePlaybackEngine(std::weak_ptr<Delegate> delegate) : state_(std::make_shared<State>()) {
    state_->owner = this;
    state_->delegate = std::move(delegate);
    registerMediaUnits();
    hal::registerDeviceUnits();
    // The State owns the registration that holds this block; a strong pointer in the block would
    // form a cycle and keep the State alive.
    std::weak_ptr<State> weak = state_;
    state_->defaultDevice = hal::PropertyListenerRegistration(
        hal::kAudioObjectSystemObject, hal::PropertyAddress{hal::kAudioHardwarePropertyDefaultOutputDevice},
        fnd::DispatchQueue::main(), hal::PropertyListenerBlock([weak](const std::vector<hal::PropertyAddress>&) {
            if (auto self = weak.lock()) {
                if (auto delegate = self->delegate.lock()) {
                    delegate->outputConfigurationChanged(*self->owner);
                }
            }
        }));
}

FilePlaybackEngine::~FilePlaybackEngine() {
    state_->defaultDevice.reset();
    state_->teardown();
}

fnd::Status FilePlaybackEngine::play(const fnd::Url& url) {
    State& s = *state_;
    s.teardown();
    au::OSStatus status = AudioFile::openURL(url, 0, s.file);
    if (status != au::kNoErr) {
        return failure(status, "The file cannot be played.");
    }
    const au::StreamDescription data = s.file->dataFormat();
    s.rate = data.sampleRate;
    s.length = s.file->lengthFrames();
    // The file's own resolution: its rate and its channels (at most two for the output's stereo pair).
    const auto format = au::StreamDescription::float32(data.sampleRate, std::clamp(data.channelsPerFrame, 1u, 2u));
    // The order matters: formats are set before each unit is initialized, the player accepts a
    // region only once initialized, and the output starts last, when there is something to pull.
    // The chain stops at the first failure, so status holds that step's code.
    if ((status = au::Component::instantiate(FilePlayerUnit::kDescription, s.player)) != au::kNoErr ||
        (status = au::Component::instantiate(hal::DefaultOutputUnit::kDescription, s.output)) != au::kNoErr ||
        (status = s.player->setStreamFormat(au::kScopeOutput, 0, format)) != au::kNoErr ||
        (status = s.player->initialize()) != au::kNoErr ||
        (status = s.output->setStreamFormat(au::kScopeInput, 0, format)) != au::kNoErr ||
        (status = s.output->setPropertyValue(au::kPropertyMakeConnection, au::kScopeInput, 0,
                                             au::Connection{s.player.get(), 0, 0})) != au::kNoErr ||
        (status = s.output->initialize()) != au::kNoErr || (status = s.schedule(0)) != au::kNoErr ||
        (status = s.output->start()) != au::kNoErr) {
        s.teardown();
        return failure(status, "Playback could not start.");
    }
    s.state = PlaybackState::Playing;
    std::weak_ptr<State> weak = state_;
    // Taken after schedule(0) has raised it, so the report matches this play until something else
    // raises it again.
    const uint32_t generation = s.generation;
    fnd::DispatchQueue::main()->async([weak, generation] {
        auto self = weak.lock();
        if (self && self->generation == generation) {
            if (auto delegate = self->delegate.lock()) {
                delegate->renderingStarted(*self->owner);
            }
        }
    });
    return fnd::Status::success();
}

void FilePlaybackEngine::pause() {
    if (state_->state == PlaybackState::Playing) {
        // The player keeps its schedule and buffered frames, so resume() goes on from where the
        // output stopped.
        state_->output->stop();
        state_->state = PlaybackState::Paused;
    }
}

void FilePlaybackEngine::resume() {
    if (state_->state == PlaybackState::Paused && state_->output->start() == au::kNoErr) {
        state_->state = PlaybackState::Playing;
    }
}

void FilePlaybackEngine::stop() {
    if (state_->output) {
        state_->output->stop();
    }
    if (state_->player) {
        state_->player->reset();
    }
    // The file and both units stay in place, so totalTime() still answers and seek() can schedule
    // again.
    ++state_->generation;
    state_->state = PlaybackState::Stopped;
}

bool FilePlaybackEngine::isPlaying() const {
    return state_->state == PlaybackState::Playing;
}

bool FilePlaybackEngine::isPaused() const {
    return state_->state == PlaybackState::Paused;
}

bool FilePlaybackEngine::isStopped() const {
    return state_->state == PlaybackState::Stopped;
}

double FilePlaybackEngine::totalTime() const {
    return state_->rate > 0 ? static_cast<double>(state_->length) / state_->rate : 0;
}

double FilePlaybackEngine::currentTime() const {
    const State& s = *state_;
    if (s.rate <= 0) {
        return 0;
    }
    // With a start at frame 12000 and 5120 frames played at 48000 Hz this gives 17120 / 48000,
    // about 0.357 s. The minimum is needed because the player goes on counting rendered frames
    // after the region has run out.
    return std::min(totalTime(), (static_cast<double>(s.startFrame) + s.playedFrames()) / s.rate);
}

fnd::Status FilePlaybackEngine::seek(double seconds) {
    State& s = *state_;
    if (!s.player) {
        return failure(kAudioFileNotOpenError, "Nothing is playing.");
    }
    // In a 0.5 s file at 48000 Hz, 0.25 s becomes frame 12000, and 9 s is clamped to 0.5 s and
    // becomes frame 24000, which leaves an empty region.
    const auto frame = static_cast<int64_t>(std::clamp(seconds, 0.0, totalTime()) * s.rate);
    const bool wasPlaying = s.state == PlaybackState::Playing;
    s.output->stop();
    if (const au::OSStatus status = s.schedule(frame); status != au::kNoErr) {
        return failure(status, "The position cannot be reached.");
    }
    // resume() acts on Paused alone, so a stopped file that has been given a position must become
    // Paused to be playable from there.
    if (s.state == PlaybackState::Stopped) {
        s.state = PlaybackState::Paused;
    }
    if (wasPlaying) {
        s.output->start();
    }
    return fnd::Status::success();
}

} // namespace media

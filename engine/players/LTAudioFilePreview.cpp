/*
 * Plays one audio file through a chain of effects and tells the caller when playback ends or is
 * stopped. initWithURL opens the file and makes the engine; loadEngineWithEffects then loads and
 * connects the units and schedules the file on the first of them, so that unit has to accept the
 * file player's properties. Start the preview only after that load has reported back. The end
 * arrives on the player's thread as a key, is looked up in a registry of weak pointers and reaches
 * previewDidEnded on the main thread.
 */
#include "engine/players/LTAudioFilePreview.h"

#include "engine/units/LTAVAudioEngine.h"
#include "engine/units/LTAudioGraphEngine.h"
#include "engine/units/OrvoEffect.h"
#include "platform/audio/units/AudioUnit.h"
#include "platform/foundation/DispatchGroup.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/media/AudioFile.h"
#include "platform/media/FilePlayerUnit.h"

#include <unordered_map>

namespace {

// Live previews by key: the file player's completion carries only a pointer-sized value and may come after the
// preview is gone.
std::mutex& registryMutex() {
    static std::mutex mutex;
    return mutex;
}
std::unordered_map<uint64_t, std::weak_ptr<LTAudioFilePreview>>& registry() {
    static std::unordered_map<uint64_t, std::weak_ptr<LTAudioFilePreview>> previews;
    return previews;
}
// Keys count up instead of being addresses, so a late completion of a dead preview can't be taken
// for that of a newer one.
std::atomic<uint64_t> nextKey{1};

// Runs on the file player's own thread. The end is told on the main thread: a preview held here could have this
// thread as its last owner once its owner lets go, and its teardown joins this very thread.
void regionCompleted(void* userData, media::ScheduledAudioFileRegion*, au::OSStatus) {
    const uint64_t key = reinterpret_cast<uintptr_t>(userData);
    fnd::DispatchQueue::main()->async([key] {
        // Declared outside the lock's scope: if this becomes the last owner, the destructor runs
        // after registryMutex is released. It locks that mutex itself, so inside the scope it
        // would deadlock.
        std::shared_ptr<LTAudioFilePreview> preview;
        {
            std::lock_guard lock(registryMutex());
            auto it = registry().find(key);
            if (it != registry().end()) {
                preview = it->second.lock();
            }
        }
        if (preview) {
            preview->previewDidEnded();
        }
    });
}

} // namespace

std::shared_ptr<LTAudioFilePreview> LTAudioFilePreview::initWithURL(const fnd::Url& url, bool useAVAudioEngine) {
    std::shared_ptr<LTAudioFilePreview> preview(new LTAudioFilePreview());
    preview->error_ = media::AudioFile::openURL(url, 0, preview->audioInputFileId_);
    // After a failed open the engine stays null, which the later calls check, and error_ keeps the
    // reason.
    if (preview->error_ == 0) {
        preview->audioEngine_ =
            useAVAudioEngine ? std::static_pointer_cast<LTAudioEngine>(LTAVAudioEngine::initDefaultEngine(false))
                             : std::static_pointer_cast<LTAudioEngine>(LTAudioGraphEngine::initDefaultEngine(false));
    }
    preview->registryKey_ = nextKey.fetch_add(1);
    std::lock_guard lock(registryMutex());
    registry()[preview->registryKey_] = preview;
    return preview;
}

LTAudioFilePreview::~LTAudioFilePreview() {
    {
        std::lock_guard lock(registryMutex());
        registry().erase(registryKey_);
    }
    // A completion still pending here gets its call now, with the last stored state.
    StateCompletion completion;
    {
        std::lock_guard lock(completionMutex_);
        completion = std::move(completionCallback_);
    }
    if (completion) {
        completion(previewState_.load());
    }
    if (audioEngine_) {
        audioEngine_->stopEngine();
        for (auto it = units_.rbegin(); it != units_.rend(); ++it) {
            audioEngine_->unloadUnit(**it);
        }
        audioEngine_->destroyEngine();
    }
}

void LTAudioFilePreview::loadEngineWithEffects(const std::vector<std::shared_ptr<OrvoEffect>>& units,
                                               StatusCompletion completion) {
    units_ = units;
    // Without an engine or units the completion runs at once on the calling thread, with the open
    // error if there was one.
    if (!audioEngine_ || units.empty()) {
        if (completion) {
            completion(error_ != 0 ? error_ : au::kErrUninitialized);
        }
        return;
    }
    auto group = std::make_shared<fnd::DispatchGroup>();
    for (const auto& unit : units) {
        group->enter();
        audioEngine_->loadUnit(unit, [group](std::optional<fnd::Error>) { group->leave(); });
    }
    // Weak, so that a pending load doesn't keep the preview alive; if it is gone by then, the
    // completion is not called.
    std::weak_ptr<LTAudioFilePreview> weak = shared_from_this();
    group->notify(fnd::DispatchQueue::global(), [weak, completion] {
        fnd::DispatchQueue::main()->async([weak, completion] {
            auto self = weak.lock();
            if (!self) {
                return;
            }
            OrvoEffect* previous = nullptr;
            // Units A, B and C are connected as null to A, A to B, B to C.
            for (const auto& unit : self->units_) {
                self->audioEngine_->connectUnit(previous, *unit);
                previous = unit.get();
            }
            self->audioEngine_->prepare();
            self->loadFirstAudioUnitForFilePreview(*self->units_.front());
            if (completion) {
                completion(0);
            }
        });
    });
}

void LTAudioFilePreview::loadFirstAudioUnitForFilePreview(OrvoEffect& first) {
    au::AudioUnit* unit = first.getOutputAudioUnit() ? first.getOutputAudioUnit()->audioUnit() : nullptr;
    if (!unit || !audioInputFileId_) {
        error_ = au::kErrUninitialized;
        return;
    }
    media::AudioFile* handle = audioInputFileId_.get();
    error_ = unit->setProperty(media::kPropertyScheduledFileIDs, au::kScopeGlobal, 0, &handle, sizeof handle);
    if (error_ != 0) {
        return;
    }
    uint64_t packets = 0;
    uint32_t size = sizeof packets;
    error_ = audioInputFileId_->getProperty(media::kAudioFilePropertyAudioDataPacketCount, &size, &packets);
    if (error_ != 0) {
        return;
    }
    au::StreamDescription format;
    // The size is passed by pointer and still holds that of the packet count, so it is set anew
    // for the larger type.
    size = sizeof format;
    error_ = audioInputFileId_->getProperty(media::kAudioFilePropertyDataFormat, &size, &format);
    if (error_ != 0) {
        return;
    }
    media::ScheduledAudioFileRegion region;
    region.timeStamp = media::FullTimeStamp::withSampleTime(0);
    region.completionProc = &regionCompleted;
    region.completionProcUserData = reinterpret_cast<void*>(static_cast<uintptr_t>(registryKey_));
    region.audioFile = handle;
    region.loopCount = 1;
    region.startFrame = 0;
    // For example, 100 packets of 1024 frames each give 102400 frames.
    region.framesToPlay = static_cast<uint32_t>(packets * format.framesPerPacket);
    error_ = unit->setProperty(media::kPropertyScheduledFileRegion, au::kScopeGlobal, 0, &region, sizeof region);
    if (error_ != 0) {
        return;
    }
    const uint32_t prime = 0;
    unit->setProperty(media::kPropertyScheduledFilePrime, au::kScopeGlobal, 0, &prime, sizeof prime);
    const media::FullTimeStamp start = media::FullTimeStamp::withSampleTime(-1);
    error_ = unit->setProperty(media::kPropertyScheduleStartTimeStamp, au::kScopeGlobal, 0, &start, sizeof start);
}

int32_t LTAudioFilePreview::startPreviewWithCompletion(StateCompletion completion) {
    {
        // Stored before the engine starts, so that even a very early end finds it. A completion
        // still pending from an earlier start is replaced without being called.
        std::lock_guard lock(completionMutex_);
        completionCallback_ = std::move(completion);
    }
    if (audioEngine_) {
        audioEngine_->startEngine();
    }
    previewState_.store(kPreviewStateStarted);
    return error_;
}

void LTAudioFilePreview::stopPreview() {
    // Set before previewDidEnded, which passes the current state on, so that the completion sees
    // the stop.
    previewState_.store(kPreviewStateStopped);
    if (audioEngine_) {
        audioEngine_->stopEngine();
    }
    previewDidEnded();
}

void LTAudioFilePreview::previewDidEnded() {
    StateCompletion completion;
    {
        // Taken out under the lock, so that a stop and a played-out region can't both call it, and
        // called after the lock is released, so that it may start the preview again without
        // deadlocking.
        std::lock_guard lock(completionMutex_);
        completion = std::move(completionCallback_);
        completionCallback_ = nullptr;
    }
    if (completion) {
        completion(previewState_.load());
    }
}

/*
 * Plays an audio file as the source of a chain, either through a player node or through a
 * file-player unit, depending on the engine in use. Loading opens the file and records its format,
 * length and rate; loading the nodes creates the playing side; a seek schedules the file from a
 * position. When a schedule ends, its completion comes back through informCompletionWithError,
 * which tells the delegate on the main thread. A generation counter, raised whenever a file is
 * loaded or playback is forgotten, cancels reports still on their way. The real-time methods read
 * their state through atomics, which the other methods publish and clear.
 */
#include "engine/players/LTFileUnit.h"

#include "engine/units/EngineLog.h"
#include "engine/units/LTAVAudioEngineNode.h"
#include "engine/units/LTAudioComponentDescription.h"
#include "platform/audio/units/AudioUnit.h"
#include "platform/audio/units/PlayerNode.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/media/AudioFile.h"
#include "platform/media/ChannelFoldDown.h"
#include "platform/media/FilePlayerUnit.h"
#include "platform/media/FoldedFileReader.h"
#include "platform/media/ProcessingFormatFile.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace {

constexpr const char* kSourcePath = "LTAudioSystem/LTAudioSystem/LTFileUnit";
constexpr const char* kFilePlayerErrorDomain = "LTAudioSystemFilePlayer";

// Live file units by key, for the file-player unit's completion procedure, which carries only a pointer-sized
// value and may run after its unit is gone.
std::mutex& registryMutex() {
    static std::mutex mutex;
    return mutex;
}
std::unordered_map<uint64_t, std::weak_ptr<LTFileUnit>>& registry() {
    static std::unordered_map<uint64_t, std::weak_ptr<LTFileUnit>> units;
    return units;
}
// Starts at 1 because a registryKey_ of 0 means that the unit has not been registered yet.
std::atomic<uint64_t> nextRegistryKey{1};

// Returns a strong reference, so the unit cannot go away while the caller uses it. If that
// reference turns out to be the last, the unit is destroyed after this lock is released, so its
// destructor can take the same mutex.
std::shared_ptr<LTFileUnit> registeredUnit(uint64_t key) {
    std::lock_guard lock(registryMutex());
    auto it = registry().find(key);
    return it == registry().end() ? nullptr : it->second.lock();
}

void regionCompleted(void* userData, media::ScheduledAudioFileRegion* /*region*/, au::OSStatus status) {
    auto unit = registeredUnit(reinterpret_cast<uintptr_t>(userData));
    // An end that arrives during a seek belongs to the schedule being replaced, and one that
    // arrives while paused is not the end of playback; both are ignored.
    if (unit && !unit->isChangingSeekPosition() && unit->isPlaying()) {
        unit->informCompletionWithError(static_cast<int16_t>(status));
    }
}

} // namespace

LTFileUnit::LTFileUnit() : OrvoEffect(LTAudioComponentDescription::getFileComponentDescription()) {
    for (auto& target : channelTargets_) {
        // A target of -1 means that the channel stays where it is.
        target.store(-1, std::memory_order_relaxed);
    }
}

LTFileUnit::~LTFileUnit() {
    if (registryKey_ != 0) {
        std::lock_guard lock(registryMutex());
        // Keys come from a counter and are not handed out twice, so a late completion finds no
        // entry rather than another unit.
        registry().erase(registryKey_);
    }
}

au::OSStatus LTFileUnit::reloadUnitWithURL(const fnd::Url& url) {
    fileURL_ = url;
    loadAudioFile(url);
    return au::kNoErr;
}

// Opens the file for the engine in use and brings the dependent state in line. The generation is
// raised before the file is opened, so a report still pending for the previous file is dropped
// instead of being taken for the new one.
au::OSStatus LTFileUnit::loadAudioFile(const fnd::Url& url) {
    isChangingSeekPosition_.store(false, std::memory_order_release);
    hasCompletedPlayback_.store(false, std::memory_order_release);
    completionGeneration_.fetch_add(1, std::memory_order_acq_rel);
    const au::OSStatus status =
        usesAVAudioEngine_ ? loadAVAudioEngineWithAudioFile(url) : loadAUGraphEngineWithAudioFile(url);
    // The targets depend on the file's channel layout, which the load has just replaced.
    updateChannelTargets();
    isloaded_.store(true, std::memory_order_release);
    return status;
}

// The properties are read into locals first. Each early return therefore leaves the previous file,
// its length and its rate untouched.
au::OSStatus LTFileUnit::loadAUGraphEngineWithAudioFile(const fnd::Url& url) {
    std::unique_ptr<media::AudioFile> file;
    au::OSStatus status = media::AudioFile::openURL(url, au::fourcc("m4af"), file);
    if (status != au::kNoErr) {
        printAudioSystemError(status, kSourcePath, __LINE__);
        return status;
    }
    double estimatedDuration = 0;
    uint32_t size = sizeof estimatedDuration;
    status = file->getProperty(media::kAudioFilePropertyEstimatedDuration, &size, &estimatedDuration);
    if (status != au::kNoErr) {
        return status;
    }
    uint64_t packets = 0;
    size = sizeof packets;
    status = file->getProperty(media::kAudioFilePropertyAudioDataPacketCount, &size, &packets);
    if (status != au::kNoErr) {
        printAudioSystemError(status, kSourcePath, __LINE__);
        return status;
    }
    au::StreamDescription format;
    size = sizeof format;
    status = file->getProperty(media::kAudioFilePropertyDataFormat, &size, &format);
    if (status != au::kNoErr) {
        printAudioSystemError(status, kSourcePath, __LINE__);
        return status;
    }
    media::PacketTableInfo packetTable{};
    size = sizeof packetTable;
    status = file->getProperty(media::kAudioFilePropertyPacketTableInfo, &size, &packetTable);
    fileStreamDescription_ = format;
    fileChannelLayout_ = au::ChannelLayout();
    // A packet holds a fixed number of frames: 100 packets of 1,024 frames make 102,400 frames,
    // about 2.32 s at 44,100 Hz.
    const double frames = double(format.framesPerPacket) * double(packets);
    totalFrames_.store(frames, std::memory_order_relaxed);
    sampleRate_.store(static_cast<float>(format.sampleRate), std::memory_order_relaxed);
    duration_ = format.sampleRate > 0 ? frames / format.sampleRate : 0;
    // The unit must be handed the new file before the old one goes.
    std::unique_ptr<media::AudioFile> previous = std::move(audioInputFileId_);
    audioInputFileId_ = std::move(file);
    // Before the nodes are loaded there is no unit yet; loadAudioNodesIntoGraph hands the file
    // over in that case.
    if (au::AudioUnit* unit = filePlayerUnit()) {
        media::AudioFile* handle = audioInputFileId_.get();
        unit->setProperty(media::kPropertyScheduledFileIDs, au::kScopeGlobal, 0, &handle, sizeof handle);
    }
    return status;
}

au::OSStatus LTFileUnit::loadAVAudioEngineWithAudioFile(const fnd::Url& url) {
    std::shared_ptr<media::ProcessingFormatFile> file;
    const au::OSStatus status = media::ProcessingFormatFile::openForReading(url, file);
    if (status != au::kNoErr || !file) {
        // With the old file dropped, a later seek has nothing to schedule and does not play the
        // previous file.
        audioFile_.reset();
        return status != au::kNoErr ? status : au::kErrParam;
    }
    fileStreamDescription_ = file->processingFormat();
    fileChannelLayout_ = file->channelLayout();
    const double frames = double(file->length());
    totalFrames_.store(frames, std::memory_order_relaxed);
    sampleRate_.store(static_cast<float>(fileStreamDescription_.sampleRate), std::memory_order_relaxed);
    duration_ = fileStreamDescription_.sampleRate > 0 ? frames / fileStreamDescription_.sampleRate : 0;
    audioFile_ = std::move(file);
    // Allocated once and then kept, even when later files have fewer channels; the render callback
    // checks the buffer count for itself.
    if (channelData_.empty() && fileStreamDescription_.channelsPerFrame == 6) {
        // Made here rather than on the render thread, where the re-ordering needs them.
        channelData_.assign(6, std::vector<float>(kScratchFrames, 0.0f));
        channelCount_ = 6;
    }
    return au::kNoErr;
}

// Creates the playing side on the engine. With a player node everything is done, and completion
// called, before this returns. With the graph the base class loads the unit, and the rest follows
// in its completion.
void LTFileUnit::loadAudioNodesIntoGraph(const std::shared_ptr<LTAudioEngine>& engine, UnitCompletion completion) {
    if (fileURL_ != fnd::Url{}) {
        // Opening the file again also resets the completion state, so the unit enters the engine
        // without an old end pending.
        loadAudioFile(fileURL_);
    }
    if (usesAVAudioEngine_) {
        playerNode_ = au::PlayerNode::make();
        auto node = std::make_shared<LTAVAudioEngineNode>(playerNode_, engine->isEngineAvailable());
        setAudioUnit(node);
        // The render thread reads this raw pointer; playerNode_ owns the node, so unloading must
        // clear the pointer before it lets go of the node.
        renderPlayerNode_.store(playerNode_.get(), std::memory_order_release);
        engine->addNode(node);
        setIsInGraphState(true);
        completion(std::nullopt);
        return;
    }
    // A weak reference keeps a pending load from holding the unit alive.
    std::weak_ptr<OrvoEffect> weak = weak_from_this();
    OrvoEffect::loadAudioNodesIntoGraph(engine, [weak, completion](std::optional<fnd::Error> error) {
        auto self = std::static_pointer_cast<LTFileUnit>(weak.lock());
        if (!self || error) {
            completion(std::move(error));
            return;
        }
        au::AudioUnit* unit = self->filePlayerUnit();
        double rate = 0;
        uint32_t size = sizeof rate;
        au::OSStatus status =
            unit ? unit->getProperty(au::kPropertySampleRate, au::kScopeGlobal, 0, &rate, &size) : au::kErrParam;
        if (status != au::kNoErr) {
            // A negative rate marks it as unknown, and playbackSampleRate then falls back to the
            // file's own rate.
            self->audioUnitSampleRate_.store(-1, std::memory_order_relaxed);
            completion(fnd::Error(kFilePlayerErrorDomain, status));
            return;
        }
        self->audioUnitSampleRate_.store(rate, std::memory_order_relaxed);
        self->renderFileUnit_.store(unit, std::memory_order_release);
        // A file opened before the unit existed could not be handed over at that time, so it is
        // done here.
        if (media::AudioFile* handle = self->audioInputFileId_.get()) {
            status = unit->setProperty(media::kPropertyScheduledFileIDs, au::kScopeGlobal, 0, &handle, sizeof handle);
            if (status != au::kNoErr) {
                completion(fnd::Error(kFilePlayerErrorDomain, status));
                return;
            }
        }
        completion(std::nullopt);
    });
}

au::OSStatus LTFileUnit::unloadAudioNodesFromEngine(LTAudioEngine& engine) {
    // The render-side pointers are cleared before the node is stopped and released, so position
    // queries from then on return the start frame instead of reaching for a node that is going
    // away.
    renderPlayerNode_.store(nullptr, std::memory_order_release);
    renderFileUnit_.store(nullptr, std::memory_order_release);
    if (playerNode_) {
        playerNode_->stop();
    }
    const au::OSStatus status = OrvoEffect::unloadAudioNodesFromEngine(engine);
    playerNode_.reset();
    // At 0, playbackSampleRate uses the file's rate until an output format is applied again.
    outputRate_.store(0, std::memory_order_relaxed);
    return status;
}

// The unit is a source that reads from a file, so an input format has nothing to act on and is
// accepted.
au::OSStatus LTFileUnit::applyInputFormat(const au::StreamDescription& /*format*/) {
    return au::kNoErr;
}

au::OSStatus LTFileUnit::applyOutputFormat(const au::StreamDescription& format) {
    // Remembered for the player-node path as well: seekOnPlayerNode folds the file onto this many
    // channels.
    chainChannels_ = format.channelsPerFrame;
    if (au::AudioUnit* unit = filePlayerUnit()) {
        // The file player folds the file's channels onto these; a schedule made afterwards follows them.
        const std::vector<uint8_t> layout = au::ChannelLayout::fromLabels(chainLabels(chainChannels_)).toBytes();
        unit->setProperty(au::kPropertyAudioChannelLayout, au::kScopeOutput, 0, layout.data(),
                          static_cast<uint32_t>(layout.size()));
    }
    const au::OSStatus status = OrvoEffect::applyOutputFormat(format);
    if (status == au::kNoErr) {
        outputRate_.store(format.sampleRate, std::memory_order_relaxed);
        // The new format may have changed the unit's rate, and positions are counted at that rate,
        // so it is read back rather than assumed.
        if (au::AudioUnit* unit = filePlayerUnit()) {
            double rate = 0;
            uint32_t size = sizeof rate;
            if (unit->getProperty(au::kPropertySampleRate, au::kScopeGlobal, 0, &rate, &size) == au::kNoErr) {
                audioUnitSampleRate_.store(rate, std::memory_order_relaxed);
            }
        }
    }
    return status;
}

// Null when a player node is in use, so callers can take a non-null result to mean that the graph
// path applies.
au::AudioUnit* LTFileUnit::filePlayerUnit() const {
    return usesAVAudioEngine_ ? nullptr : platformUnit(audioUnit());
}

void LTFileUnit::pausePlayer() {
    // Cleared before the node is paused, so that an end arriving in between is not reported.
    isPlaying_.store(false, std::memory_order_release);
    if (playerNode_ && playerNode_->isPlaying()) {
        playerNode_->pause();
        setIsPaused(true);
    }
}

au::OSStatus LTFileUnit::resumePlayer() {
    // Set before the node plays, so that even a very short remainder has its end reported.
    isPlaying_.store(true, std::memory_order_release);
    if (playerNode_) {
        playerNode_->play();
        setIsPaused(false);
    }
    return au::kNoErr;
}

void LTFileUnit::setVolume(float volume) {
    if (playerNode_) {
        playerNode_->setVolume(volume);
    }
}

// Schedules playback from a position given at the playback rate. The changing flag stays up while
// the old schedule is replaced, which mutes its completion; both helpers lower it on every path,
// since a flag left up would suppress the real end as well.
void LTFileUnit::seekToPosition(uint64_t frame) {
    isChangingSeekPosition_.store(true, std::memory_order_release);
    // Kept at the playback rate because getTrackPosition adds the frames played since the seek,
    // which are counted at that rate.
    startFrame_.store(double(frame), std::memory_order_relaxed);
    // Positions count at the playback rate; the schedule counts in the file's own frames.
    const double playbackRate = playbackSampleRate();
    const double fileRate = sampleRate();
    // With playback at 48,000 Hz and a file at 44,100 Hz, frame 96,000 is 2 s, which is frame
    // 88,200 in the file. If either rate is unknown, the frame is used unchanged.
    const int64_t fileFrame =
        playbackRate > 0 && fileRate > 0 ? int64_t(double(frame) / playbackRate * fileRate) : int64_t(frame);
    if (usesAVAudioEngine_) {
        seekOnPlayerNode(fileFrame);
    } else {
        seekOnFilePlayer(fileFrame);
    }
}

void LTFileUnit::seekOnPlayerNode(int64_t fileFrame) {
    if (!playerNode_) {
        isChangingSeekPosition_.store(false, std::memory_order_release);
        return;
    }
    // A paused node still holds its old segment, so it has to be stopped too, or the new segment
    // would queue up behind the old one. Nothing here starts the node again; that is left to
    // resumePlayer.
    if (playerNode_->isPlaying() || isPaused()) {
        playerNode_->stop();
        setIsPaused(false);
    }
    if (audioFile_) {
        const int64_t total = int64_t(totalFrames());
        // A position beyond the end gives start equal to total and so a segment of no frames,
        // never a negative length.
        const int64_t start = std::clamp<int64_t>(fileFrame, 0, total);
        std::shared_ptr<au::AudioFileReader> reader = audioFile_;
        const uint32_t chain = chainChannels_ ? chainChannels_ : outputFormat().channelsPerFrame;
        // The node keeps the file's first channels and drops the rest: a file of other channels than the chain's
        // is read folded onto the chain's. Six onto six stays with the re-ordering after the render where the
        // output's layout gives every channel a place; else it is folded too.
        const bool reordered = chain == 6 && audioFile_->channelCount() == 6 && reorders_.load();
        if (chain > 0 && !reordered) {
            media::ChannelFoldDown fold(
                media::ChannelFoldDown::labelsOf(audioFile_->channelLayout(), audioFile_->channelCount()),
                chainLabels(chain));
            // A fold that changes nothing is skipped, and the file is read directly.
            if (!fold.isIdentity()) {
                reader = std::make_shared<media::FoldedFileReader>(audioFile_, std::move(fold));
            }
        }
        std::weak_ptr<LTFileUnit> weak = std::static_pointer_cast<LTFileUnit>(shared_from_this());
        // Captured when scheduling: if another file is loaded before this segment ends, the
        // numbers differ and the end is ignored.
        const uint64_t generation = completionGeneration_.load(std::memory_order_acquire);
        playerNode_->scheduleSegment(reader, start, static_cast<uint32_t>(std::max<int64_t>(0, total - start)),
                                     [weak, generation] {
                                         auto self = weak.lock();
                                         if (self && !self->isChangingSeekPosition() && self->isPlaying() &&
                                             self->completionGeneration_.load() == generation) {
                                             self->informCompletionWithError(0);
                                         }
                                     });
    }
    isChangingSeekPosition_.store(false, std::memory_order_release);
}

void LTFileUnit::seekOnFilePlayer(int64_t fileFrame) {
    au::AudioUnit* unit = filePlayerUnit();
    if (!unit || !audioInputFileId_) {
        isChangingSeekPosition_.store(false, std::memory_order_release);
        return;
    }
    // Registered on the first seek and not in the constructor, because shared_from_this needs an
    // owning shared_ptr, which does not exist during construction.
    if (registryKey_ == 0) {
        registryKey_ = nextRegistryKey.fetch_add(1);
        std::lock_guard lock(registryMutex());
        registry()[registryKey_] = std::static_pointer_cast<LTFileUnit>(shared_from_this());
    }
    media::AudioFile* handle = audioInputFileId_.get();
    // The file must be known to the unit before a region refers to it. In this method a failed
    // step is logged and the remaining ones still run.
    au::OSStatus status =
        unit->setProperty(media::kPropertyScheduledFileIDs, au::kScopeGlobal, 0, &handle, sizeof handle);
    if (status != au::kNoErr) {
        printAudioSystemError(status, kSourcePath, __LINE__);
    }
    media::ScheduledAudioFileRegion region;
    region.timeStamp = media::FullTimeStamp::withSampleTime(0);
    region.completionProc = &regionCompleted;
    // The key travels in the pointer-sized user data instead of the object's address, so a
    // completion that outlives the unit does not touch freed memory.
    region.completionProcUserData = reinterpret_cast<void*>(static_cast<uintptr_t>(registryKey_));
    region.audioFile = handle;
    region.loopCount = 0;
    region.startFrame = std::max<int64_t>(0, fileFrame);
    // The field has 32 bits, and converting a larger double to it would be undefined, so the count
    // is capped first.
    region.framesToPlay = static_cast<uint32_t>(std::min<double>(totalFrames(), double(UINT32_MAX)));
    status = unit->setProperty(media::kPropertyScheduledFileRegion, au::kScopeGlobal, 0, &region, sizeof region);
    if (status != au::kNoErr) {
        printAudioSystemError(status, kSourcePath, __LINE__);
    }
    const uint32_t prime = 0;
    status = unit->setProperty(media::kPropertyScheduledFilePrime, au::kScopeGlobal, 0, &prime, sizeof prime);
    if (status != au::kNoErr) {
        printAudioSystemError(status, kSourcePath, __LINE__);
    }
    const media::FullTimeStamp start = media::FullTimeStamp::withSampleTime(-1);
    // The start time goes last, once the file, region and prime setting are in place.
    status = unit->setProperty(media::kPropertyScheduleStartTimeStamp, au::kScopeGlobal, 0, &start, sizeof start);
    if (status != au::kNoErr) {
        printAudioSystemError(status, kSourcePath, __LINE__);
    }
    // The region's completion reports the end, however little of the file is left: a resume close to the end
    // plays the rest first.
    isChangingSeekPosition_.store(false, std::memory_order_release);
}

// real-time
double LTFileUnit::getTrackPosition() const noexcept {
    if (!isloaded()) {
        return 0;
    }
    const double start = startFrame();
    if (usesAVAudioEngine_) {
        const au::PlayerNode* node = renderPlayerNode_.load(std::memory_order_acquire);
        if (!node) {
            return start;
        }
        const auto nodeTime = node->lastRenderTime();
        // There is no player time until the node has rendered, and the position is then the start
        // frame itself.
        const auto playerTime = nodeTime ? node->playerTime(*nodeTime) : std::nullopt;
        return (playerTime ? playerTime->sampleTime : 0.0) + start;
    }
    au::AudioUnit* unit = renderFileUnit_.load(std::memory_order_acquire);
    if (!unit) {
        return start;
    }
    media::FullTimeStamp now;
    uint32_t size = sizeof now;
    if (unit->getProperty(media::kPropertyCurrentPlayTime, au::kScopeGlobal, 0, &now, &size) != au::kNoErr) {
        return start;
    }
    // A play time below zero counts as not yet started, so the position does not fall behind the
    // start frame.
    return std::max(0.0, now.sampleTime) + start;
}

// real-time
float LTFileUnit::playbackSampleRate() const noexcept {
    if (usesAVAudioEngine_) {
        const double rate = outputRate_.load(std::memory_order_relaxed);
        return static_cast<float>(rate > 0 ? rate : sampleRate());
    }
    const double rate = audioUnitSampleRate();
    return rate > 0 ? static_cast<float>(rate) : sampleRate();
}

double LTFileUnit::currentTime() const {
    const float rate = playbackSampleRate();
    if (rate <= 0) {
        return 0;
    }
    const auto time = static_cast<float>(getTrackPosition() / rate);
    // The play time can run on after the file has ended, so the result is held at the duration.
    return std::min<double>(time, duration_);
}

// Clearing the mark alone would not be enough: a report already queued on the main thread compares
// generations, so raising the number is what stops it.
void LTFileUnit::forgetCompletion() {
    hasCompletedPlayback_.store(false, std::memory_order_release);
    completionGeneration_.fetch_add(1, std::memory_order_acq_rel);
}

// Marks the unit as unloaded but keeps the file and the nodes. From then on the position reads 0
// and ends are no longer reported.
void LTFileUnit::unloadUnit() {
    forgetCompletion();
    isloaded_.store(false, std::memory_order_release);
}

void LTFileUnit::reset() {
    if (playerNode_) {
        playerNode_->reset();
    } else if (au::AudioUnit* unit = filePlayerUnit()) {
        unit->reset(au::kScopeGlobal, 0);
    }
    forgetCompletion();
    isloaded_.store(false, std::memory_order_release);
}

// Reports an end to the delegate on the main thread, at once during a crossfade and otherwise
// after a delay. A report queued under generation 7 finds 8 after a new load or a reset and does
// nothing.
void LTFileUnit::informCompletionWithError(int16_t status) {
    if (!isloaded()) {
        return;
    }
    std::weak_ptr<LTFileUnit> weak = std::static_pointer_cast<LTFileUnit>(shared_from_this());
    const uint64_t generation = completionGeneration_.load(std::memory_order_acquire);
    // Reading and clearing in one step lets one crossfade account for one end; the next end takes
    // the delayed path again unless a new crossfade has begun.
    if (crossfadeStarted_.exchange(false, std::memory_order_acq_rel)) {
        fnd::DispatchQueue::main()->async([weak, status, generation] {
            auto self = weak.lock();
            if (!self || self->completionGeneration_.load() != generation) {
                return;
            }
            self->hasCompletedPlayback_.store(true, std::memory_order_release);
            if (auto delegate = self->playbackDelegate()) {
                delegate->didCompletePlaybackWithError(status);
            }
        });
        return;
    }
    // The report is on its way before the end is marked, so that whoever sees the mark also finds the report
    // scheduled.
    fnd::DispatchQueue::main()->after(kCompletionReportDelay, [weak, status, generation] {
        auto self = weak.lock();
        // The mark is checked again when the delay is over, because it may have been cleared in
        // the meantime.
        if (!self || !self->hasCompletedPlayback() || self->completionGeneration_.load() != generation) {
            return;
        }
        if (auto delegate = self->playbackDelegate()) {
            delegate->didCompletePlaybackWithError(status);
        }
    });
    hasCompletedPlayback_.store(true, std::memory_order_release);
}

std::shared_ptr<au::PlayerNode> LTFileUnit::audioPlayer() const {
    return usesAVAudioEngine_ ? playerNode_ : nullptr;
}

// Gives the channel label of the file's channel at an index. With the B layout, index 4 gives 3,
// the centre. Unknown layouts and indexes out of range also give the centre, which makes
// updateChannelTargets refuse them, since several channels then claim the same place.
uint32_t LTFileUnit::getChannelIdForIndex(uint32_t index, const au::ChannelLayout& layout) {
    static constexpr uint32_t kMpegB[6] = {1, 2, 5, 6, 3, 4};
    static constexpr uint32_t kMpegC[6] = {1, 3, 2, 5, 6, 4};
    static constexpr uint32_t kMpegD[6] = {3, 1, 2, 5, 6, 4};
    constexpr uint32_t kCentre = 3;
    switch (layout.tag()) {
    case au::kChannelLayoutTagMPEG_5_1_A:
        return index < 6 ? index + 1 : kCentre;
    case au::kChannelLayoutTagMPEG_5_1_B:
        return index < 6 ? kMpegB[index] : kCentre;
    case au::kChannelLayoutTagMPEG_5_1_C:
        return index < 6 ? kMpegC[index] : kCentre;
    case au::kChannelLayoutTagMPEG_5_1_D:
        return index < 6 ? kMpegD[index] : kCentre;
    case au::kChannelLayoutTagUseChannelDescriptions:
        // A layout that describes fewer channels than asked for: the extra ones go to the centre.
        return index < layout.numberChannelDescriptions() ? layout.descriptions()[index].label : kCentre;
    default:
        return kCentre;
    }
}

// Turns a map from label, written as a decimal string, to channel index into a list of labels by
// index. For six channels, {"1": 0, "2": 1, "3": 2} gives 1, 2, 3 and three unknown labels. One or
// two channels ignore the map, and a map without a usable index gives the default labels.
std::vector<uint32_t> LTFileUnit::labelsOfOutputLayout(const std::map<std::string, int>& layout, uint32_t channels) {
    if (channels <= 2) {
        return media::ChannelFoldDown::defaultLabels(channels);
    }
    std::vector<uint32_t> labels(channels, au::kChannelLabelUnknown);
    bool named = false;
    for (const auto& [label, index] : layout) {
        if (index >= 0 && static_cast<uint32_t>(index) < channels) {
            labels[size_t(index)] = static_cast<uint32_t>(std::strtoul(label.c_str(), nullptr, 10));
            named = true;
        }
    }
    return named ? labels : media::ChannelFoldDown::defaultLabels(channels);
}

std::vector<uint32_t> LTFileUnit::chainLabels(uint32_t channels) const {
    return labelsOfOutputLayout(outputChannelLayout_, channels);
}

void LTFileUnit::setOutputChannelLayout(std::map<std::string, int> layout) {
    outputChannelLayout_ = std::move(layout);
    updateChannelTargets();
}

// Works out where each of the file's six channels goes in the output. If the file's channel 2 has
// label 5 and the output places "5" at index 4, target 2 becomes 4. One missing, out-of-range or
// doubled place gives up the whole map, and seekOnPlayerNode then folds the file instead.
void LTFileUnit::updateChannelTargets() {
    bool complete = outputChannelLayout_.size() == 6;
    std::array<int, 6> targets{};
    std::array<bool, 6> taken{};
    for (uint32_t i = 0; i < 6 && complete; ++i) {
        const auto it = outputChannelLayout_.find(std::to_string(getChannelIdForIndex(i, fileChannelLayout_)));
        // Only a one-to-one map onto the six channels can be re-ordered in place.
        if (it == outputChannelLayout_.end() || it->second < 0 || it->second > 5 || taken[size_t(it->second)]) {
            complete = false;
            break;
        }
        targets[i] = it->second;
        taken[size_t(it->second)] = true;
    }
    // Lowered while the targets change and raised with release afterwards, so a render that sees
    // it raised also sees the targets written before.
    reorders_.store(false, std::memory_order_release);
    for (size_t i = 0; i < 6; ++i) {
        channelTargets_[i].store(complete ? targets[i] : -1, std::memory_order_relaxed);
    }
    reorders_.store(complete, std::memory_order_release);
}

// real-time
void LTFileUnit::handleAVEngineNodeRenderCallback(au::BufferList& buffers) noexcept {
    if (!usesAVAudioEngine_ || buffers.count() != 6 || channelCount_ != 6 ||
        !reorders_.load(std::memory_order_acquire)) {
        return;
    }
    // The copy must not exceed the scratch buffers, which have a fixed size because nothing may be
    // allocated on this thread.
    const uint32_t bytes = std::min<uint32_t>(buffers[0].dataByteSize, kScratchFrames * sizeof(float));
    bool saved[6] = {};
    for (uint32_t i = 0; i < 6; ++i) {
        const int j = channelTargets_[i].load(std::memory_order_relaxed);
        // A channel already in place needs no copy, and as the map is one-to-one no other channel
        // writes over it.
        if (j < 0 || uint32_t(j) == i) {
            continue;
        }
        if (i < uint32_t(j) && !saved[j]) {
            // Buffer j has not been read yet: keep its content for its own turn.
            std::memcpy(channelData_[size_t(j)].data(), buffers[uint32_t(j)].data, bytes);
            saved[j] = true;
        }
        // If an earlier turn has overwritten buffer i, its original samples are in the scratch;
        // otherwise the buffer itself still holds them.
        const void* from = saved[i] ? static_cast<const void*>(channelData_[i].data()) : buffers[i].data;
        saved[i] = false;
        std::memcpy(buffers[uint32_t(j)].data, from, bytes);
    }
}

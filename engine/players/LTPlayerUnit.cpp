/*
 * Feeds a two-input mixer from two file units that take turns at being active, and runs the
 * crossfade between them. Loading creates both file units, then the mixer node, then loads the
 * units one after the other; connecting needs both units to exist. Pause and seek write
 * pausedPosition_, and resume schedules the active unit from it. For the crossfade, the render
 * notification moves crossFadeState_ from 0 or 3 to 1 and raises a flag, the main-thread watch
 * takes the flag and starts the fade, a replacement file moves 1 to 2, and the end of the fade
 * stores 3.
 */
#include "engine/players/LTPlayerUnit.h"

#include "engine/units/EngineLog.h"
#include "engine/units/LTAudioComponentDescription.h"
#include "engine/units/LTFadeUtility.h"
#include "platform/audio/units/AudioUnit.h"
#include "platform/audio/units/MultiChannelMixer.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr const char* kSourcePath = "LTAudioSystem/LTAudioSystem/LTPlayerUnit";

} // namespace

LTPlayerUnit::LTPlayerUnit() : LTSourceUnit(LTAudioComponentDescription::multiChannelMixerComponentDescription()) {}

LTPlayerUnit::LTPlayerUnit(fnd::Url url) : LTPlayerUnit() {
    fileURL_ = std::move(url);
}

// Loading and switching units call shared_from_this() to register this object as the active unit's
// delegate, so it has to be owned by a shared_ptr before either happens.
std::shared_ptr<LTPlayerUnit> LTPlayerUnit::initWithFileURL(const fnd::Url& url) {
    return std::make_shared<LTPlayerUnit>(url);
}

// Both timers repeat on the main run loop until they are invalidated. Their callbacks hold weak
// references, so they do not keep this object alive.
LTPlayerUnit::~LTPlayerUnit() {
    if (crossFadeTimer_) {
        crossFadeTimer_->invalidate();
    }
    if (crossfadeWatch_) {
        crossfadeWatch_->invalidate();
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Loading and connecting

void LTPlayerUnit::lt_loadPlayerUnitsWithURL(const fnd::Url& url) {
    // Old file units leave the engine before the pointers that own them are replaced below. On a
    // first load both pointers are null and the loop does nothing.
    if (auto engine = engine_.lock()) {
        for (auto* unit : {firstUnit_.get(), secondUnit_.get()}) {
            if (unit) {
                unit->unloadUnitFromEngine(*engine);
            }
        }
    }
    auto self = std::static_pointer_cast<LTPlayerUnit>(shared_from_this());
    firstUnit_ = std::make_shared<LTFileUnit>();
    // Only the first unit gets a file here. The second stays without one until
    // reloadPlayerWithURL() swaps to it.
    firstUnit_->reloadUnitWithURL(url);
    // The number has to match the mixer bus that connectToUnit() wires this unit to, because the
    // crossfade picks the gain to change through outputBusNumber().
    firstUnit_->setOutputBusNumber(0);
    secondUnit_ = std::make_shared<LTFileUnit>();
    secondUnit_->setOutputBusNumber(1);
    for (auto* unit : {firstUnit_.get(), secondUnit_.get()}) {
        unit->setUsesAVAudioEngine(usesAVAudioEngine_);
        unit->setOutputChannelLayout(outputChannelLayout_);
        // The mixer's input format is what the file units render.
        unit->setInputFormat(inputFormat());
        unit->setOutputFormat(inputFormat());
    }
    {
        // activeUnit_ serves callers that may take the lock; renderActive_ gives the render thread
        // the same unit without one. The two must change together.
        std::lock_guard lock(activeMutex_);
        activeUnit_ = firstUnit_;
        renderActive_.store(firstUnit_.get(), std::memory_order_release);
    }
    firstUnit_->setPlaybackDelegate(self);
}

// The file units are created before the mixer node is requested, because the node's callback goes
// straight on to loadFileUnits(). engine_ is set before that, since lt_loadPlayerUnitsWithURL()
// reaches the engine through it to unload earlier units.
void LTPlayerUnit::loadAudioNodesIntoGraph(const std::shared_ptr<LTAudioEngine>& engine, UnitCompletion completion) {
    if (audioUnit()) {
        removeAudioNodeFromGraph(*engine);
    }
    engine_ = engine;
    lt_loadPlayerUnitsWithURL(fileURL_);
    // The callback must not extend this unit's life, so it holds a weak reference and checks it on
    // arrival.
    std::weak_ptr<OrvoEffect> weak = weak_from_this();
    engine->instantiateMixerAudioEngineNodeWithCompletion(
        [weak, engine, completion](std::shared_ptr<LTAudioEngineNode> node, std::optional<fnd::Error> error) {
            auto self = std::static_pointer_cast<LTPlayerUnit>(weak.lock());
            if (!self || error || !node) {
                // An error from the engine is passed on unchanged; a missing node or a unit
                // already released is reported as kErrParam.
                completion(error ? std::move(error) : fnd::Error(kLTAudioSystemErrorDomain, au::kErrParam));
                return;
            }
            if (const au::OSStatus status = engine->addNode(node); status != au::kNoErr) {
                completion(fnd::Error(kLTAudioSystemErrorDomain, status));
                return;
            }
            self->setAudioUnit(std::move(node));
            self->loadFileUnits(engine, completion);
        });
}

// Loads the units in sequence: the second starts from the first one's completion, and an error in
// the first skips the second. The caller's completion runs at the end of whichever step is last.
void LTPlayerUnit::loadFileUnits(const std::shared_ptr<LTAudioEngine>& engine, UnitCompletion completion) {
    std::weak_ptr<OrvoEffect> weak = weak_from_this();
    firstUnit_->loadUnitIntoEngine(engine, [weak, engine, completion](std::optional<fnd::Error> error) {
        auto self = std::static_pointer_cast<LTPlayerUnit>(weak.lock());
        if (!self || error) {
            completion(std::move(error));
            return;
        }
        self->secondUnit_->loadUnitIntoEngine(engine, [weak, completion](std::optional<fnd::Error> error) {
            if (auto self = weak.lock()) {
                self->setIsInGraphState(true);
            }
            completion(std::move(error));
        });
    });
}

// Both timers stop and the render thread's pointer is cleared before anything is taken out of the
// engine. A notification arriving during the teardown then finds no active unit and skips it.
au::OSStatus LTPlayerUnit::unloadAudioNodesFromEngine(LTAudioEngine& engine) {
    lt_endCrossfadeTimer();
    stopCrossfadeWatch();
    renderActive_.store(nullptr, std::memory_order_release);
    OrvoEffect::unloadAudioNodesFromEngine(engine);
    for (auto* unit : {firstUnit_.get(), secondUnit_.get()}) {
        if (unit) {
            unit->unloadUnitFromEngine(engine);
        }
    }
    setIsInGraphState(false);
    return au::kNoErr;
}

// A file unit may end in a bare audio unit that has no engine node, and that kind needs a
// different engine call. Either way its output 0 goes to the given mixer input.
au::OSStatus LTPlayerUnit::connectFileUnit(LTFileUnit& unit, uint32_t bus, LTAudioEngine& engine) {
    if (unit.isAudioUnitWithoutNode()) {
        return engine.connectSourceUnit(unit.getOutputAudioUnit(), audioUnit(), 0, static_cast<uint8_t>(bus));
    }
    return engine.connectSource(unit.getOutputAudioUnit(), audioUnit(), 0, static_cast<uint8_t>(bus));
}

// The previous unit is ignored because a source takes its input from its own file units. It
// returns kErrParam until lt_loadPlayerUnitsWithURL() has created them. The connection state set
// here is what lets removeConnectionfromGraph() disconnect both buses later.
au::OSStatus LTPlayerUnit::connectToUnit(OrvoEffect* /*previous*/, LTAudioEngine& engine) {
    if (!firstUnit_ || !secondUnit_) {
        return au::kErrParam;
    }
    connectFileUnit(*firstUnit_, 0, engine);
    const au::OSStatus status = connectFileUnit(*secondUnit_, 1, engine);
    setHasActiveConnectionState(true);
    return status;
}

au::OSStatus LTPlayerUnit::removeConnectionfromGraph(LTAudioEngine& engine) {
    if (hasActiveConnection()) {
        engine.disconnectDestinationNode(audioUnit(), 0);
        engine.disconnectDestinationNode(audioUnit(), 1);
        setHasActiveConnectionState(false);
    }
    return au::kNoErr;
}

au::OSStatus LTPlayerUnit::applyInputFormat(const au::StreamDescription& format) {
    const au::OSStatus status = OrvoEffect::applyInputFormat(format);
    au::AudioUnit* mixer = platformUnit(audioUnit());
    // A failed base call or a missing mixer ends it here with the base status, leaving the
    // remaining buses untouched.
    if (status != au::kNoErr || !mixer) {
        return status;
    }
    // The second file unit's bus kept the mixer's stereo default: on a device of more channels than two the chain
    // runs wider, the mixer's pull of that bus failed, and every render of the chain came out silent.
    for (au::Element bus = 1; bus < mixer->elementCount(au::kScopeInput); ++bus) {
        if (const au::OSStatus busStatus = mixer->setStreamFormat(au::kScopeInput, bus, format);
            busStatus != au::kNoErr) {
            return busStatus;
        }
    }
    return au::kNoErr;
}

// The file units are pulled by the mixer for the same slices, so they get the same limit. The
// returned status is the mixer's own.
au::OSStatus LTPlayerUnit::setMaximumFramesPerSlice(uint32_t frames) {
    const au::OSStatus status = OrvoEffect::setMaximumFramesPerSlice(frames);
    for (auto* unit : {firstUnit_.get(), secondUnit_.get()}) {
        if (unit) {
            unit->setMaximumFramesPerSlice(frames);
        }
    }
    return status;
}

au::OSStatus LTPlayerUnit::applySettings() {
    const au::OSStatus status = LTSourceUnit::applySettings();
    au::AudioUnit* mixer = platformUnit(audioUnit());
    // Bus 1 has to exist before it is enabled and given a gain below, so the input count is set to
    // two first. With usesAVAudioEngine_ set, this step and setMixerInput() are both skipped,
    // while the gains are still applied.
    if (mixer && !usesAVAudioEngine_) {
        mixer->setPropertyValue(au::kPropertyElementCount, au::kScopeInput, 0, uint32_t(2));
    }
    setMixerInput(0, true);
    setMixerInput(1, true);
    setMixerInputGain(0, 1.0f);
    setMixerInputGain(1, 1.0f);
    setMixerInputGain(0, 1.0f, au::kScopeOutput);
    return status;
}

au::OSStatus LTPlayerUnit::setMixerInput(uint32_t bus, bool enabled) {
    au::AudioUnit* mixer = platformUnit(audioUnit());
    if (usesAVAudioEngine_ || !mixer) {
        return au::kNoErr;
    }
    const au::OSStatus status =
        mixer->setParameter(au::MultiChannelMixer::kParamEnable, au::kScopeInput, bus, enabled ? 1.0f : 0.0f);
    if (status != au::kNoErr) {
        printAudioSystemError(status, kSourcePath, __LINE__);
    }
    return status;
}

// The scope chooses between the gain of one input bus, which the crossfade moves, and the gain of
// the mixer's output. Without a mixer there is nothing to set, and that counts as success.
au::OSStatus LTPlayerUnit::setMixerInputGain(uint32_t bus, float gain, au::Scope scope) {
    au::AudioUnit* mixer = platformUnit(audioUnit());
    if (!mixer) {
        return au::kNoErr;
    }
    const au::OSStatus status = mixer->setParameter(au::MultiChannelMixer::kParamVolume, scope, bus, gain);
    if (status != au::kNoErr) {
        printAudioSystemError(status, kSourcePath, __LINE__);
    }
    return status;
}

float LTPlayerUnit::mixerInputGain(uint32_t bus) const {
    float gain = 0;
    au::AudioUnit* mixer = platformUnit(audioUnit());
    if (mixer) {
        mixer->getParameter(au::MultiChannelMixer::kParamVolume, au::kScopeInput, bus, &gain);
    }
    return gain;
}

// ---------------------------------------------------------------------------------------------------------------
// Playback

std::shared_ptr<LTFileUnit> LTPlayerUnit::activeUnit() const {
    std::lock_guard lock(activeMutex_);
    return activeUnit_.lock();
}

// Returns the other unit of the pair: the one fading out during a crossfade, and the one a
// replacement file will load into otherwise.
std::shared_ptr<LTFileUnit> LTPlayerUnit::lastActiveUnit() const {
    auto active = activeUnit();
    return active == firstUnit_ ? secondUnit_ : firstUnit_;
}

// The outgoing unit loses its delegate, so the end of a file that is still fading out is not
// reported to the owner. The incoming unit is unloaded before it becomes visible to the render
// thread. activeMutex_ is not recursive and is held throughout, so nothing called from here may
// call activeUnit().
void LTPlayerUnit::setActiveUnit(const std::shared_ptr<LTFileUnit>& unit) {
    std::lock_guard lock(activeMutex_);
    auto current = activeUnit_.lock();
    if (!unit || unit == current) {
        return;
    }
    if (current) {
        current->setPlaybackDelegate(nullptr);
    }
    unit->unloadUnit();
    activeUnit_ = unit;
    renderActive_.store(unit.get(), std::memory_order_release);
    unit->setPlaybackDelegate(std::static_pointer_cast<LTPlayerUnit>(shared_from_this()));
}

void LTPlayerUnit::pausePlayer() {
    if (!isPlaying()) {
        return;
    }
    if (auto active = activeUnit()) {
        active->pausePlayer();
    }
    // Saved while trackPosition_ still holds the last rendered position. Once isPlaying_ is false,
    // currentTime() reads this value instead.
    pausedPosition_ = static_cast<uint64_t>(trackPosition());
    isPlaying_.store(false, std::memory_order_release);
    stopCrossfadeWatch();
}

au::OSStatus LTPlayerUnit::resumePlayer() {
    // While the flag is down the render notification returns early, so it cannot overwrite
    // trackPosition_ or start a crossfade from the old schedule during the seek below.
    isPlaying_.store(false, std::memory_order_release);
    auto active = activeUnit();
    if (!active) {
        return au::kErrParam;
    }
    lt_seekToTime(pausedPosition_);
    trackPosition_.store(static_cast<float>(pausedPosition_), std::memory_order_relaxed);
    const au::OSStatus status = active->resumePlayer();
    isPlaying_.store(true, std::memory_order_release);
    startCrossfadeWatch();
    return status;
}

void LTPlayerUnit::lt_seekToTime(uint64_t frames) {
    if (auto active = activeUnit()) {
        active->seekToPosition(frames);
    }
}

au::OSStatus LTPlayerUnit::reloadPlayerWithURL(const fnd::Url& url) {
    lt_swapAudioUnits();
    int64_t begun = 1;
    // Only a crossfade that has begun, state 1, moves to 2, meaning that the next file has taken
    // over. In other states the exchange fails and changes nothing.
    crossFadeState_.compare_exchange_strong(begun, 2, std::memory_order_acq_rel);
    trackPosition_.store(0, std::memory_order_relaxed);
    fileURL_ = url;
    if (auto active = activeUnit()) {
        active->reloadUnitWithURL(url);
    }
    pausedPosition_ = 0;
    return resumePlayer();
}

void LTPlayerUnit::lt_swapAudioUnits() {
    setActiveUnit(lastActiveUnit());
    // The old file is left sounding only when this swap belongs to a crossfade that has just
    // begun. Any other swap is a hard cut: the new unit's bus goes to full gain, and the old unit
    // is reset and its bus silenced.
    if (!(shouldFadeNextSong_ && enableCrossFade() && crossFadeState() == 1)) {
        lt_endCrossFade();
    }
}

void LTPlayerUnit::seekToTime(double seconds) {
    // Taken now because a seek past the end clears isPlaying_ below, and the choice to resume
    // depends on the state before the seek.
    const bool wasPlaying = isPlaying();
    pausedPosition_ = static_cast<uint64_t>(std::max(0.0, playbackSampleRate() * seconds));
    auto active = activeUnit();
    // totalFrames() counts frames at the file's rate, while pausedPosition_ counts them at the
    // playback rate. A 4 s file at 96 kHz has 384000 frames; a seek to 60 s asks for 5760000, so
    // with playback at 44.1 kHz the position becomes 384000 * 44100 / 96000 = 176400.
    if (active && static_cast<uint64_t>(std::max(0.0, sampleRate() * seconds)) > active->totalFrames() &&
        sampleRate() > 0) {
        pausedPosition_ = static_cast<uint64_t>(active->totalFrames() * playbackSampleRate() / sampleRate());
        isPlaying_.store(false, std::memory_order_release);
    }
    // A target later than the fade's length abandons a running crossfade. State 3 still allows a
    // new one to begin near the end of the file.
    if (seconds > crossfadeDuration()) {
        lt_endCrossFade();
    }
    if (wasPlaying) {
        resumePlayer();
    }
}

// While playing, the position is the one published by the render notification; otherwise it is the
// saved one. The result is capped at the file's duration, and is 0 when there is no active unit to
// give a rate.
double LTPlayerUnit::currentTime() const {
    const float rate = playbackSampleRate();
    if (rate <= 0) {
        return 0;
    }
    const double position = isPlaying() ? double(trackPosition()) : double(pausedPosition_);
    return std::min(position / rate, duration());
}

double LTPlayerUnit::duration() const {
    auto active = activeUnit();
    const float rate = sampleRate();
    return active && rate > 0 ? active->totalFrames() / rate : 0;
}

float LTPlayerUnit::playbackSampleRate() const {
    auto active = activeUnit();
    return active ? active->playbackSampleRate() : 0;
}

float LTPlayerUnit::sampleRate() const {
    auto active = activeUnit();
    return active ? active->sampleRate() : 0;
}

// Measures a given unit rather than the active one, because during a crossfade the outgoing unit's
// time is needed as well.
double LTPlayerUnit::currentTimeOfUnit(const LTFileUnit& unit) const {
    const float rate = unit.playbackSampleRate();
    return rate > 0 ? unit.getTrackPosition() / rate : 0;
}

double LTPlayerUnit::durationOfAudioUnit(const LTFileUnit& unit) const {
    // The unit's own rate: the file fading out need not share the next file's rate.
    const float rate = unit.sampleRate();
    return rate > 0 ? unit.totalFrames() / rate : 0;
}

// ---------------------------------------------------------------------------------------------------------------
// Render notification

// real-time
void LTPlayerUnit::handleRenderCallback(au::BufferList& buffers, uint32_t* actionFlags, uint32_t busNumber,
                                        uint32_t numberFrames) noexcept {
    // Read once, so that the whole notification works on one unit even if the main thread swaps
    // meanwhile.
    LTFileUnit* active = renderActive_.load(std::memory_order_acquire);
    if (*actionFlags & au::kRenderActionPreRender) {
        if (!isPlaying() || !active) {
            return;
        }
        const double position = active->getTrackPosition();
        trackPosition_.store(static_cast<float>(position), std::memory_order_relaxed);
        const double rate = active->playbackSampleRate();
        const double fade = crossfadeDuration();
        const double fileRate = active->sampleRate();
        const double length = fileRate > 0 ? active->totalFrames() / fileRate : 0;
        if (!enableCrossFade() || fade <= 0 || length <= 0 || rate <= 0) {
            return;
        }
        const double t = position / rate;
        // With a 2.0 s file and a 1.0 s fade this first holds at t = 1.0, since 1.0 >= 2.0 - 1.0.
        // Requiring t > 0 keeps a file shorter than the fade from starting one before it has
        // played at all.
        if (t > 0 && fade >= length - t) {
            int64_t state = crossFadeState();
            // The condition stays true for the rest of the file, so the exchange lets one
            // notification through per crossfade. States 1 and 2 mean one is already under way.
            if (state != 1 && state != 2 &&
                crossFadeState_.compare_exchange_strong(state, 1, std::memory_order_acq_rel)) {
                crossfadeBeginPending_.store(true, std::memory_order_release);
            }
        }
        return;
    }
    LTSourceUnit::handleRenderCallback(buffers, actionFlags, busNumber, numberFrames);
    if (active) {
        active->handleAVEngineNodeRenderCallback(buffers);
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Crossfade

void LTPlayerUnit::startCrossfadeWatch() {
    // resumePlayer() calls this on every resume, so an existing watch is kept rather than doubled.
    if (crossfadeWatch_ || !enableCrossFade()) {
        return;
    }
    std::weak_ptr<OrvoEffect> weak = weak_from_this();
    crossfadeWatch_ = fnd::Timer::make(kCrossfadeTimerInterval, true, [weak](fnd::Timer&) {
        if (auto self = std::static_pointer_cast<LTPlayerUnit>(weak.lock())) {
            self->checkCrossfadeStart();
        }
    });
    fnd::RunLoop::main().addTimer(crossfadeWatch_, fnd::kRunLoopCommonModes);
}

void LTPlayerUnit::stopCrossfadeWatch() {
    if (crossfadeWatch_) {
        crossfadeWatch_->invalidate();
        crossfadeWatch_.reset();
    }
}

void LTPlayerUnit::checkCrossfadeStart() {
    // The exchange reads and clears the flag in one step, so one raised flag starts one fade.
    if (crossfadeBeginPending_.exchange(false, std::memory_order_acq_rel)) {
        // The delegate is asked here rather than on the render thread.
        if (auto delegate = playerDelegate()) {
            shouldFadeNextSong_ = delegate->shouldCrossfadeForNextItem();
        }
        didCrossFadeBegin();
    }
}

void LTPlayerUnit::didCrossFadeBegin() {
    auto delegate = playerDelegate();
    // An owner that calls reloadPlayerWithURL() from this report has swapped the units by the time
    // the call returns, so the fade's first step below already sees the new file as active.
    if (delegate && delegate->shouldCrossfadeForNextItem()) {
        // The owner replaces the file now, while the old one still plays.
        informPlayerCompletion();
    }
    lt_beginCrossfadeTimer();
}

void LTPlayerUnit::lt_beginCrossfadeTimer() {
    // The first gains are set at once, not one timer period later, so the incoming bus does not
    // sound at its previous gain for up to 0.1 s.
    lt_crossFade();
    lt_endCrossfadeTimer();
    if (crossFadeState() == 3) {
        return; // the fade ended at once
    }
    std::weak_ptr<OrvoEffect> weak = weak_from_this();
    crossFadeTimer_ = fnd::Timer::make(kCrossfadeTimerInterval, true, [weak](fnd::Timer&) {
        if (auto self = std::static_pointer_cast<LTPlayerUnit>(weak.lock())) {
            self->lt_crossFade();
        }
    });
    fnd::RunLoop::main().addTimer(crossFadeTimer_, fnd::kRunLoopCommonModes);
}

void LTPlayerUnit::lt_endCrossfadeTimer() {
    if (crossFadeTimer_) {
        crossFadeTimer_->invalidate();
        crossFadeTimer_.reset();
    }
}

void LTPlayerUnit::lt_crossFade() {
    auto active = activeUnit();
    // With a next file, the unit that was active before the swap fades out while the active one
    // fades in. Without one, the active file fades out alone.
    auto fading = shouldFadeNextSong_ ? lastActiveUnit() : active;
    // The end of the outgoing file is the usual finish of the fade. State 3 covers a fade that was
    // ended elsewhere, for example by a seek.
    if (!active || !fading || fading->hasCompletedPlayback() || crossFadeState() == 3) {
        lt_endCrossFade();
        return;
    }
    fading->setCrossfadeStarted(true);
    // The fade-in follows the new file's own clock and the fade-out follows the time left in the
    // old file, so each gain is worked out from its own unit's position.
    const auto fade = static_cast<float>(crossfadeDuration());
    const auto t = static_cast<float>(currentTime());
    // Once the new file is past the fade's length it plays at full gain, even if the old one has not ended yet.
    const float fadeIn = t >= fade ? 1.0f : LTFadeUtility::fadeInVolumeForMediaTime(t, 0, fade);
    const float fadeOut = LTFadeUtility::fadeOutVolumeForTime(static_cast<float>(currentTimeOfUnit(*fading)),
                                                              static_cast<float>(durationOfAudioUnit(*fading)), fade);
    const auto clamp = [](float gain) { return std::clamp(gain, 0.0f, 1.0f); };
    if (shouldFadeNextSong_) {
        setMixerInputGain(active->outputBusNumber(), clamp(fadeIn));
        setMixerInputGain(fading->outputBusNumber(), clamp(fadeOut));
    } else {
        setMixerInputGain(active->outputBusNumber(), clamp(fadeOut));
    }
}

// Also used for hard cuts and seeks, so it has to work when no fade is running. It leaves the
// active bus at gain 1 and the other at 0, with the other unit reset and ready for the next file.
void LTPlayerUnit::lt_endCrossFade() {
    lt_endCrossfadeTimer();
    crossFadeState_.store(3, std::memory_order_release);
    if (auto active = activeUnit()) {
        setMixerInputGain(active->outputBusNumber(), 1.0f);
    }
    if (auto last = lastActiveUnit()) {
        last->reset();
        setMixerInputGain(last->outputBusNumber(), 0.0f);
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Completion

void LTPlayerUnit::didCompletePlaybackWithError(int16_t status) {
    // An error is passed on whether or not the unit is in the graph; a normal end counts only
    // while it is.
    if (status != 0) {
        handlePlaybackError(status);
    } else if (isInGraph()) {
        informPlayerCompletion();
    }
}

void LTPlayerUnit::informPlayerCompletion() {
    if (!isPlaying()) {
        return;
    }
    // Cleared before the delegate runs, because the delegate may start the next file from inside
    // the call, and resumePlayer() sets the flag again. Clearing it afterwards would undo that. It
    // also makes a second report of the same end return early.
    isPlaying_.store(false, std::memory_order_release);
    if (auto delegate = playerDelegate()) {
        delegate->playbackDidCompleted();
    }
}

void LTPlayerUnit::handlePlaybackError(int32_t status) {
    if (!isPlaying()) {
        return;
    }
    if (auto delegate = playerDelegate()) {
        delegate->playbackDidEndedWithError(status);
    }
}

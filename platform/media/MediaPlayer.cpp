/*
 * Plays one item through a chain of three units that pull from each other: the output asks the tap
 * stage for a block, and the stage asks the file player. The chain is built on the first play or
 * seek and kept across pauses. It is stored in chain_ only once each step of the build has
 * succeeded, so a non-null chain_ means connected, initialized units with the file scheduled.
 * playing_ is true only while chain_ exists. Main-thread calls start, stop or reschedule the
 * output, while the audio itself moves on the render thread.
 */
#include "platform/media/MediaPlayer.h"

#include "platform/audio/hal/DefaultOutputUnit.h"
#include "platform/audio/hal/DeviceUnits.h"
#include "platform/audio/units/Component.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Precondition.h"
#include "platform/media/AudioFile.h"
#include "platform/media/FilePlayerSchedule.h"
#include "platform/media/FilePlayerUnit.h"
#include "platform/media/MediaUnits.h"

#include <algorithm>

namespace media {
namespace {

constexpr uint32_t kMaximumFrames = au::kDefaultMaximumFramesPerSlice;

// Between the file player and the output: hands each block to the tap, whose source is this stage's input.
class TapStage : public au::AudioUnit {
public:
    static constexpr au::ComponentDescription kDescription{au::kTypeEffect, au::fourcc("mtap"), au::kManufacturerApple,
                                                           0, 0};
    explicit TapStage(std::shared_ptr<AudioProcessingTap> tap) : AudioUnit(kDescription, 1, 1), tap_(std::move(tap)) {}

protected:
    // real-time
    au::OSStatus renderBus(uint32_t&, const au::TimeStamp& timeStamp, uint32_t, uint32_t frames,
                           au::BufferList& out) noexcept override {
        // An item without a tap goes through the same chain; the stage then passes its input on
        // unchanged.
        if (!tap_) {
            return pullInputInto(0, timeStamp, frames, out);
        }
        // The tap asks for its source with a frame count only, so the block's time stamp is kept
        // here for the pull that source() makes during processBlock.
        timeStamp_ = timeStamp;
        if (!tap_->processBlock(frames, out, &TapStage::source, this)) {
            // A block the tap could not process plays as silence, and the render still succeeds,
            // so the output keeps running.
            out.zero();
        }
        return au::kNoErr;
    }

private:
    // real-time
    static au::OSStatus source(void* context, uint32_t frames, au::BufferList& into) noexcept {
        auto& self = *static_cast<TapStage*>(context);
        return self.pullInputInto(0, self.timeStamp_, frames, into);
    }

    std::shared_ptr<AudioProcessingTap> tap_;
    au::TimeStamp timeStamp_;
};

} // namespace

// Members are destroyed in reverse order: the output goes before the stage it pulls from, the
// stage before the player, and the player before the file it reads. Keep the declarations in this
// order.
struct MediaPlayer::Chain {
    std::unique_ptr<AudioFile> file;
    std::unique_ptr<au::AudioUnit> player;
    std::unique_ptr<TapStage> stage;
    std::unique_ptr<au::AudioUnit> output;
    std::shared_ptr<AudioProcessingTap> tap;
    // Frames per second of the file. Positions are frames at this rate, and currentTime() uses it
    // as the timescale.
    double rate = 0;
    int64_t length = 0;
    int64_t startFrame = 0;

    // Schedules the file from a frame to its end. startFrame is kept because played() counts from
    // the latest schedule, so the position in the item is the sum of the two.
    au::OSStatus schedule(int64_t from) {
        const au::OSStatus status = scheduleToEnd(*player, file.get(), ScheduledAudioFileRegion{}, from, length);
        startFrame = from;
        return status;
    }

    double played() const { return playedFrames(*player); }
};

std::unique_ptr<MediaPlayer> MediaPlayer::playerWithPlayerItem(std::shared_ptr<PlayerItem> item) {
    std::unique_ptr<MediaPlayer> player(new MediaPlayer());
    player->item_ = std::move(item);
    return player;
}

MediaPlayer::~MediaPlayer() {
    teardown();
}

void MediaPlayer::teardown() {
    if (!chain_) {
        return;
    }
    // The output stops before the tap is unprepared, so that no block is asked of a tap that has
    // let go of its processing state.
    chain_->output->stop();
    if (chain_->tap) {
        chain_->tap->unprepare();
    }
    chain_.reset();
    playing_ = false;
}

void MediaPlayer::replaceCurrentItemWithPlayerItem(std::shared_ptr<PlayerItem> item) {
    ORVO_PRECONDITION(fnd::DispatchQueue::isMainThread(), "a media player is driven from the main thread");
    teardown();
    item_ = std::move(item);
}

// Works on a local chain and stores it last: any failure drops the partial chain, and the next
// play or seek starts the build again.
bool MediaPlayer::buildChain() {
    if (chain_) {
        return true;
    }
    if (!item_ || item_->status() != PlayerItemStatus::ReadyToPlay) {
        return false;
    }
    registerMediaUnits();
    hal::registerDeviceUnits();
    auto chain = std::make_unique<Chain>();
    if (AudioFile::openURL(item_->asset()->url(), 0, chain->file) != au::kNoErr) {
        return false;
    }
    const au::StreamDescription data = chain->file->dataFormat();
    chain->rate = data.sampleRate;
    chain->length = chain->file->lengthFrames();
    // The chain runs at the file's own sample rate with one or two channels: mono stays mono, and
    // a six-channel file is asked for as stereo.
    const auto format = au::StreamDescription::float32(data.sampleRate, std::clamp(data.channelsPerFrame, 1u, 2u));
    // Only the first input parameters are used, and they are read when the chain is built. A mix
    // set on the item later takes effect only with a new chain.
    if (const auto& mix = item_->audioMix(); mix && !mix->inputParameters.empty()) {
        chain->tap = mix->inputParameters.front().audioTapProcessor;
    }
    chain->stage = std::make_unique<TapStage>(chain->tap);
    // The steps run in this order and stop at the first error. Each unit gets its format and its
    // connection before it is initialized, starting from the file's end of the chain.
    if (au::Component::instantiate(FilePlayerUnit::kDescription, chain->player) != au::kNoErr ||
        au::Component::instantiate(hal::DefaultOutputUnit::kDescription, chain->output) != au::kNoErr ||
        chain->player->setStreamFormat(au::kScopeOutput, 0, format) != au::kNoErr ||
        chain->player->initialize() != au::kNoErr ||
        chain->stage->setStreamFormat(au::kScopeInput, 0, format) != au::kNoErr ||
        chain->stage->setStreamFormat(au::kScopeOutput, 0, format) != au::kNoErr ||
        chain->stage->setPropertyValue(au::kPropertyMakeConnection, au::kScopeInput, 0,
                                       au::Connection{chain->player.get(), 0, 0}) != au::kNoErr ||
        chain->stage->initialize() != au::kNoErr ||
        chain->output->setStreamFormat(au::kScopeInput, 0, format) != au::kNoErr ||
        chain->output->setPropertyValue(au::kPropertyMakeConnection, au::kScopeInput, 0,
                                        au::Connection{chain->stage.get(), 0, 0}) != au::kNoErr ||
        chain->output->initialize() != au::kNoErr || chain->schedule(0) != au::kNoErr) {
        return false;
    }
    // Comes after the last step that can fail, so a failed build never leaves a tap prepared
    // without the matching unprepare in teardown().
    if (chain->tap) {
        chain->tap->prepare(kMaximumFrames, format);
    }
    chain_ = std::move(chain);
    return true;
}

bool MediaPlayer::play() {
    ORVO_PRECONDITION(fnd::DispatchQueue::isMainThread(), "a media player is driven from the main thread");
    if (playing_) {
        return true;
    }
    // If the output does not start, the built chain stays, and a later play() only has to start
    // it.
    if (!buildChain() || chain_->output->start() != au::kNoErr) {
        return false;
    }
    playing_ = true;
    return true;
}

void MediaPlayer::pause() {
    ORVO_PRECONDITION(fnd::DispatchQueue::isMainThread(), "a media player is driven from the main thread");
    if (playing_) {
        chain_->output->stop();
        playing_ = false;
    }
}

bool MediaPlayer::seekToTime(const MediaTime& time) {
    ORVO_PRECONDITION(fnd::DispatchQueue::isMainThread(), "a media player is driven from the main thread");
    if (!time.isValid() || !buildChain()) {
        return false;
    }
    // Times outside the item move to its nearest end: in a 10 second item, 30 seconds becomes 10
    // and -1 becomes 0.
    const double seconds = std::clamp(time.seconds(), 0.0, static_cast<double>(chain_->length) / chain_->rate);
    const bool wasPlaying = playing_;
    // The output is stopped while the schedule is replaced, then started again only if it was
    // playing. The result reports the scheduling; whether the output runs again shows in playing_.
    chain_->output->stop();
    const bool ok = chain_->schedule(static_cast<int64_t>(seconds * chain_->rate)) == au::kNoErr;
    playing_ = wasPlaying && chain_->output->start() == au::kNoErr;
    return ok;
}

MediaTime MediaPlayer::currentTime() const {
    if (!item_) {
        return MediaTime::invalid();
    }
    if (!chain_) {
        // Before a chain exists the position is zero, in the duration's timescale, or 1 when the
        // duration is not valid.
        return MediaTime::make(0, item_->duration().isValid() ? item_->duration().timescale : 1);
    }
    // After a seek to frame 22050 and 4410 frames played at 44100 Hz this gives 26460, or 0.6
    // seconds. The cap at length keeps the position from running past the end.
    const auto frames = static_cast<int64_t>(chain_->startFrame + chain_->played());
    return MediaTime::make(std::min(frames, chain_->length), static_cast<int32_t>(chain_->rate));
}

} // namespace media

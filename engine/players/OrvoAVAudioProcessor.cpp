/*
 * Sends a media item's audio through an effect chain by way of a processing tap. audioMix makes
 * the tap, whose init callback creates the Context that the other callbacks share through the
 * tap's storage. tapPrepare records the format and, when it fits, has prepareChain build a chain;
 * once that is ready, its output unit is published in the Context. From then on tapProcess renders
 * from that unit, while the chain's source pulls the original audio out of the same tap through
 * pullSourceAudio. The atomic output pointer is the switch: null means the block bypasses the
 * chain.
 */
#include "engine/players/OrvoAVAudioProcessor.h"

#include "engine/chain/LTDefaultAudioSystem.h"
#include "engine/chain/LTDestinationUnit.h"
#include "engine/chain/LTSourceUnit.h"
#include "engine/units/LTAudioComponentDescription.h"
#include "platform/audio/units/AudioUnit.h"
#include "platform/foundation/Log.h"
#include "platform/media/AudioMix.h"
#include "platform/media/AudioProcessingTap.h"

#include <mutex>

namespace {

constexpr const char* kLogComponent = "LTAudioSystem";

// Preparations of every processor are serialised, as the tap's callbacks may come from several players.
std::mutex& preparationMutex() {
    // Built on the first call, which C++ makes thread-safe, so no static initialisation order is
    // involved.
    static std::mutex mutex;
    return mutex;
}

// The chain's source pulls the tap's source audio. // real-time
au::OSStatus pullSourceAudio(void* refCon, uint32_t*, const au::TimeStamp*, uint32_t, uint32_t frames,
                             au::BufferList* data) {
    auto* context = static_cast<OrvoAVAudioProcessor::Context*>(refCon);
    if (!context || !context->tap || !data) {
        return au::kErrNoConnection;
    }
    // The frame count is passed on as it came, so the tap is asked for as many frames as the
    // source unit requests.
    return context->tap->getSourceAudio(frames, data, nullptr, nullptr);
}

} // namespace

// The returned shared_ptr is needed later: prepareChain calls shared_from_this. No tap exists yet;
// that waits for audioMix.
std::shared_ptr<OrvoAVAudioProcessor>
OrvoAVAudioProcessor::initWithAudioAssetTracks(std::vector<media::AssetTrack> tracks,
                                               std::vector<std::shared_ptr<OrvoEffect>> effects) {
    std::shared_ptr<OrvoAVAudioProcessor> processor(new OrvoAVAudioProcessor());
    processor->audioAssetTracks_ = std::move(tracks);
    processor->effectsList_ = std::move(effects);
    return processor;
}

// The audio mix shares the tap, so the tap and its Context can outlive the processor. Clearing the
// back pointer makes a later tapPrepare skip prepareChain instead of calling a destroyed object.
OrvoAVAudioProcessor::~OrvoAVAudioProcessor() {
    if (Context* context = this->context()) {
        context->outputUnit.store(nullptr, std::memory_order_release);
        context->processor = nullptr;
    }
    releaseChain();
}

// Null until audioMix has stored a tap. While the tap is being created tap_ is still unset, so the
// callbacks read the storage from the tap they are given.
OrvoAVAudioProcessor::Context* OrvoAVAudioProcessor::context() const {
    return tap_ ? static_cast<Context*>(tap_->storage()) : nullptr;
}

uint64_t OrvoAVAudioProcessor::renderedBlocks() const {
    const Context* context = this->context();
    // Relaxed order is enough, as the count publishes no other data.
    return context ? context->renderedBlocks.load(std::memory_order_relaxed) : 0;
}

std::shared_ptr<media::AudioMix> OrvoAVAudioProcessor::audioMix() {
    // A finished mix is reused, so there is one tap per processor. If creating the tap fails
    // nothing is stored, and the next call tries again.
    if (audioMix_ || audioAssetTracks_.empty()) {
        return audioMix_;
    }
    media::AudioProcessingTapCallbacks callbacks;
    callbacks.clientInfo = this;
    callbacks.init = &OrvoAVAudioProcessor::tapInit;
    callbacks.finalize = &OrvoAVAudioProcessor::tapFinalize;
    callbacks.prepare = &OrvoAVAudioProcessor::tapPrepare;
    callbacks.unprepare = &OrvoAVAudioProcessor::tapUnprepare;
    callbacks.process = &OrvoAVAudioProcessor::tapProcess;
    tap_ = media::AudioProcessingTap::create(callbacks);
    if (!tap_) {
        return nullptr;
    }
    auto mix = std::make_shared<media::AudioMix>();
    for (size_t i = 0; i < audioAssetTracks_.size(); ++i) {
        // The numbers start at 1: two tracks give inputs 1 and 2, both holding the same tap.
        mix->inputParameters.push_back({static_cast<int32_t>(i + 1), tap_});
    }
    audioMix_ = std::move(mix);
    return audioMix_;
}

void OrvoAVAudioProcessor::reload() {
    if (audioSystem_) {
        audioSystem_->reloadSystemWithCompletion();
    }
}

void OrvoAVAudioProcessor::mute() {
    if (audioSystem_) {
        audioSystem_->muteAllEffects();
    }
}

void OrvoAVAudioProcessor::unmute() {
    if (audioSystem_) {
        audioSystem_->unmuteAllEffects();
    }
}

// The Context made here belongs to the tap and is deleted in tapFinalize, so it lives as long as
// the tap does.
void OrvoAVAudioProcessor::tapInit(media::AudioProcessingTap* tap, void* clientInfo, void** storage) {
    auto* context = new Context();
    context->processor = static_cast<OrvoAVAudioProcessor*>(clientInfo);
    context->tap = tap;
    *storage = context;
}

void OrvoAVAudioProcessor::tapFinalize(media::AudioProcessingTap* tap) {
    delete static_cast<Context*>(tap->storage());
}

// Both format checks run, so a format that fails both logs two errors. Interleaved float PCM
// passes them without a log entry but still gets no chain, as only non-interleaved data leads to
// prepareChain.
void OrvoAVAudioProcessor::tapPrepare(media::AudioProcessingTap* tap, uint32_t /*maxFrames*/,
                                      const au::StreamDescription& format) {
    auto* context = static_cast<Context*>(tap->storage());
    context->sampleRate = format.sampleRate;
    context->supported = true;
    if (format.formatId != au::kFormatLinearPCM) {
        fnd::Log::writef(fnd::LogLevel::Error, kLogComponent,
                         "Unsupported audio format ID for audioProcessingTap. LinearPCM only.");
        context->supported = false;
    }
    if (!format.isFloat32()) {
        fnd::Log::writef(fnd::LogLevel::Error, kLogComponent,
                         "Unsupported audio format flag for audioProcessingTap. Float only.");
        context->supported = false;
    }
    context->nonInterleaved = format.isNonInterleaved();
    context->channels = format.channelsPerFrame;
    if (context->processor && context->supported && context->nonInterleaved) {
        context->processor->prepareChain(*context);
    }
}

// Replaces any earlier chain, since a new prepare may bring another rate or channel count.
// Returning from here does not mean the chain is in use; that starts when the completion stores
// the output unit.
void OrvoAVAudioProcessor::prepareChain(Context& context) {
    std::lock_guard lock(preparationMutex());
    releaseChain();
    sourceUnit_ = std::make_shared<LTSourceUnit>(LTAudioComponentDescription::multiChannelMixerComponentDescription());
    destinationUnit_ = std::make_shared<LTDestinationUnit>(LTAudioComponentDescription::getGenericOutputDescription());
    audioSystem_ = LTDefaultAudioSystem::initWithSourceUnit(sourceUnit_, destinationUnit_);
    const double rate = context.sampleRate;
    auto self = shared_from_this();
    Context* target = &context;
    const uint32_t channels = context.channels;
    // Both ends get the same format, so the chain neither resamples nor remixes between them by
    // request: a stereo tap at 48000 Hz gives 48000 and 2 for input and output.
    audioSystem_->setInputFormatDescription(au::StreamDescription::float32(rate, channels));
    audioSystem_->setOutputFormatDescription(au::StreamDescription::float32(rate, channels));
    audioSystem_->setOutputDeviceChannelCount(static_cast<int32_t>(channels));
    std::weak_ptr<OrvoAVAudioProcessor> weak = self;
    auto system = audioSystem_;
    audioSystem_->prepareSystemWithEffects(effectsList_, [weak, system, target](bool ready) {
        auto self = weak.lock();
        // A result counts only for the chain that is still current. If a second prepareChain has
        // replaced audioSystem_, the first completion returns here and its unit is never
        // published.
        if (!self || !ready || self->audioSystem_ != system || self->context() != target) {
            return;
        }
        au::AudioUnit* source =
            self->sourceUnit_->getOutputAudioUnit() ? self->sourceUnit_->getOutputAudioUnit()->audioUnit() : nullptr;
        au::AudioUnit* output = self->destinationUnit_->getOutputAudioUnit()
                                    ? self->destinationUnit_->getOutputAudioUnit()->audioUnit()
                                    : nullptr;
        if (!source || !output) {
            return;
        }
        // The order matters: the source gets its callback and the output is initialised before the
        // pointer is stored, because the render thread may call render as soon as it sees a
        // non-null value. The release store pairs with the acquire load in tapProcess.
        source->setPropertyValue(au::kPropertySetRenderCallback, au::kScopeInput, 0,
                                 au::RenderCallback{&pullSourceAudio, target});
        output->initialize();
        target->outputUnit.store(output, std::memory_order_release);
    });
}

// Withdraws the output unit before destroying the chain, so blocks that load the pointer
// afterwards take the bypass. It also accepts a processor without tap or chain, as on the first
// prepareChain.
void OrvoAVAudioProcessor::releaseChain() {
    if (Context* context = this->context()) {
        context->outputUnit.store(nullptr, std::memory_order_release);
    }
    if (audioSystem_) {
        audioSystem_->destroySystem();
    }
    audioSystem_.reset();
    sourceUnit_.reset();
    destinationUnit_.reset();
}

void OrvoAVAudioProcessor::tapUnprepare(media::AudioProcessingTap* tap) {
    auto* context = static_cast<Context*>(tap->storage());
    // Only the pointer is withdrawn; the chain's objects stay until the next prepareChain or the
    // destructor releases them.
    context->outputUnit.store(nullptr, std::memory_order_release);
}

// real-time
void OrvoAVAudioProcessor::tapProcess(media::AudioProcessingTap* tap, uint32_t frames, uint32_t /*flags*/,
                                      au::BufferList* io, uint32_t* framesOut, uint32_t* /*flagsOut*/) {
    auto* context = static_cast<Context*>(tap->storage());
    // Loaded once, so the null check and the render use the same value even if another thread
    // clears the pointer in between.
    au::AudioUnit* output = context->outputUnit.load(std::memory_order_acquire);
    if (!context->supported || !context->nonInterleaved || !output) {
        // Not through the chain (yet): the item plays as it is.
        tap->getSourceAudio(frames, io, nullptr, framesOut);
        return;
    }
    uint32_t renderFlags = 0;
    const auto stamp = au::TimeStamp::withSampleTime(context->sampleTime);
    if (output->render(&renderFlags, &stamp, 0, frames, io) != au::kNoErr) {
        return;
    }
    // Moves on only after a successful render: blocks of 512 frames are stamped 0, 512, 1024, and
    // a failed block's stamp is used again for the next one.
    context->sampleTime += frames;
    context->renderedBlocks.fetch_add(1, std::memory_order_relaxed);
    if (framesOut) {
        *framesOut = frames;
    }
}

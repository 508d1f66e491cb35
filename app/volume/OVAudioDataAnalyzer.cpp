/*
 * Carries samples from the real-time audio callback to the level meters and a connected phone. The
 * audio thread copies a buffer into a preallocated slot and passes the slot's number through a
 * queue; a repeating timer drains that queue, computes the levels and gives the slot back through
 * a second queue. The timer side also refreshes the phone flag that the audio thread reads, and
 * slows itself down while nobody wants levels.
 */
#include "app/volume/OVAudioDataAnalyzer.h"

#include "app/core/OVAudioLevelMeter.h"
#include "app/core/OVServiceLocator.h"
#include "app/devices/DeviceFunctions.h"
#include "app/effects/OVEffectsEnvironment.h"
#include "app/effects/OVMacPacketGenerator.h"
#include "app/effects/OVRemotePacketSendAction.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Timer.h"

#include <algorithm>
#include <cstring>

namespace {

// Often enough that a meter moves smoothly: an analysed buffer comes about every 100 ms at usual buffer sizes.
constexpr double kDeliveryInterval = 0.05;
// While nobody wants levels the timer only looks, this often, whether meters or a phone have come: an idle program
// stays asleep, and a meter that opens starts moving within a second.
constexpr double kIdleCheckInterval = 1.0;
constexpr const char* kAudioPowerLevelKey = "AudioPowerLevel";

} // namespace

OVAudioDataAnalyzer::OVAudioDataAnalyzer(Services services) : services_(std::move(services)) {
    // The slots get their full size here, so that analyze only copies into existing memory and
    // does not allocate on the audio thread.
    for (uint32_t slot = 0; slot < kSlotCount; ++slot) {
        slots_[slot].assign(kMaximumSamples, 0.0f);
        freeSlots_.push(slot);
    }
    // A channel has at most kMaximumSamples frames, so the resize in analyzeCopy stays within this
    // capacity.
    channelSamples_.reserve(kMaximumSamples);
    phoneConnected_.store(phoneConnected(), std::memory_order_relaxed);
    deliveryTimer_ = fnd::Timer::scheduled(kDeliveryInterval, true, [this](fnd::Timer& timer) {
        const bool delivered = deliverPendingBuffers();
        // Each idle firing pushes the next one a full second away; the first firing that delivers
        // a buffer or finds levels wanted leaves the short interval in force.
        if (!delivered && !levelsWanted()) {
            timer.setFireDate(fnd::Clock::current()->now() + kIdleCheckInterval);
        }
    });
}

OVAudioDataAnalyzer::~OVAudioDataAnalyzer() {
    // The timer's callback holds a plain pointer to this object and must not fire once the members
    // are gone.
    deliveryTimer_->invalidate();
}

// real-time
void OVAudioDataAnalyzer::analyze(const au::BufferList& bufferList) noexcept {
    // fetch_add returns the count before this call, so adding 1 gives this callback's own number.
    // Only multiples of kAnalysedBufferInterval go on.
    const int64_t count = callbackCount_.fetch_add(1, std::memory_order_relaxed) + 1;
    if (count % kAnalysedBufferInterval != 0) {
        return;
    }
    const bool metersRunning = services_.isLevelIndicatorRunning
                                   ? services_.isLevelIndicatorRunning()
                                   : OVServiceLocator::sharedServiceLocator().isLevelIndicatorRunning();
    // The flag is as old as the last timer firing, so a phone that connects while idle is noticed
    // up to about a second later.
    if (!phoneConnected_.load(std::memory_order_relaxed) && !metersRunning) {
        return;
    }
    if (bufferList.count() == 0) {
        return;
    }
    const au::AudioBuffer& buffer = bufferList[0];
    // Less than one float would leave no samples, and the peak search in analyzeCopy dereferences
    // its result, which needs at least one.
    if (!buffer.data || buffer.dataByteSize < sizeof(float)) {
        return;
    }
    uint32_t slot = 0;
    if (!freeSlots_.pop(slot)) {
        return; // the main thread is behind: skip this one rather than wait
    }
    const uint32_t channels = buffer.numberChannels;
    uint32_t samples = std::min(buffer.floatCount(), kMaximumSamples);
    // Cutting at the limit could split a frame. With a limit of 8 samples and 3 channels, 8 % 3 =
    // 2 are dropped and 6 remain, two whole frames.
    if (channels > 1 && samples == kMaximumSamples) {
        samples -= samples % channels;
    }
    std::memcpy(slots_[slot].data(), buffer.data, samples * sizeof(float));
    if (!filledSlots_.push(Handover{slot, samples, channels})) {
        freeSlots_.push(slot);
    }
}

bool OVAudioDataAnalyzer::deliverPendingBuffers() {
    bool delivered = false;
    Handover handover;
    // Empties the queue in one go, so a backlog is caught up in a single firing.
    while (filledSlots_.pop(handover)) {
        analyzeCopy(slots_[handover.slot].data(), handover.samples, handover.channels);
        // Given back only after the analysis has read the slot, because the audio thread may
        // overwrite it from here on.
        freeSlots_.push(handover.slot);
        delivered = true;
    }
    phoneConnected_.store(phoneConnected(), std::memory_order_relaxed);
    return delivered;
}

// Asks the same question as the gate in analyze, so the timer slows down only when that gate would
// also turn buffers away.
bool OVAudioDataAnalyzer::levelsWanted() const {
    if (phoneConnected_.load(std::memory_order_relaxed)) {
        return true;
    }
    return services_.isLevelIndicatorRunning ? services_.isLevelIndicatorRunning()
                                             : OVServiceLocator::sharedServiceLocator().isLevelIndicatorRunning();
}

void OVAudioDataAnalyzer::analyzeCopy(const float* samples, uint32_t count, uint32_t channels) {
    // The signed maximum, as the phone has always been sent it: a buffer of negative samples reports 0.
    const float peak = *std::max_element(samples, samples + count);

    const auto meters = services_.audioLevelMeters ? services_.audioLevelMeters()
                                                   : OVServiceLocator::sharedServiceLocator().audioLevelMeters();
    // Meters are fed for mono and stereo only, which also keeps a channel count of 0 away from the
    // division; the phone's peak does not depend on the channel count.
    if (!meters.empty() && (channels == 1 || channels == 2)) {
        const uint32_t frames = count / channels;
        for (uint32_t channel = 0; channel < channels && channel < meters.size(); ++channel) {
            // Volume elements are numbered from 1 for the first channel, whereas the loop counts
            // from 0.
            const float volume = volumeOfChannel(channel + 1);
            channelSamples_.resize(frames);
            for (uint32_t frame = 0; frame < frames; ++frame) {
                // The samples are interleaved: in stereo, frame 2 of channel 1 is at 2 * 2 + 1 =
                // 5.
                channelSamples_[frame] = samples[frame * channels + channel] * volume;
            }
            meters[channel]->updateDBLevel(channelSamples_.data(), frames);
        }
    }

    // Asked afresh, because the stored flag is updated only after the queue has been drained. The
    // peak sent is not scaled by the channel volume, unlike the meters' samples.
    if (phoneConnected()) {
        sendAudioPowerLevel(std::max(peak, 0.0f));
    }
}

bool OVAudioDataAnalyzer::phoneConnected() const {
    return services_.hasActiveRemoteConnection ? services_.hasActiveRemoteConnection()
                                               : OVEffectsEnvironment::remoteConnectionIsActive();
}

void OVAudioDataAnalyzer::sendAudioPowerLevel(float level) const {
    if (services_.sendAudioPowerLevel) {
        services_.sendAudioPowerLevel(level);
        return;
    }
    // When no packet could be made, nothing is sent.
    if (auto packet = OVMacPacketGenerator::packetForNotifyingEventOfType(OVMacPacketGenerator::kStateNoticeType,
                                                                          fnd::Value{{kAudioPowerLevelKey, level}})) {
        OVRemotePacketSendAction(*packet).execute();
    }
}

float OVAudioDataAnalyzer::volumeOfChannel(uint32_t element) const {
    if (services_.channelVolume) {
        return services_.channelVolume(element);
    }
    float volume = 1.0f;
    // A device whose volume cannot be read counts as full volume, so the meters show the samples
    // unscaled instead of going silent.
    return readVolumeScalar(defaultOutputDevice(), element, volume) ? volume : 1.0f;
}

/*
 * Converts float audio between sample rates, channel counts and interleaved or planar layouts.
 * renderBus asks pullPlanar for input, directly when the rates match and otherwise through the
 * resampler, which calls pullForResampler for each chunk. pullPlanar separates interleaved input
 * and applies the channel map before any resampling, so the resampler works on output channels.
 * The map, scratch buffers and pointer lists are built in initializeUnit and must exist before a
 * render; interleaving the output is the last step.
 */
#include "platform/audio/units/FormatConverter.h"

#include <algorithm>
#include <cstring>

namespace au {

namespace {

// Effective-map entries below 0.
constexpr int32_t kSilent = -1;
// Chosen by the default rules alone: negative entries of an explicit map become kSilent.
constexpr int32_t kAverageFirstPair = -2;

// Which input channel feeds each output channel: the explicit map when set, else the default rules.
std::vector<int32_t> buildMap(const std::vector<int32_t>& explicitMap, uint32_t ci, uint32_t co) {
    // Outputs that no rule reaches stay silent. With 2 inputs and 3 outputs, an explicit {1, 5}
    // gives {1, -1, -1}, since input 5 does not exist; the default gives {0, 1, -1}.
    std::vector<int32_t> map(co, kSilent);
    if (!explicitMap.empty()) {
        for (uint32_t i = 0; i < co && i < explicitMap.size(); ++i) {
            map[i] = explicitMap[i] >= 0 && uint32_t(explicitMap[i]) < ci ? explicitMap[i] : kSilent;
        }
    } else if (ci == 1) {
        map[0] = 0;
        // Mono goes to the first two outputs and no further: four outputs get {0, 0, -1, -1}.
        if (co > 1) {
            map[1] = 0;
        }
    } else if (co == 1) {
        // The branch above took the one-input case, so there are at least two inputs to average.
        // Inputs past the second are left out.
        map[0] = kAverageFirstPair;
    } else {
        for (uint32_t i = 0; i < co && i < ci; ++i) {
            map[i] = static_cast<int32_t>(i);
        }
    }
    return map;
}

} // namespace

FormatConverter::FormatConverter() : AudioUnit(kDescription, 1, 1) {}

FormatConverter::~FormatConverter() = default;

bool FormatConverter::isFormatSupported(Scope, Element, const StreamDescription& format) const {
    // The last condition rules out padding between samples, because the interleaving loops compute
    // positions from channel counts alone.
    return format.isFloat32() && format.sampleRate > 0 && format.channelsPerFrame >= 1 &&
           format.channelsPerFrame <= 64 && format.bytesPerFrame == 4 * format.channelsPerBuffer();
}

OSStatus FormatConverter::initializeUnit() {
    const StreamDescription& in = streamFormat(kScopeInput, 0);
    const StreamDescription& out = streamFormat(kScopeOutput, 0);
    const uint32_t maxFrames = maximumFramesPerSlice();
    const uint32_t ci = in.channelsPerFrame;
    const uint32_t co = out.channelsPerFrame;

    effectiveMap_ = buildMap(channelMap_, ci, co);

    resampling_ = in.sampleRate != out.sampleRate;
    // Input frames per output frame: 44100 to 48000 gives 0.91875, 96000 to 48000 gives 2.
    const double ratio = in.sampleRate / out.sampleRate;
    // At the input rate a render of maxFrames output frames can need more input frames than maxFrames; the
    // resampler pulls in chunks of at most maxFrames, so that every buffer here is sized by maxFrames.
    planarIn_.allocate(ci, 1, maxFrames);
    mapped_.allocate(co, 1, maxFrames);
    planarOut_.allocate(co, 1, maxFrames);
    inPointers_.assign(ci, nullptr);
    outPointers_.assign(co, nullptr);
    mappedPointers_.assign(co, nullptr);
    mappedWrite_.assign(co, nullptr);
    for (uint32_t c = 0; c < co; ++c) {
        // The same addresses are kept twice: pullForResampler writes through mappedWrite_ and
        // hands the resampler the const list.
        mappedWrite_[c] = mapped_.channel(c);
        mappedPointers_[c] = mapped_.channel(c);
    }
    // A negative time means that the next resampling render sets the input position from its own
    // time stamp.
    inputSampleTime_ = -1;
    if (resampling_) {
        return resampler_.configure(co, ratio, false, ratio, maxFrames);
    }
    resampler_.release();
    return kNoErr;
}

void FormatConverter::uninitializeUnit() {
    resampler_.release();
    planarIn_.release();
    mapped_.release();
    planarOut_.release();
}

void FormatConverter::resetUnit() {
    // The resampler is configured in initializeUnit, and resampling_ keeps its value after
    // uninitializing, so both are checked.
    if (isInitialized() && resampling_) {
        resampler_.clear();
    }
    inputSampleTime_ = -1;
}

double FormatConverter::latencySeconds() const {
    const double rate = streamFormat(kScopeOutput, 0).sampleRate;
    // The delay is counted at the output rate: 24 frames at 48000 would be 0.5 ms.
    return resampling_ && rate > 0 ? resampler_.delayFrames() / rate : 0.0;
}

// real-time
void FormatConverter::mapChannels(const float* const* in, float* const* out, uint32_t frames) noexcept {
    for (size_t c = 0; c < effectiveMap_.size(); ++c) {
        const int32_t from = effectiveMap_[c];
        if (from >= 0) {
            // Input and output may be the same buffer, in which case the samples are in place
            // already and memcpy must not be given overlapping memory.
            if (out[c] != in[from]) {
                std::memcpy(out[c], in[from], frames * sizeof(float));
            }
        } else if (from == kAverageFirstPair) {
            const float* a = in[0];
            const float* b = in[1];
            for (uint32_t i = 0; i < frames; ++i) {
                out[c][i] = 0.5f * (a[i] + b[i]);
            }
        } else {
            std::memset(out[c], 0, frames * sizeof(float));
        }
    }
}

// Pulls input frames and writes them channel-mapped, at the input rate, to dest. // real-time
OSStatus FormatConverter::pullPlanar(uint32_t frames, float* const* dest) noexcept {
    // Without resampling the input is pulled at the cycle's own time. With it, one cycle may pull
    // several chunks or none, so the sample time comes from a running count of input frames.
    TimeStamp time = cycleTime_ ? *cycleTime_ : TimeStamp{};
    if (resampling_) {
        time.sampleTime = inputSampleTime_;
        time.flags |= kTimeStampSampleTimeValid;
    }
    BufferList* in = nullptr;
    OSStatus status = pullInput(0, time, frames, in);
    if (resampling_) {
        // Advanced before the status check, so a failed pull still moves the input position on.
        inputSampleTime_ += frames;
    }
    if (status != kNoErr) {
        return status;
    }
    const StreamDescription& format = streamFormat(kScopeInput, 0);
    const uint32_t ci = format.channelsPerFrame;
    if (format.isInterleaved()) {
        const float* src = in->floats(0);
        for (uint32_t c = 0; c < ci; ++c) {
            float* dst = planarIn_.channel(c);
            for (uint32_t i = 0; i < frames; ++i) {
                // Frame 3 of channel 1 in stereo is src[3 * 2 + 1] = src[7]. `frames` must not
                // exceed maxFrames, the size of planarIn_.
                dst[i] = src[size_t(i) * ci + c];
            }
            inPointers_[c] = dst;
        }
    } else {
        for (uint32_t c = 0; c < ci; ++c) {
            // Planar input is used where it lies; mapChannels makes the one copy.
            inPointers_[c] = in->floats(c);
        }
    }
    mapChannels(inPointers_.data(), dest, frames);
    return kNoErr;
}

// real-time
OSStatus FormatConverter::pullForResampler(void* context, uint32_t maxFrames, const float* const** channels,
                                           uint32_t* frames) {
    auto& self = *static_cast<FormatConverter*>(context);
    // Fills the whole chunk the resampler asks for; on failure it reports 0 frames along with the
    // status.
    OSStatus status = self.pullPlanar(maxFrames, self.mappedWrite_.data());
    *channels = self.mappedPointers_.data();
    *frames = status == kNoErr ? maxFrames : 0;
    return status;
}

// real-time
OSStatus FormatConverter::renderBus(uint32_t&, const TimeStamp& timeStamp, uint32_t, uint32_t frames,
                                    BufferList& out) noexcept {
    const StreamDescription& format = streamFormat(kScopeOutput, 0);
    const uint32_t co = format.channelsPerFrame;
    const bool interleavedOut = format.isInterleaved();
    // Borrowed for this call so that pullPlanar can read the time stamp from inside the
    // resampler's callback; cleared below before any return.
    cycleTime_ = &timeStamp;
    if (resampling_ && inputSampleTime_ < 0) {
        const double ratio = streamFormat(kScopeInput, 0).sampleRate / format.sampleRate;
        // Output time 48000 at 48000 Hz becomes input time 44100 at 44100 Hz. Later cycles count
        // on from here and do not follow jumps in the time stamp until a reset.
        inputSampleTime_ = timeStamp.hasSampleTime() ? timeStamp.sampleTime * ratio : 0;
    }

    // Where the planar output goes: straight into the caller's buffers unless they are interleaved.
    for (uint32_t c = 0; c < co; ++c) {
        outPointers_[c] = interleavedOut ? planarOut_.channel(c) : out.floats(c);
    }
    OSStatus status;
    if (resampling_) {
        status = resampler_.produce(outPointers_.data(), frames, &FormatConverter::pullForResampler, this);
    } else {
        status = pullPlanar(frames, outPointers_.data());
    }
    cycleTime_ = nullptr;
    if (status != kNoErr) {
        return status;
    }
    if (interleavedOut) {
        float* dst = out.floats(0);
        for (uint32_t c = 0; c < co; ++c) {
            const float* src = outPointers_[c];
            for (uint32_t i = 0; i < frames; ++i) {
                // Frame 2 of channel 1 in stereo goes to dst[2 * 2 + 1] = dst[5].
                dst[size_t(i) * co + c] = src[i];
            }
        }
    }
    return kNoErr;
}

OSStatus FormatConverter::ownPropertyInfo(PropertyId id, Scope scope, Element, uint32_t& size, bool& writable) {
    if (id != kPropertyOutputChannelMap) {
        return kErrInvalidProperty;
    }
    if (scope == kScopeInput) {
        return kErrInvalidScope;
    }
    // Room for the longer of the set map and the output channels: stereo without a map needs 8
    // bytes, a map of six entries 24.
    size = static_cast<uint32_t>(std::max<size_t>(channelMap_.size(), streamFormat(kScopeOutput, 0).channelsPerFrame) *
                                 sizeof(int32_t));
    writable = true;
    return kNoErr;
}

OSStatus FormatConverter::ownGetProperty(PropertyId id, Scope scope, Element element, void* data, uint32_t& size) {
    uint32_t needed = 0;
    bool writable = false;
    OSStatus status = ownPropertyInfo(id, scope, element, needed, writable);
    if (status != kNoErr) {
        return status;
    }
    std::vector<int32_t> map = channelMap_;
    if (map.empty()) {
        map =
            buildMap({}, streamFormat(kScopeInput, 0).channelsPerFrame, streamFormat(kScopeOutput, 0).channelsPerFrame);
        // Readers see one negative value, -1; the internal averaging entry is reported as that as
        // well.
        std::replace_if(
            map.begin(), map.end(), [](int32_t v) { return v < 0; }, kSilent);
    }
    // A set map shorter than the output is padded with -1, in line with how buildMap treats the
    // missing entries.
    map.resize(needed / sizeof(int32_t), kSilent);
    if (!data || size < needed) {
        return kErrParam;
    }
    std::memcpy(data, map.data(), needed);
    // On entry size is the room the caller has, on return the bytes written; an error leaves it as
    // it was.
    size = needed;
    return kNoErr;
}

OSStatus FormatConverter::ownSetProperty(PropertyId id, Scope scope, Element, const void* data, uint32_t size) {
    if (id != kPropertyOutputChannelMap) {
        return kErrInvalidProperty;
    }
    if (scope == kScopeInput) {
        return kErrInvalidScope;
    }
    // An empty map stands for the default rules inside this class, but size 0 is refused, so a map
    // once set can be replaced here and not removed.
    if (!data || size == 0 || size % sizeof(int32_t) != 0) {
        return kErrInvalidPropertyValue;
    }
    std::vector<int32_t> map(size / sizeof(int32_t));
    std::memcpy(map.data(), data, size);
    // Setting the same map again does not reinitialize, so the resampler's state and the input
    // position carry on undisturbed.
    if (map == channelMap_) {
        return kNoErr;
    }
    const bool wasInitialized = isInitialized();
    uninitialize();
    channelMap_ = std::move(map);
    // The effective map is built in initializeUnit, so a running unit has to go through it again.
    // The new map stays stored even if that fails.
    return wasInitialized ? initialize() : kNoErr;
}

} // namespace au

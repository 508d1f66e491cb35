#pragma once

#include "engine/units/LTAudioSourceChannelInfo.h"
#include "platform/audio/units/BufferList.h"

#include <cstdint>

// The signal processing of the data-pull unit: folding the active channels of a multichannel source into a left and
// a right buffer, and widening (or narrowing) a two-channel image. Both work on the render thread, on buffers the
// unit owns, and allocate nothing.
class OrvoStereoMix {
public:
    // Samples of each down-mix output buffer.
    static constexpr uint32_t kOutputSamples = 4096;

    // Scales the listed buffers in place and sums them into left and right (kOutputSamples each). `preamp` is the
    // chain's preamp factor when the unit applies it, else 1. Without active channels both outputs are zeroed; a
    // 5.1 or N.1 source missing one of its channels leaves them as they were. // real-time
    static void downMix(au::BufferList& buffers, const LTAudioSourceChannelInfo& info, float preamp, float* left,
                        float* right) noexcept;

    // Widens a non-interleaved two-buffer list by `width` (0 leaves it alone, negative narrows); any other list
    // shape is left unchanged. // real-time
    static void widen(au::BufferList& buffers, uint32_t frames, float width) noexcept;

private:
    static void downMixMono(au::BufferList& buffers, const LTAudioSourceChannelInfo& info, float preamp, float* left,
                            float* right) noexcept;
    static void downMixStereo(au::BufferList& buffers, const LTAudioSourceChannelInfo& info, float preamp, float* left,
                              float* right) noexcept;
    static void downMix5_1(au::BufferList& buffers, const LTAudioSourceChannelInfo& info, float preamp, float* left,
                           float* right) noexcept;
    static void downMixN_1(au::BufferList& buffers, const LTAudioSourceChannelInfo& info, float preamp, float* left,
                           float* right) noexcept;
};

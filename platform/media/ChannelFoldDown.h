#pragma once

#include "platform/audio/units/ChannelLayout.h"

#include <cstdint>
#include <vector>

namespace media {

// How the channels of a source are heard on an output of other channels: every output channel is a weighted sum of
// source channels. A channel whose label the output has is copied; the others fold down in the ITU-R BS.775
// manner: the centre onto left and right at -3 dB; a surround pair onto the output's other surround pair, or onto
// its front side at -3 dB (two pairs meeting in one pair come at -3 dB each, so that their power adds up); a back
// centre onto both surrounds at -3 dB; the LFE is left out unless it is given a level. A mono source on an output
// without a centre is one signal for both ears, at full level on each (as the platform plays mono). Nothing is
// normalised: a loud fold-down is the ceiling's to catch.
//
// Labels are the engine's (the devices' and the 3D surround's): 5 and 6 the surround (rear) pair, 55 and 56 the side
// pair of a layout that has both. labelsOf() brings a file's layout into these terms.
class ChannelFoldDown {
public:
    ChannelFoldDown() = default;
    // A source of `from` labels onto an output of `to` labels; `lfeGain` scales a folded LFE (0: left out).
    ChannelFoldDown(const std::vector<uint32_t>& from, const std::vector<uint32_t>& to, float lfeGain = 0.0f);

    uint32_t inputs() const { return inputs_; }
    uint32_t outputs() const { return outputs_; }
    float gain(uint32_t output, uint32_t input) const;
    // Every output channel is the source channel of the same index, and there is no other.
    bool isIdentity() const;
    // out[o] = sum of gain(o, i) x in[i] over `frames` frames; a null input is silent. // real-time
    void apply(const float* const* in, float* const* out, uint32_t frames) const noexcept;

    // The engine's labels of a layout of `channels` channels: a tag's or the descriptions' labels, a mono label as
    // the centre, the rear pair of a layout with both pairs as the surround pair and its surround pair as the side
    // pair; the usual labels of the count for a layout that names none (discrete, unknown, or of another count).
    static std::vector<uint32_t> labelsOf(const au::ChannelLayout& layout, uint32_t channels);
    // The usual layout of a channel count: mono (a centre), stereo, 3.0, quad, 5.0, 5.1, 6.1, 7.1; channels beyond
    // eight are unknown.
    static std::vector<uint32_t> defaultLabels(uint32_t channels);

private:
    uint32_t inputs_ = 0;
    uint32_t outputs_ = 0;
    // Row by output channel.
    std::vector<float> gains_;
};

} // namespace media

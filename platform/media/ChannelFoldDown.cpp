/*
 * Builds a matrix of gains that carries the channels of one layout onto those of another, and
 * mixes audio through it. Apart from a mono special case, the constructor sends each source
 * channel through a Router at gain 1; the Router follows its fold rules from label to label, and
 * what it leaves on the outputs becomes one column of gains_. From then on gain(), isIdentity()
 * and apply() only read the matrix. Channels are matched by label, so labelsOf() first turns a
 * file's layout into the labels used here, with defaultLabels() as its fallback.
 */
#include "platform/media/ChannelFoldDown.h"

#include <algorithm>
#include <cstring>

namespace media {
namespace {

using namespace au;

constexpr float kMinus3dB = 0.70710678f;

// Mono and centre count as one label, so a mono source finds a centre output and the other way
// round.
uint32_t engineLabel(uint32_t label) {
    return label == kChannelLabelMono ? kChannelLabelCenter : label;
}

// Adds a source channel's share to the outputs it reaches, folding what the output lacks towards the front.
class Router {
public:
    Router(const std::vector<uint32_t>& to, std::vector<float>& row, bool twoPairs, float lfeGain)
        : to_(to), row_(row), twoPairs_(twoPairs), lfeGain_(lfeGain) {}

    // Recurses from fold to fold. It ends because a surround goes to the other surround pair only
    // when that is present, and left, right and centre finish in addTo() or on labels already
    // found. A centre surround on stereo goes to left surround at 0.7071, then to left at 0.7071 x
    // 0.7071 = 0.5, and likewise on the right.
    void route(uint32_t label, float gain) {
        if (gain == 0.0f) {
            return;
        }
        if (const int at = indexOf(label); at >= 0) {
            // Added, not assigned, since one source channel can reach an output by two ways: a
            // centre surround on a mono output arrives as 0.3536 through the left and 0.3536
            // through the right, 0.7071 together.
            row_[size_t(at)] += gain;
            return;
        }
        // Two surround pairs meeting in one each bring half their power.
        const float pair = twoPairs_ ? kMinus3dB : 1.0f;
        switch (label) {
        case kChannelLabelLeft:
        case kChannelLabelRight:
            addTo(kChannelLabelCenter, gain * kMinus3dB); // a mono output
            break;
        case kChannelLabelCenter:
            // Two fronts share the centre at -3 dB each; a lone front takes it at full gain, and
            // with neither front addTo() drops it.
            if (has(kChannelLabelLeft) && has(kChannelLabelRight)) {
                route(kChannelLabelLeft, gain * kMinus3dB);
                route(kChannelLabelRight, gain * kMinus3dB);
            } else {
                addTo(kChannelLabelLeft, gain);
                addTo(kChannelLabelRight, gain);
            }
            break;
        case kChannelLabelLFEScreen:
            // A gain of 0 makes this call return at once, which is how the LFE is left out. An
            // output with its own LFE does not get here: the label was matched above and lfeGain_
            // plays no part.
            route(kChannelLabelCenter, gain * lfeGain_);
            break;
        case kChannelLabelLeftSurround:
        case kChannelLabelRightSurround:
        case kChannelLabelLeftSideSurround:
        case kChannelLabelRightSideSurround: {
            const bool left = label == kChannelLabelLeftSurround || label == kChannelLabelLeftSideSurround;
            const bool side = label == kChannelLabelLeftSideSurround || label == kChannelLabelRightSideSurround;
            // The channel on the same side in the other surround pair. A left side surround of a
            // 7.1 source on a 5.1 output lands on left surround at 0.7071; from a source with a
            // single pair it would move at full gain.
            const uint32_t other = side ? (left ? kChannelLabelLeftSurround : kChannelLabelRightSurround)
                                        : (left ? kChannelLabelLeftSideSurround : kChannelLabelRightSideSurround);
            if (has(other)) {
                route(other, gain * pair);
            } else {
                route(left ? kChannelLabelLeft : kChannelLabelRight, gain * kMinus3dB);
            }
            break;
        }
        case kChannelLabelCenterSurround:
            route(kChannelLabelLeftSurround, gain * kMinus3dB);
            route(kChannelLabelRightSurround, gain * kMinus3dB);
            break;
        case kChannelLabelLeftCenter:
            route(kChannelLabelLeft, gain);
            break;
        case kChannelLabelRightCenter:
            route(kChannelLabelRight, gain);
            break;
        default:
            // A channel we cannot place is heard in the middle.
            route(kChannelLabelCenter, gain);
            break;
        }
    }

private:
    int indexOf(uint32_t label) const {
        const auto it = std::find(to_.begin(), to_.end(), label);
        return it == to_.end() ? -1 : static_cast<int>(it - to_.begin());
    }
    bool has(uint32_t label) const { return indexOf(label) >= 0; }
    // Only where the label is: the last step of a fold, so that no two labels send each other round.
    void addTo(uint32_t label, float gain) {
        if (const int at = indexOf(label); at >= 0) {
            row_[size_t(at)] += gain;
        }
    }

    // Both belong to the caller and must outlive the Router. row_ needs one entry for each label
    // in to_, because an index found in one is used in the other.
    const std::vector<uint32_t>& to_;
    std::vector<float>& row_;
    bool twoPairs_;
    float lfeGain_;
};

} // namespace

// gains_ is sized from inputs_ and outputs_, so these must stay declared before it in the class.
ChannelFoldDown::ChannelFoldDown(const std::vector<uint32_t>& from, const std::vector<uint32_t>& to, float lfeGain)
    : inputs_(static_cast<uint32_t>(from.size())), outputs_(static_cast<uint32_t>(to.size())),
      gains_(size_t(inputs_) * outputs_, 0.0f) {
    std::vector<uint32_t> source(from.size());
    std::transform(from.begin(), from.end(), source.begin(), engineLabel);
    std::vector<uint32_t> output(to.size());
    std::transform(to.begin(), to.end(), output.begin(), engineLabel);
    auto sourceHas = [&source](uint32_t label) {
        return std::find(source.begin(), source.end(), label) != source.end();
    };
    // One channel of a pair is enough for the pair to count as present.
    const bool twoPairs = (sourceHas(kChannelLabelLeftSurround) || sourceHas(kChannelLabelRightSurround)) &&
                          (sourceHas(kChannelLabelLeftSideSurround) || sourceHas(kChannelLabelRightSideSurround));
    std::vector<float> column(outputs_);
    const auto has = [&output](uint32_t label) {
        return std::find(output.begin(), output.end(), label) != output.end();
    };
    // Must come before the general routing, which would bring the centre to each side at 0.7071
    // instead of 1.
    if (inputs_ == 1 && !has(source[0]) && has(kChannelLabelLeft) && has(kChannelLabelRight)) {
        // A mono file is one signal for both ears, at full level on each, as the platform plays it.
        for (uint32_t o = 0; o < outputs_; ++o) {
            // With a single input each matrix row is one entry wide, so the output index alone is
            // the position.
            gains_[o] = output[o] == kChannelLabelLeft || output[o] == kChannelLabelRight ? 1.0f : 0.0f;
        }
        return;
    }
    for (uint32_t i = 0; i < inputs_; ++i) {
        // The Router adds to what it finds, so gains of the previous source channel have to be
        // cleared.
        std::fill(column.begin(), column.end(), 0.0f);
        Router(output, column, twoPairs, lfeGain).route(source[i], 1.0f);
        for (uint32_t o = 0; o < outputs_; ++o) {
            // The Router works source by source, while gains_ is stored by output: in a 6 to 2
            // fold, output 1 and input 3 sit at 1 x 6 + 3 = 9.
            gains_[size_t(o) * inputs_ + i] = column[o];
        }
    }
}

float ChannelFoldDown::gain(uint32_t output, uint32_t input) const {
    return output < outputs_ && input < inputs_ ? gains_[size_t(output) * inputs_ + input] : 0.0f;
}

// Exact comparison works because a copied channel gets 0 + 1, with no rounding. An empty matrix, 0
// by 0, also counts as the identity.
bool ChannelFoldDown::isIdentity() const {
    if (inputs_ != outputs_) {
        return false;
    }
    for (uint32_t o = 0; o < outputs_; ++o) {
        for (uint32_t i = 0; i < inputs_; ++i) {
            if (gain(o, i) != (o == i ? 1.0f : 0.0f)) {
                return false;
            }
        }
    }
    return true;
}

// real-time
void ChannelFoldDown::apply(const float* const* in, float* const* out, uint32_t frames) const noexcept {
    // Each output is zeroed before the inputs are read, so an output must not share memory with an
    // input. Unlike inputs, output pointers may not be null.
    for (uint32_t o = 0; o < outputs_; ++o) {
        float* to = out[o];
        std::memset(to, 0, frames * sizeof(float));
        const float* row = gains_.data() + size_t(o) * inputs_;
        for (uint32_t i = 0; i < inputs_; ++i) {
            const float g = row[i];
            const float* from = in[i];
            if (g == 0.0f || !from) {
                continue;
            }
            for (uint32_t f = 0; f < frames; ++f) {
                to[f] += g * from[f];
            }
        }
    }
}

std::vector<uint32_t> ChannelFoldDown::defaultLabels(uint32_t channels) {
    // Indexed by channel count, from 0 to 8. The order inside a row matters, as a label's position
    // is the channel's index.
    static const std::vector<uint32_t> kUsual[] = {
        {},
        {kChannelLabelCenter},
        {kChannelLabelLeft, kChannelLabelRight},
        {kChannelLabelLeft, kChannelLabelRight, kChannelLabelCenter},
        {kChannelLabelLeft, kChannelLabelRight, kChannelLabelLeftSurround, kChannelLabelRightSurround},
        {kChannelLabelLeft, kChannelLabelRight, kChannelLabelCenter, kChannelLabelLeftSurround,
         kChannelLabelRightSurround},
        {kChannelLabelLeft, kChannelLabelRight, kChannelLabelCenter, kChannelLabelLFEScreen, kChannelLabelLeftSurround,
         kChannelLabelRightSurround},
        {kChannelLabelLeft, kChannelLabelRight, kChannelLabelCenter, kChannelLabelLFEScreen,
         kChannelLabelCenterSurround, kChannelLabelLeftSurround, kChannelLabelRightSurround},
        {kChannelLabelLeft, kChannelLabelRight, kChannelLabelCenter, kChannelLabelLFEScreen, kChannelLabelLeftSurround,
         kChannelLabelRightSurround, kChannelLabelLeftSideSurround, kChannelLabelRightSideSurround},
    };
    // Ten channels take the 7.1 row, and resize() then appends two unknown labels; up to eight it
    // changes nothing.
    std::vector<uint32_t> labels = kUsual[std::min<uint32_t>(channels, 8)];
    labels.resize(channels, kChannelLabelUnknown);
    return labels;
}

std::vector<uint32_t> ChannelFoldDown::labelsOf(const au::ChannelLayout& layout, uint32_t channels) {
    std::vector<uint32_t> labels;
    switch (layout.tag()) {
    case kChannelLayoutTagMono:
        labels = {kChannelLabelCenter};
        break;
    case kChannelLayoutTagStereo:
        labels = {kChannelLabelLeft, kChannelLabelRight};
        break;
    case kChannelLayoutTagMPEG_5_1_A:
        // Label values in channel order: 1 left, 2 right, 3 centre, 4 LFE, 5 and 6 the surround
        // pair. The 5.1 variants hold the same six in different orders.
        labels = {1, 2, 3, 4, 5, 6};
        break;
    case kChannelLayoutTagMPEG_5_1_B:
        labels = {1, 2, 5, 6, 3, 4};
        break;
    case kChannelLayoutTagMPEG_5_1_C:
        labels = {1, 3, 2, 5, 6, 4};
        break;
    case kChannelLayoutTagMPEG_5_1_D:
        labels = {3, 1, 2, 5, 6, 4};
        break;
    case kChannelLayoutTagMPEG_7_1_C:
        labels = {1, 2, 3, 4, 5, 6, kChannelLabelRearSurroundLeft, kChannelLabelRearSurroundRight};
        break;
    case kChannelLayoutTagUseChannelDescriptions:
        for (const ChannelDescription& description : layout.descriptions()) {
            labels.push_back(description.label);
        }
        break;
    default:
        break;
    }
    // Also catches tags not handled above, which leave the list empty.
    if (labels.size() != channels) {
        return defaultLabels(channels);
    }
    // Has to be settled before the loop, which overwrites the rear labels it looks for.
    const bool hasRear = std::any_of(labels.begin(), labels.end(), [](uint32_t label) {
        return label == kChannelLabelRearSurroundLeft || label == kChannelLabelRearSurroundRight;
    });
    for (uint32_t& label : labels) {
        label = engineLabel(label);
        // Each label is renamed at most once, so a rear channel turned into a surround is not then
        // turned into a side. 5, 6, rear left, rear right become 55, 56, 5, 6; a rear pair on its
        // own simply becomes the surround pair.
        if (hasRear && (label == kChannelLabelLeftSurround || label == kChannelLabelRightSurround)) {
            label = label == kChannelLabelLeftSurround ? kChannelLabelLeftSideSurround : kChannelLabelRightSideSurround;
        } else if (label == kChannelLabelRearSurroundLeft) {
            label = kChannelLabelLeftSurround;
        } else if (label == kChannelLabelRearSurroundRight) {
            label = kChannelLabelRightSurround;
        }
    }
    return labels;
}

} // namespace media

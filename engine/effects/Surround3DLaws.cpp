/*
 * Computes the effect's gains from their inputs alone, without stored state. The woofer and
 * tweeter laws share one order: raw gain, floor, cap, level, then at most one capture or layout
 * factor. The feed functions pick fixed constants by layout, content and bus.
 */
#include "engine/effects/Surround3DLaws.h"

#include <algorithm>

namespace surround3d {

Content contentOfMode(uint64_t sourceMode) {
    return sourceMode == 1 ? Content::Single : sourceMode == 2 ? Content::Stereo : Content::Surround;
}

Layout layoutOfChannelMode(int channelMode) {
    return channelMode == 1 ? Layout::TwoChannel : channelMode == 2 ? Layout::FiveOne : Layout::SevenOne;
}

// The constants are doubles and the products are taken in double precision before they are stored, so that the
// gains come out the same to the last bit wherever they are computed.
float wooferGain(const WooferInputs& in) noexcept {
    const float x = (in.fullBassValue + 0.32f) * in.bassFactor;
    // With full bass 0.9733334, factor 1, intensity 1 and reduced bass: 1.2933334 x 1.22 + 0.37 =
    // 1.9478668.
    const double y =
        in.reduceBass ? double(x) * 1.22 + 0.37 * double(in.intensity) : double(x) * 1.82 + double(in.intensity);
    auto g = static_cast<float>(y * double(in.fadeIn) * double(in.wooferOn));
    // Zero skips the floor, so a woofer that is off or at the start of its fade stays silent. Any
    // other small gain is raised: a fadeIn of 0.01 already gives 1.1.
    if (g != 0) {
        g = std::max(g, kWooferFloor);
    }
    // The level comes after the cap, so level 0.5 turns a capped 5 into 2.5.
    g = std::min(g, kWooferCap) * in.level;
    // The capture factor replaces the two-channel one; the two never multiply.
    if (in.tapCapture) {
        g = static_cast<float>(double(g) * kTapFactor);
    } else if (in.twoChannelLayout) {
        g = static_cast<float>(double(g) * kTwoChannelFactor);
    }
    return g;
}

float tweeterGain(const TweeterInputs& in) noexcept {
    const double m = in.reduceTreble ? 1.82 : 2.8;
    auto g = static_cast<float>((double(in.trebleFactor) * m + double(in.intensity)) * double(in.tweeterOn));
    if (g != 0) {
        g = std::max(g, kTweeterFloor);
    }
    g = std::min(g, kTweeterCap) * in.level;
    if (in.tapCapture) {
        g = static_cast<float>(double(g) * kTapFactor);
    } else if (in.twoChannelLayout) {
        g = static_cast<float>(double(g) * kTwoChannelFactor);
    }
    return g;
}

float nextFadeIn(float fadeIn) noexcept {
    // Nothing clamps the sum, so rounding may leave the final value slightly above 1, where it
    // then stays.
    return fadeIn < 1 ? static_cast<float>(double(fadeIn) + 0.01) : fadeIn;
}

float speakerFeedFactor(Layout layout, Content content, uint32_t bus) noexcept {
    switch (layout) {
    case Layout::TwoChannel:
        return kStereoSpeakerFeed;
    case Layout::FiveOne:
        // Only a stereo pair silences the surround bus here; single-channel content takes the
        // surround factor.
        if (content == Content::Stereo) {
            return bus == 0 ? kStereoContentFront : 0.0f;
        }
        return kSurroundContentFeed;
    case Layout::SevenOne:
        return content == Content::Surround ? kSurroundContentFeed : kStereoContentFront;
    }
    return 0;
}

float sideFeedFactor(Content content, uint32_t bus) noexcept {
    if (content == Content::Surround) {
        return kSurroundSide;
    }
    return bus == 0 ? kStereoSideLeft : kStereoSideRight;
}

float crossoverFeedFactor(Layout layout, Content content, uint32_t bus) noexcept {
    if (layout == Layout::SevenOne) {
        // Outside surround content both buses get the same factor; with it the tweeter's input is
        // silent.
        if (content != Content::Surround) {
            return kCrossoverStereoSevenOne;
        }
        return bus == 0 ? kCrossoverFeed : 0.0f;
    }
    return kCrossoverFeed;
}

} // namespace surround3d

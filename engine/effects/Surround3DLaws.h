#pragma once

#include <cstdint>

// The gain laws of the 3D surround effect's render code, kept apart as pure functions so that each constant has one
// home: the woofer and tweeter gains that follow the surround intensity, the full-bass setting and the band
// analysers, the woofer's fade-in, and the fixed factors of each speaker feed by layout and content.
namespace surround3d {

enum class Layout { TwoChannel, FiveOne, SevenOne };
// What the source carries: several channels (source modes 0, 3, 4), a stereo pair (2) or one channel (1).
enum class Content { Surround, Stereo, Single };

Content contentOfMode(uint64_t sourceMode);
// Two channels, 5.1 for three to six, 7.1 for one channel or seven and more: the base's channel mode 1, 2, else.
Layout layoutOfChannelMode(int channelMode);

struct WooferInputs {
    float fullBassValue = 0; // the stored (mapped) full-bass value
    float bassFactor = 1;    // the channel's analyser
    float intensity = 0;     // Q, the graphic equalizer's 3D intensity
    bool reduceBass = false;
    float fadeIn = 1;        // 0 right after a connection, 1 after 100 cycles
    float wooferOn = 1;      // parameter 5
    float level = 1;         // parameter 15 while the woofer is on
    bool tapCapture = false; // capture runs through a process tap
    bool twoChannelLayout = true;
};

struct TweeterInputs {
    float trebleFactor = 1;
    float intensity = 0;
    bool reduceTreble = false;
    float tweeterOn = 1; // parameter 4
    float level = 1;     // parameter 14 while the tweeter is on
    bool tapCapture = false;
    bool twoChannelLayout = true;
};

// Minimum and maximum of the raw woofer and tweeter gains before level and layout factors.
inline constexpr float kWooferFloor = 1.1f;
inline constexpr float kWooferCap = 5.0f;
inline constexpr float kTweeterFloor = 1.31f;
inline constexpr float kTweeterCap = 4.82f;
// Factor with process-tap capture (every layout), and of the two-channel layout otherwise.
inline constexpr double kTapFactor = 0.4;
inline constexpr double kTwoChannelFactor = 0.41;

float wooferGain(const WooferInputs& in) noexcept;
float tweeterGain(const TweeterInputs& in) noexcept;
// One render cycle's step of the woofer fade-in.
float nextFadeIn(float fadeIn) noexcept;

// Fixed factors of the speaker feeds (times the speaker's level).
inline constexpr float kStereoSpeakerFeed = 0.41f;   // two-channel layout, every speaker
inline constexpr float kStereoContentFront = 0.55f;  // multichannel layouts, stereo or single-channel content
inline constexpr float kSurroundContentFeed = 0.64f; // multichannel layouts, surround content; single channel (5.1)
inline constexpr float kSurroundSide = 0.4f;         // 7.1 sides, surround content
inline constexpr float kStereoSideLeft = 0.2f;       // 7.1 sides, stereo content
inline constexpr float kStereoSideRight = 0.25f;
inline constexpr float kCentreFeed = 0.77f;
inline constexpr float kCrossoverFeed = 0.64f;           // woofer/tweeter inputs, 5.1, and 7.1 surround woofer
inline constexpr float kCrossoverStereoSevenOne = 0.55f; // woofer/tweeter inputs, 7.1, stereo content

// The factor of a front/surround feed: bus 0 front, 1 surround.
float speakerFeedFactor(Layout layout, Content content, uint32_t bus) noexcept;
// The factor of a 7.1 side feed: bus 0 left, 1 right.
float sideFeedFactor(Content content, uint32_t bus) noexcept;
// The factor of a crossover feed: bus 0 woofer, 1 tweeter.
float crossoverFeedFactor(Layout layout, Content content, uint32_t bus) noexcept;

} // namespace surround3d

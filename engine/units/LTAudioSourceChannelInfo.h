#pragma once

#include <array>
#include <cstdint>

// The channels of a source as the source detection names them.
enum class LTAudioSourceChannel : uint8_t {
    Left,
    Right,
    LeftRear,
    RightRear,
    Center,
    Woofer,
    LeftSideSurround,
    RightSideSurround,
};

// The keys by which the source information is known outside the engine.
inline constexpr const char* LTAudioSourceChannelLeft = "LTAudioSourceChannelLeft";
inline constexpr const char* LTAudioSourceChannelRight = "LTAudioSourceChannelRight";
inline constexpr const char* LTAudioSourceChannelLeftRear = "LTAudioSourceChannelLeftRear";
inline constexpr const char* LTAudioSourceChannelRightRear = "LTAudioSourceChannelRightRear";
inline constexpr const char* LTAudioSourceChannelCenter = "LTAudioSourceChannelCenter";
inline constexpr const char* LTAudioSourceChannelWoofer = "LTAudioSourceChannelWoofer";
inline constexpr const char* LTAudioSourceChannelLeftSideSurround = "LTAudioSourceChannelLeftSideSurround";
inline constexpr const char* LTAudioSourceChannelRightSideSurround = "LTAudioSourceChannelRightSideSurround";
inline constexpr const char* LTAudioSourceActiveChannels = "LTAudioSourceActiveChannels";
inline constexpr const char* LTAudioSourceChannelModeType = "LTAudioSourceChannelModeType";

// Source modes: how many channels carry sound.
inline constexpr uint64_t kAudioSourceModeNone = 0;
inline constexpr uint64_t kAudioSourceModeOneChannel = 1;
inline constexpr uint64_t kAudioSourceModeTwoChannels = 2;
inline constexpr uint64_t kAudioSourceModeMultichannel = 3; // 3 to 7, or more than 8
inline constexpr uint64_t kAudioSourceModeEightChannels = 4;

const char* audioSourceChannelKey(LTAudioSourceChannel channel);

// What the last source detection found: the buffers that carry sound with the channel each one is, in buffer
// order, and the source mode. A plain value, so that render code fills it without allocating and hands it on.
struct LTAudioSourceChannelInfo {
    struct ActiveChannel {
        uint32_t bufferIndex = 0;
        LTAudioSourceChannel channel = LTAudioSourceChannel::Left;
    };

    uint64_t mode = kAudioSourceModeNone;
    uint32_t count = 0;
    std::array<ActiveChannel, 8> activeChannels{};

    // No channel carried sound (the dictionary form is empty).
    bool empty() const { return count == 0; }
    // The buffer of a channel, or -1.
    int32_t bufferIndexOf(LTAudioSourceChannel channel) const;
};

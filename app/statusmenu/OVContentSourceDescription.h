#pragma once

#include <cstdint>
#include <string>

// What the content-source row says and shows: when the row belongs in the menu (the playing content and the chosen
// 3D mode do not match), and which description key and picture fit a source on an output. Pure rules, no state.
class OVContentSourceDescription {
public:
    // The row's two strings: a localisation key and an image name.
    struct Choice {
        std::string description;
        std::string imageName;
        bool operator==(const Choice&) const = default;
    };

    // The capture player's source types.
    static constexpr uint64_t kNoSource = 0;
    static constexpr uint64_t kMonoSource = 1;
    static constexpr uint64_t kStereoSource = 2;
    static constexpr uint64_t kMultichannelSource = 3;
    static constexpr int64_t kPlayingStatus = 4;
    // Seconds of silence after which nothing counts as playing.
    static constexpr double kSilenceLimit = 1;

    // What decides whether the row is shown.
    struct Playback {
        bool systemwidePossible = false;
        bool hasCapturePlayer = false;
        int64_t playerStatus = 0;
        double silenceDuration = 0;
        uint64_t sourceType = kNoSource;
        bool hasSurroundModel = false;
        bool surroundRunning = false;
        bool enableSpatialSurround = false;
        int64_t surroundMode = 0;
    };
    static bool isShown(const Playback& playback);

    // What the row says for a mono, stereo or multichannel source (kNoSource has no line of its own: the row keeps
    // its last one); `channels` are the output device's, 0 when they could not be read.
    static Choice choose(uint64_t sourceType, uint32_t channels, bool surroundRunning, bool headphoneOutput,
                         bool playStereoOnAllSpeakers);
};

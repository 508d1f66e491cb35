/*
 * Decides from plain values whether the content-source row appears and which text and picture it
 * carries. isShown runs through conditions that each hide the row, then compares source and
 * surround mode; choose maps source, output and surround state to a fixed pair of strings. Neither
 * calls the other, so a choice says nothing about visibility.
 */
#include "app/statusmenu/OVContentSourceDescription.h"

namespace {

constexpr const char* kStereo3DPreferred = "3D Surround is preferred for Stereo audio.";
constexpr const char* kStereoPlayback = "Stereo playback";
constexpr const char* kStereoOnMultichannel = "Stereo on Multichannel speakers";
constexpr const char* kSpatialPreferred = "Spatial Surround is preferred for multi-channel audio.";
constexpr const char* kStereoOfMultichannel = "Stereo playback of Multichannel\naudio";
constexpr const char* kMultichannelPlayback = "Multichannel audio playback";

// Identifiers rather than display text: spelling and letter case, odd as they look, decide which
// image is asked for.
constexpr const char* kStereo3DOnHeadphone = "Sterio_3D_on_Headphone";
constexpr const char* kStereo3DOnSpeaker = "Sterio_3D_ON_SP";
constexpr const char* kStereo3DOffHeadphone = "Sterio_3D_off_Headphone";
constexpr const char* kStereo3DOffSpeaker = "Sterio_3D_off_SP";
constexpr const char* kStereo3DOffMultiSpeaker = "Sterio_3D_off_MultiSP";
constexpr const char* kMultichannel3DOnHeadphone = "Multichannel_3D_on_Headphone";
constexpr const char* kMultichannel3DOnSpeaker = "Multichannel_3D_on_SP";
constexpr const char* kMultichannel3DOffSpeaker = "Multichannel_3D_off_SP";

} // namespace

bool OVContentSourceDescription::isShown(const Playback& playback) {
    if (!playback.systemwidePossible || !playback.hasCapturePlayer) {
        return false;
    }
    // A silence of exactly 1 second still passes; 1.5 hides the row.
    if (playback.playerStatus != kPlayingStatus || playback.silenceDuration > kSilenceLimit) {
        return false;
    }
    if (!playback.hasSurroundModel || !playback.surroundRunning) {
        return false;
    }
    const bool multichannel = playback.sourceType == kMultichannelSource;
    if (playback.enableSpatialSurround) {
        // Shown where the content and the chosen mode disagree.
        return multichannel ? playback.surroundMode == 0 : playback.surroundMode == 1;
    }
    // Without spatial surround the mode is not consulted: multichannel content shows the row, mono
    // and stereo hide it.
    return multichannel;
}

OVContentSourceDescription::Choice OVContentSourceDescription::choose(uint64_t sourceType, uint32_t channels,
                                                                      bool surroundRunning, bool headphoneOutput,
                                                                      bool playStereoOnAllSpeakers) {
    // Channel counts 0, 1 and 2 are all handled alike, so an unreadable count is treated like a
    // stereo output; 6 counts as multichannel.
    const bool multichannelOutput = channels > 2;
    if (sourceType == kMultichannelSource) {
        if (multichannelOutput) {
            return {kMultichannelPlayback, kStereo3DOffMultiSpeaker};
        }
        if (surroundRunning) {
            return {kSpatialPreferred, headphoneOutput ? kMultichannel3DOnHeadphone : kMultichannel3DOnSpeaker};
        }
        // Headphones share the stereo picture here, as no separate multichannel one is defined for
        // them with surround off.
        return {kStereoOfMultichannel, headphoneOutput ? kStereo3DOffHeadphone : kMultichannel3DOffSpeaker};
    }
    if (multichannelOutput) {
        return playStereoOnAllSpeakers ? Choice{kStereoOnMultichannel, kStereo3DOffMultiSpeaker}
                                       : Choice{kStereoPlayback, kStereo3DOffSpeaker};
    }
    if (surroundRunning) {
        return {kStereo3DPreferred, headphoneOutput ? kStereo3DOnHeadphone : kStereo3DOnSpeaker};
    }
    return {kStereoPlayback, headphoneOutput ? kStereo3DOffHeadphone : kStereo3DOffSpeaker};
}

/*
 * Checks the two static functions behind the status menu's content-source row, each against a
 * table of cases. One table feeds isShown a playback state and expects a yes or no; the other
 * feeds choose a source, a channel count and three output flags and expects a text and a picture
 * name. Both functions get their whole input as arguments, so the cases share no state and their
 * order does not matter.
 */
#include "app/statusmenu/OVContentSourceDescription.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Choice = OVContentSourceDescription::Choice;
using Playback = OVContentSourceDescription::Playback;

// Capture playing audible sound of a source, 3D surround running with the given spatial switch and mode.
Playback playing(uint64_t source, bool spatialAvailable, int64_t mode) {
    // With source 3, spatial available and mode 0 this state is one that isShown accepts. A case
    // that then changes a single field shows what that field alone decides, so a new condition in
    // isShown needs its passing value set here too.
    Playback playback;
    playback.systemwidePossible = true;
    playback.hasCapturePlayer = true;
    playback.playerStatus = OVContentSourceDescription::kPlayingStatus;
    playback.silenceDuration = 0.2;
    playback.sourceType = source;
    playback.hasSurroundModel = true;
    playback.surroundRunning = true;
    playback.enableSpatialSurround = spatialAvailable;
    playback.surroundMode = mode;
    return playback;
}

// With spatial available, source 3 is shown in mode 0 and hidden in mode 1, while sources 1 and 2
// are shown in mode 1 and source 2 is hidden in mode 0. Without it, source 3 is shown even in mode
// 1 and source 2 stays hidden in mode 0.
TEST(OVContentSourceDescription, ShownWhereContentAndModeDisagree) {
    struct Case {
        const char* what;
        Playback playback;
        bool shown;
    };
    // The playback is taken by value, so the change lands on a copy and no case leaks into the
    // next.
    const auto with = [](Playback playback, auto change) {
        change(playback);
        return playback;
    };
    const Case cases[] = {
        {"5.1 film with spatial available, 3D mode", playing(3, true, 0), true},
        {"stereo music with spatial available, spatial mode", playing(2, true, 1), true},
        {"mono counts as stereo", playing(1, true, 1), true},
        {"stereo music in 3D mode", playing(2, true, 0), false},
        {"multichannel in spatial mode", playing(3, true, 1), false},
        {"no spatial: multichannel", playing(3, false, 1), true},
        {"no spatial: stereo", playing(2, false, 0), false},
        {"silent for 2 s", with(playing(3, true, 0), [](Playback& p) { p.silenceDuration = 2; }), false},
        {"silent for exactly 1 s still counts", with(playing(3, true, 0), [](Playback& p) { p.silenceDuration = 1; }),
         true},
        {"capture paused", with(playing(3, true, 0), [](Playback& p) { p.playerStatus = 3; }), false},
        {"no capture player", with(playing(3, true, 0), [](Playback& p) { p.hasCapturePlayer = false; }), false},
        {"system-wide processing cannot run",
         with(playing(3, true, 0), [](Playback& p) { p.systemwidePossible = false; }), false},
        {"no surround model", with(playing(3, true, 0), [](Playback& p) { p.hasSurroundModel = false; }), false},
        {"3D unit muted", with(playing(3, true, 0), [](Playback& p) { p.surroundRunning = false; }), false},
    };
    for (const Case& c : cases) {
        // The case's text is printed on failure, since the loop would otherwise report the same
        // line for any row.
        EXPECT_EQ(OVContentSourceDescription::isShown(c.playback), c.shown) << c.what;
    }
}

// More than two channels change the outcome for stereo only while stereoOnAllSpeakers is set: 2 on
// 6 channels, running, gives the multichannel speaker picture with or without headphones, but with
// the flag off it falls back to plain stereo playback.
TEST(OVContentSourceDescription, DescriptionAndPictureBySourceChannelsAndOutput) {
    struct Case {
        uint64_t source;
        uint32_t channels;
        bool running;
        bool headphone;
        bool stereoOnAllSpeakers;
        Choice expected;
    };
    // The values are positional: source, channels, running, headphone, stereoOnAllSpeakers, then
    // the expected text and picture name.
    const Case cases[] = {
        {2, 2, true, true, true, {"3D Surround is preferred for Stereo audio.", "Sterio_3D_on_Headphone"}},
        {2, 2, true, false, true, {"3D Surround is preferred for Stereo audio.", "Sterio_3D_ON_SP"}},
        {1, 1, false, true, true, {"Stereo playback", "Sterio_3D_off_Headphone"}},
        {2, 2, false, false, true, {"Stereo playback", "Sterio_3D_off_SP"}},
        {2, 6, true, false, true, {"Stereo on Multichannel speakers", "Sterio_3D_off_MultiSP"}},
        {2, 6, true, true, true, {"Stereo on Multichannel speakers", "Sterio_3D_off_MultiSP"}},
        {2, 6, true, true, false, {"Stereo playback", "Sterio_3D_off_SP"}},
        {3,
         2,
         true,
         true,
         true,
         {"Spatial Surround is preferred for multi-channel audio.", "Multichannel_3D_on_Headphone"}},
        {3, 2, true, false, true, {"Spatial Surround is preferred for multi-channel audio.", "Multichannel_3D_on_SP"}},
        {3, 2, false, true, true, {"Stereo playback of Multichannel\naudio", "Sterio_3D_off_Headphone"}},
        {3, 2, false, false, true, {"Stereo playback of Multichannel\naudio", "Multichannel_3D_off_SP"}},
        {3, 8, false, true, false, {"Multichannel audio playback", "Sterio_3D_off_MultiSP"}},
        // A stream format that could not be read counts as two channels.
        {3, 0, true, false, true, {"Spatial Surround is preferred for multi-channel audio.", "Multichannel_3D_on_SP"}},
    };
    for (const Case& c : cases) {
        const Choice choice =
            OVContentSourceDescription::choose(c.source, c.channels, c.running, c.headphone, c.stereoOnAllSpeakers);
        EXPECT_EQ(choice.description, c.expected.description) << c.source << "/" << c.channels;
        // The headphone flag is printed here as well, because rows with the same source and
        // channel count can share a text and differ only in the picture.
        EXPECT_EQ(choice.imageName, c.expected.imageName) << c.source << "/" << c.channels << "/" << c.headphone;
    }
}

} // namespace

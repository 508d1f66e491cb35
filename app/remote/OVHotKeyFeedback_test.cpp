/*
 * Drives the feedback controller through its looks and compares images, texts, visibility and
 * levels with tables of expected values. The fixture owns a FeedbackTestWorld that stands in for
 * the boost, equalizer, player, phone and system volume. A test first puts the world into a state,
 * then calls shown, which builds a new controller and configures it in the order the controller
 * needs. The rounding helpers are called directly, and the last test checks that the images exist.
 */
#include "app/remote/OVHotKeyFeedback.h"

#include "app/controls/OVCustomBackgroundView.h"
#include "app/controls/OVOrvoSlider.h"
#include "app/controls/OVVolumeLevelIndicator.h"
#include "app/effects/OVEffectsConstants.h"
#include "app/effects/OVEffectsStateAction.h"
#include "app/effects/OVGainLift.h"
#include "app/effects/OrvoAudioSystem.h"
#include "app/effects/OrvoEffectslist.h"
#include "app/presets/OVEQPreset.h"
#include "app/presets/OVPresetStore.h"
#include "app/remote/testsupport/FeedbackTestWorld.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "platform/ui/testsupport/UiTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

class OVHotKeyFeedbackTest : public ui::test::UiTest {
protected:
    // The base fixture is set up before the world and torn down after it, so the world lives
    // entirely inside the UI test environment.
    void SetUp() override {
        UiTest::SetUp();
        world = std::make_unique<remotetest::FeedbackTestWorld>();
    }
    void TearDown() override {
        world.reset();
        UiTest::TearDown();
    }

    // A new controller configured for the type, as the router does it on a first show.
    std::shared_ptr<OVHotKeyFeedback> shown(int64_t type) {
        // The type is set first because updateForActionType reads it. prepareVolumeSlider has to
        // precede the update, since it hides the backing that a system-volume look may show. Each
        // call builds a new controller, so no state carries over from an earlier case.
        auto controller = OVHotKeyFeedback::make(world->services());
        controller->setActionType(type);
        controller->prepareVolumeSlider();
        controller->updateForActionType();
        return controller;
    }
    // Reads the image that is really in the view, unlike requestedImageName, which holds the name
    // asked for even if no such image exists. An empty result means that the view has no image.
    static std::string imageName(const OVHotKeyFeedback& c) {
        const auto image = c.volumeImage->image();
        return image ? image->name() : std::string();
    }
    static std::string text(const OVHotKeyFeedback& c) { return c.feedbackLabel->stringValue(); }

    std::unique_ptr<remotetest::FeedbackTestWorld> world;
};

TEST_F(OVHotKeyFeedbackTest, TheWindowIsADarkRoundedPanelAboveEverything) {
    // -1 is no known action type, so this shows the window as make and prepareVolumeSlider leave
    // it.
    const auto c = shown(-1);
    ASSERT_TRUE(c->feedbackWindow());
    EXPECT_EQ(c->window->level(), 1000);
    EXPECT_EQ(c->window->styleMask(), ui::Window::kBorderless);
    EXPECT_EQ(c->mainView->backgroundColor(), ui::Color::rgb(0.09765625, 0.10546875, 0.12109375, 1.0));
    // No look for -1: every view keeps the nib's state and nothing is written.
    EXPECT_TRUE(c->requestedImageName().empty());
    EXPECT_TRUE(text(*c).empty());
}

TEST_F(OVHotKeyFeedbackTest, TheBoostLooksFollowTheLevelTable) {
    struct Case {
        int64_t type;
        double level;
        bool on;
        const char* image;
        bool inactive;
    };
    // The rows sit on and around the bounds: 2.0 still belongs to "Volume1" and 2.01 is the first
    // of "Volume2". A level of 1.0 gives the minimum look even with the boost switched on, and a
    // boost that is off gives it whatever the level, here 3.0.
    const Case cases[] = {
        {1, 1.0, true, "MinimumVolume", true},  {1, 1.5, true, "Volume1", false}, {2, 2.0, true, "Volume1", false},
        {1, 2.01, true, "Volume2", false},      {1, 3.5, true, "Volume3", false}, {1, 4.5, true, "Volume4", false},
        {3, 3.0, false, "MinimumVolume", true}, {3, 2.5, true, "Volume2", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " level " << c.level << " on " << c.on);
        // The world has to change before shown runs, because the controller reads the level while
        // it configures its views.
        world->setBoost(c.level, c.on);
        const auto controller = shown(c.type);
        EXPECT_EQ(imageName(*controller), c.image);
        EXPECT_EQ(controller->volumeSlider->orvoCell()->deactiveState(), c.inactive);
        EXPECT_FALSE(controller->volumeSlider->isHidden());
        EXPECT_TRUE(controller->feedbackLabel->isHidden());
        EXPECT_TRUE(controller->macVolumeSlider->isHidden());
        EXPECT_TRUE(controller->equalizerView->isHidden());
        // The level is kept in single precision.
        EXPECT_NEAR(controller->volumeSlider->doubleValue(), std::min(c.level, controller->volumeSlider->maxValue()),
                    1e-6);
    }
}

TEST_F(OVHotKeyFeedbackTest, TheBoostSliderShowsTheOutputsRangeWithoutAKnob) {
    const auto c = shown(1);
    // The expected maximum is read from the booster in the active list instead of being written
    // out, so the test holds for whatever range that output allows.
    const float maximum = world->home().audioSystem().activeList().gainLift()->maximumValue();
    EXPECT_DOUBLE_EQ(c->volumeSlider->minValue(), 1.0);
    EXPECT_DOUBLE_EQ(c->volumeSlider->maxValue(), maximum);
    EXPECT_FALSE(c->volumeSlider->isEnabled());
    EXPECT_TRUE(c->volumeSlider->orvoCell()->hideKnob());
    EXPECT_TRUE(c->volumeBackground->isHidden());
    // The distortion control is on by default, so the slider draws its alternate gradient.
    EXPECT_TRUE(c->volumeSlider->useAlternateGradient());
}

TEST_F(OVHotKeyFeedbackTest, TheEqualizerShowsItsPresetDimmedWhileOff) {
    OVPresetStore& presets = world->home().presets();
    for (const auto& preset : presets.allPresets()) {
        if (preset->presetName() == "Rock") {
            presets.setActivePreset(preset);
        }
    }
    // A preset of its own picture, then one without (the user's "Mine").
    auto c = shown(4);
    // The preset is called "Rock", so this also proves that the name is lower-cased before the
    // image lookup.
    EXPECT_EQ(imageName(*c), "EQ_rock");
    EXPECT_DOUBLE_EQ(c->volumeImage->alphaValue(), 1.0);
    // The controller asks for the key "Equalizer On"; getting "EQ on" back shows that the text
    // went through the string lookup.
    EXPECT_EQ(text(*c), "EQ on");
    EXPECT_FALSE(c->feedbackLabel->isHidden());
    EXPECT_TRUE(c->volumeSlider->isHidden());

    world->setEqualizer(false);
    for (const auto& preset : presets.allPresets()) {
        if (preset->presetName() == "Mine") {
            presets.setActivePreset(preset);
        }
    }
    // The controller made earlier still shows the old state, as nothing pushes changes to it, so a
    // new one is made after the equalizer and the preset have changed.
    c = shown(4);
    EXPECT_EQ(imageName(*c), "EQ_custom");
    EXPECT_DOUBLE_EQ(c->volumeImage->alphaValue(), 0.5);
    EXPECT_EQ(text(*c), "EQ off");
    // Type 5 names the preset itself, whereas type 4 above reports on or off for the same state.
    c = shown(5);
    EXPECT_EQ(text(*c), "Mine");
}

TEST_F(OVHotKeyFeedbackTest, SurroundAndThePowerSwitchNameTheirState) {
    auto c = shown(6);
    EXPECT_EQ(imageName(*c), "3d_hotkey_on");
    EXPECT_EQ(text(*c), "3D Surround On");
    // Switches surround off through the program's own action, so the controller has to pick the
    // change up from the effects state and not from a value handed to it.
    OVEffectsStateAction(false, std::string(oveffects::kSurroundSoundIdentifier)).execute();
    c = shown(6);
    EXPECT_EQ(imageName(*c), "3d_hotkey_off");
    EXPECT_EQ(text(*c), "3D Surround Off");

    c = shown(7);
    EXPECT_EQ(imageName(*c), "Orvo_On");
    EXPECT_EQ(text(*c), "Orvo On");
    world->setEffectsOn(false);
    c = shown(7);
    EXPECT_EQ(imageName(*c), "Orvo_Off");
    EXPECT_EQ(text(*c), "Orvo Off");
}

TEST_F(OVHotKeyFeedbackTest, PlayerAndPhoneTextsByTable) {
    struct Case {
        std::optional<std::string> player;
        int64_t type;
        const char* image;
        const char* text;
    };
    world->setRemoteDeviceName("Pixel");
    // An unknown player has an empty name: the play row keeps its separator and reads " - Play",
    // while the player-change row has neither image nor text. The iTunes row shows that picture
    // and text can differ, as only the picture is renamed.
    const Case cases[] = {
        {"org.videolan.vlc", 8, "PlayerPlay", "VLC - Play"},
        {"com.spotify.client", 13, "Rewind", "Spotify - Rewind"},
        {"com.example.unknown", 8, "PlayerPlay", " - Play"},
        {"com.apple.iTunes", 14, "iTunes", "Music"},
        {"org.videolan.vlc", 14, "VLC", "VLC"},
        {"com.lumentide.Orvo3DPlayer", 14, "Orvo Player", "Orvo Player"},
        {"com.example.unknown", 14, "", ""},
        {std::nullopt, 15, "RemoteConnected", "Pixel connected"},
        {std::nullopt, 16, "RemoteDisconnected", "Pixel gone"},
        {std::nullopt, 19, "MacVolumeMute", "Volume: muted"},
        {std::nullopt, 20, "MacVolumeUnmute", "Volume: unmuted"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.player.value_or("none") << " type " << c.type);
        // An empty optional means no active player; the phone and mute rows do not need one.
        world->setActivePlayer(c.player);
        const auto controller = shown(c.type);
        EXPECT_EQ(imageName(*controller), c.image);
        EXPECT_EQ(text(*controller), c.text);
        EXPECT_FALSE(controller->feedbackLabel->isHidden());
        EXPECT_TRUE(controller->volumeSlider->isHidden());
    }
}

TEST_F(OVHotKeyFeedbackTest, TheSystemVolumeLooksByTable) {
    struct Case {
        int64_t type;
        double volume;
        bool muted;
        const char* image;
        bool indicatorShown;
        bool labelShown;
        bool backgroundShown;
        double level;
        const char* text;
    };
    // Levels are sixteenths of the range, rounded: 0.3 gives 4.8 and so 5, 0.7 gives 11.2 and so
    // 11, and 0.25 gives exactly 4. The level 0 in the first row is only a filler, because the
    // indicator is hidden there and its value is not compared.
    const Case cases[] = {
        {17, 1.0, false, "MacVolumeUnmute", false, true, false, 0, "Volume: maximum"},
        // The text rounds the volume to a whole one; it is hidden while the indicator shows.
        {17, 0.5, false, "MacVolumeUnmute", true, false, true, 8, "Volume: maximum"},
        {17, 0.3, false, "MacVolumeUnmute", true, false, true, 5, "Volume: up"},
        {18, 0.3, true, "MacVolumeMute", true, true, false, 5, "Volume: off"},
        {18, 0.7, true, "MacVolumeMute", true, true, false, 11, "Volume: down"},
        {18, 0.25, false, "MacVolumeUnmute", true, false, true, 4, "Volume: off"},
        {18, 0.0, true, "MacVolumeMute", true, true, false, 0, "Volume: off"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " volume " << c.volume << " muted " << c.muted);
        // The fields are volume, minimum, maximum and muted, in the order SystemVolume declares
        // them.
        world->setSystemVolume({c.volume, 0.0, 1.0, c.muted});
        const auto controller = shown(c.type);
        EXPECT_EQ(imageName(*controller), c.image);
        EXPECT_EQ(!controller->macVolumeSlider->isHidden(), c.indicatorShown);
        EXPECT_EQ(!controller->feedbackLabel->isHidden(), c.labelShown);
        EXPECT_EQ(!controller->volumeBackground->isHidden(), c.backgroundShown);
        if (c.indicatorShown) {
            EXPECT_DOUBLE_EQ(controller->macVolumeSlider->doubleValue(), c.level);
        }
        // The text is compared even in rows where the label is hidden, since the look writes it
        // either way.
        EXPECT_EQ(text(*controller), c.text);
    }
}

TEST_F(OVHotKeyFeedbackTest, TheSystemVolumeLevelRoundsHalvesAwayFromZero) {
    struct Case {
        double volume;
        double level;
    };
    // 0.53125 is 8.5 steps and 0.59375 is 9.5, both exact in binary. Rounding halves to even would
    // give 8 for the first, so the expected 9 pins the direction. 0.03 is 0.48 steps and 0.97 is
    // 15.52, which land on the two ends.
    for (const Case& c : {Case{0.0, 0}, Case{1.0, 16}, Case{0.5, 8}, Case{0.53125, 9}, Case{0.59375, 10}, Case{0.03, 0},
                          Case{0.97, 16}}) {
        EXPECT_DOUBLE_EQ(OVHotKeyFeedback::macVolumeLevel({c.volume, 0.0, 1.0, false}), c.level) << c.volume;
    }
    EXPECT_DOUBLE_EQ(OVHotKeyFeedback::roundedVolume(0.5), 1.0);
    EXPECT_DOUBLE_EQ(OVHotKeyFeedback::roundedVolume(0.49), 0.0);
    // The negative half checks that the rounding is mirrored around zero and does not simply go
    // upwards.
    EXPECT_DOUBLE_EQ(OVHotKeyFeedback::roundedVolume(-0.5), -1.0);
}

TEST_F(OVHotKeyFeedbackTest, EveryImageTheLooksNameIsShipped) {
    // The controller looks images up by string, and a missing one would just leave the view blank.
    // The player names belong here too, because the player-change look uses the name itself as the
    // image name. Add a name here whenever a look gains an image.
    for (const char* name : {"MinimumVolume",
                             "Volume1",
                             "Volume2",
                             "Volume3",
                             "Volume4",
                             "EQ_custom",
                             "3d_hotkey_on",
                             "3d_hotkey_off",
                             "spatial_hotkey_on",
                             "spatial_hotkey_off",
                             "Orvo_On",
                             "Orvo_Off",
                             "PlayerPlay",
                             "PlayerPause",
                             "PlayNext",
                             "PlayerPrevious",
                             "FastForward",
                             "Rewind",
                             "iTunes",
                             "VLC",
                             "QuickTime",
                             "Spotify",
                             "Orvo Player",
                             "RemoteConnected",
                             "RemoteDisconnected",
                             "MacVolumeUnmute",
                             "MacVolumeMute"}) {
        // EXPECT lets the loop go on after a failure, and the streamed name tells which image is
        // absent.
        EXPECT_TRUE(ui::Image::named(name)) << name;
    }
}

} // namespace

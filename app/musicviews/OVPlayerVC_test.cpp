/*
 * Checks the mini player controller against a fake world that supplies its state and records the
 * commands it sends. The fixture installs the fake's services before a player is made, so a test
 * sets fields on `world_`, calls a controller method, and then reads the widgets or the recorded
 * call list. Artwork requests are kept as callbacks that a test answers when it chooses, and the
 * drag test sends pointer events through a real window object.
 */
#include "app/musicviews/OVPlayerVC.h"

#include "app/controls/OVMarqueeLabel.h"
#include "app/controls/OVRoundedImageView.h"
#include "app/musicviews/OVPlayerSlider.h"
#include "app/musicviews/OVPlayerViewControllerFakes.h"
#include "app/settings/OVDefaults.h"
#include "app/settings/testsupport/TemporaryHome.h"

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "platform/ui/testsupport/UiTest.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using Status = FakePlayerWorld::Status;

// Records what the mini player asks of its bar.
class TimerRecorder : public OVPlayerVCDelegate {
public:
    void startPlayTimer() override { ++starts; }
    void stopPlayTimer() override { ++stops; }
    int starts = 0;
    int stops = 0;
};

// Owns the fake world, the temporary home, the player and its window for one test. The services
// are shared state outside the fixture, so they are installed in SetUp and emptied again in
// TearDown.
class OVPlayerVCTest : public ui::test::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // The resource path is read before the temporary home is created; its images are then lent
        // to that home's bundle path.
        const std::string resources = programResourcePath();
        home_ = std::make_unique<settings::test::TemporaryHome>();
        lendImages(resources, home_->bundlePath());
        OVPlayerViewControllerServices::setShared(world_.services());
    }
    void TearDown() override {
        if (window_) {
            window_->orderOut();
        }
        // The window holds the player's view, so it goes before the player; the services and the
        // home stay in place until the player has been released.
        window_.reset();
        mini_.reset();
        OVPlayerViewControllerServices::setShared({});
        home_.reset();
        UiTest::TearDown();
    }
    // Each call replaces the previous player, so a reference from an earlier call must not be used
    // afterwards. The timer recorder is shared by all players of a test, and its counts add up.
    OVPlayerVC& make() {
        mini_ = OVPlayerVC::make();
        mini_->setDelegate(timers_);
        return *mini_;
    }
    // The mini player in a key window, for pointer events.
    OVPlayerVC& show() {
        make();
        window_ = std::make_shared<ui::Window>(ui::Rect{100, 100, 800, 64}, ui::Window::kTitled);
        window_->contentView()->addSubview(mini_->playerView);
        window_->makeKeyAndOrderFront();
        return *mini_;
    }
    // A button without an image gives an empty string, so a missing image fails the comparison
    // instead of dereferencing null.
    static std::string imageName(const ui::Button& button) {
        return button.image() ? button.image()->name() : std::string();
    }
    // Gives work on the main queue four turns, so that a callback which queues another step can
    // still finish before the test looks at the result.
    static void runMainQueue() {
        for (int i = 0; i < 4; ++i) {
            fnd::RunLoop::main().runOnce();
        }
    }

    std::unique_ptr<settings::test::TemporaryHome> home_;
    FakePlayerWorld world_;
    std::shared_ptr<TimerRecorder> timers_ = std::make_shared<TimerRecorder>();
    std::shared_ptr<OVPlayerVC> mini_;
    std::shared_ptr<ui::Window> window_;
};

TEST(OVPlayerVCClockTest, TimesReadMinutesBelowAnHourAndHoursFromOneOn) {
    // Seconds are padded to two digits but minutes after an hour are not: 3725 is 1 h, 2 min and 5
    // s, hence "1:2:05". Fractions are cut, not rounded (5.9 gives "0:05"), and a negative time
    // reads as zero.
    const std::pair<double, const char*> cases[] = {
        {0, "0:00"},      {5.9, "0:05"},    {65, "1:05"},       {3599, "59:59"},
        {3600, "1:0:00"}, {3725, "1:2:05"}, {36005, "10:0:05"}, {-3, "0:00"},
    };
    for (const auto& [seconds, text] : cases) {
        EXPECT_EQ(OVPlayerVC::formatDurationClock(seconds), text) << seconds;
    }
}

TEST_F(OVPlayerVCTest, TheRightLabelShowsTheLengthAfterALoadAndTheTimeLeftOnceItRuns) {
    // Position 5 of 200 seconds: after a load the right label shows the whole length, 200 s =
    // 3:20. The preview at 80 turns it into the time left, 200 - 80 = 120 s = 2:00.
    world_.clock = FakePlayerWorld::Clock{5, 200};
    auto& mini = make();
    mini.updateNowPlaying();
    EXPECT_EQ(mini.timeElapsedLabel->stringValue(), "0:05");
    EXPECT_EQ(mini.timeRemainingLabel->stringValue(), "3:20");
    EXPECT_DOUBLE_EQ(mini.seekSlider->maxValue(), 200);
    mini.updateSeekPreview(80, 200);
    EXPECT_EQ(mini.timeRemainingLabel->stringValue(), "2:00");
}

TEST_F(OVPlayerVCTest, RepeatCyclesOffAllOneAndShuffleFlips) {
    auto& mini = make();
    EXPECT_EQ(imageName(*mini.repeatButton), "repeat_off");
    // The stored modes do not run in numeric order: from 0 the clicks lead to 2, then 1, then back
    // to 0.
    const std::pair<int64_t, const char*> steps[] = {{2, "repeat_on"}, {1, "repeat_once_on"}, {0, "repeat_off"}};
    for (const auto& [mode, image] : steps) {
        mini.repeatButtonClick(nullptr);
        EXPECT_EQ(OVDefaults::sharedDefaults()->musicPlayerRepeatMode(), mode);
        EXPECT_EQ(imageName(*mini.repeatButton), image);
    }
    EXPECT_EQ(std::count(world_.calls.begin(), world_.calls.end(), "apply repeat"), 3);

    EXPECT_EQ(imageName(*mini.shuffleButton), "shuffle_off");
    mini.shuffleButtonClick(nullptr);
    EXPECT_TRUE(world_.called("shuffle on"));
    // The click is checked only by the command it sends. The test writes the stored flag itself,
    // and the button picks up the new image on its next update.
    fnd::UserDefaults::standardUserDefaults()->setBool(OVPlayerVC::kShuffleModeKey, true);
    mini.updateShuffleButton();
    EXPECT_EQ(imageName(*mini.shuffleButton), "shuffle_on");
    mini.shuffleButtonClick(nullptr);
    EXPECT_TRUE(world_.called("shuffle off"));
}

TEST_F(OVPlayerVCTest, AStationHidesTheSongControlsAndMovesTheTitleDown) {
    struct Case {
        bool radio;
        double titleTop;
        std::string secondLine;
    };
    world_.description = "Jazz all night";
    world_.subtitle = "Blue — River";
    // Next and previous are allowed in both cases, so buttons that are disabled for the station
    // can only owe it to the radio state.
    world_.canNext = true;
    world_.canPrevious = true;
    for (const Case& c : {Case{true, 25, "Jazz all night"}, Case{false, 15, "Blue — River"}}) {
        SCOPED_TRACE(c.radio ? "station" : "song");
        world_.radio = c.radio;
        // A new player for each case keeps the song case from inheriting views the station case
        // has hidden.
        auto& mini = make();
        mini.applyPlayerState();
        mini.updateNowPlaying();
        mini.updateTransportButtons();
        EXPECT_EQ(mini.nextButton->isEnabled(), !c.radio);
        EXPECT_EQ(mini.prevButton->isEnabled(), !c.radio);
        EXPECT_EQ(mini.nextButton->isHidden(), c.radio);
        EXPECT_EQ(mini.seekSlider->isHidden(), c.radio);
        EXPECT_EQ(mini.shuffleButton->isHidden(), c.radio);
        EXPECT_EQ(mini.timeElapsedLabel->isHidden(), c.radio);
        EXPECT_EQ(mini.radio.lock()->isHidden(), !c.radio);
        EXPECT_EQ(mini.seekSlider->playerCell()->shouldDrawKnob, !c.radio);
        EXPECT_EQ(mini.seekSlider->playerCell()->fillColor, c.radio ? OVPlayerVC::kRadioFill : OVPlayerVC::kSongFill);
        EXPECT_DOUBLE_EQ(mini.titleViewTopConstraint.lock()->constant(), c.titleTop);
        EXPECT_EQ(mini.songArtistVC->runningLabel.lock()->stringValue(), c.secondLine);
    }
}

TEST_F(OVPlayerVCTest, PlayWithNothingCurrentButACollectionShowsTheControlsAndStarts) {
    auto& mini = make();
    // Starting from disabled controls makes the later visibility checks prove that the click
    // brought them back.
    mini.disableControls();
    world_.pending = true;
    mini.playPauseButton->setState(ui::kControlStateValueOn); // as the click leaves it
    mini.playPauseButtonClick(nullptr);
    // Comparing the whole list also fixes the order: the pending mark has to be set before
    // playback starts.
    EXPECT_EQ(world_.calls, (std::vector<std::string>{"mark pending", "start"}));
    EXPECT_TRUE(mini.dragnDropLabel->isHidden());
    EXPECT_FALSE(mini.seekSlider->isHidden());

    world_.calls.clear();
    mini.playPauseButton->setState(ui::kControlStateValueOff);
    mini.playPauseButtonClick(nullptr);
    EXPECT_EQ(world_.calls, (std::vector<std::string>{"pause"}));
}

TEST_F(OVPlayerVCTest, TheSpaceBarNeedsAnActiveItem) {
    auto& mini = make();
    mini.togglePlayback();
    EXPECT_TRUE(world_.calls.empty());
    world_.viewModelItem = true;
    mini.togglePlayback();
    EXPECT_EQ(world_.calls, (std::vector<std::string>{"mark pending", "start"}));
    world_.calls.clear();
    // After this call the player counts as playing, so the next toggle is expected to pause rather
    // than start.
    mini.setPlayPauseState();
    mini.togglePlayback();
    EXPECT_EQ(world_.calls, (std::vector<std::string>{"pause"}));
    EXPECT_EQ(timers_->starts, 1);
}

TEST_F(OVPlayerVCTest, ArtworkThatArrivesForAnotherItemIsDropped) {
    world_.viewModelItem = true;
    world_.identifier = "song-a";
    auto& mini = make();
    mini.updateNowPlaying();
    ASSERT_EQ(world_.artworkRequests.size(), 1u);
    const auto art = mini.mediaAlbumArt.lock();
    // The default cover stands in while the request is still unanswered.
    EXPECT_EQ(art->image()->name(), "default_album_art");

    world_.identifier = "song-b";
    mini.updateNowPlaying();
    ASSERT_EQ(world_.artworkRequests.size(), 2u);
    auto lateForA = ui::Image::blank({4, 4});
    auto forB = ui::Image::blank({5, 5});
    // The answers come in reverse order: song-b's image first, then the late one for song-a, which
    // must not replace it.
    world_.artworkRequests[1](forB);
    world_.artworkRequests[0](lateForA);
    // The queue is drained before the check, so a late image delivered through it would have had
    // its chance to show.
    runMainQueue();
    EXPECT_EQ(art->image(), forB);
}

TEST_F(OVPlayerVCTest, ASeekMovesThePlayerAndShowsTheTimeLeft) {
    world_.clock = FakePlayerWorld::Clock{0, 300};
    auto& mini = make();
    mini.updateProgressSlider();
    mini.seekSlider->setDoubleValue(120);
    mini.seekSliderAction(mini.seekSlider.get());
    // Equalizer editing ends before the seek is sent. With 120 of 300 seconds played, 180 s
    // remain, which reads "3:00".
    EXPECT_EQ(world_.calls, (std::vector<std::string>{"exit equalizer editing", "seek 120"}));
    EXPECT_EQ(mini.timeElapsedLabel->stringValue(), "2:00");
    EXPECT_EQ(mini.timeRemainingLabel->stringValue(), "3:00");
}

TEST_F(OVPlayerVCTest, ADragPausesOnlyWhatPlaysAndResumesItOnRelease) {
    struct Case {
        Status status;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {Status::playing, {"pause", "start"}},
        {Status::pause, {}},
        {Status::buffering, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.status));
        world_.calls.clear();
        world_.status = c.status;
        world_.playerItem = true;
        world_.clock = FakePlayerWorld::Clock{30, 300};
        auto& mini = show();
        mini.applyPlayerState();
        mini.updateProgressSlider();
        const auto& slider = *mini.seekSlider;
        // A null target view converts to window coordinates, which the pointer events use.
        const ui::Rect inWindow = slider.convertRectToView(slider.bounds(), nullptr);
        const ui::Point from{inWindow.minX() + 20, inWindow.midY()};
        const ui::Point to{inWindow.minX() + 120, inWindow.midY()};
        // The press, two moves and release travel 100 units along the slider's middle line,
        // starting 20 in from its left edge.
        headless().pressMouse(*window_, from);
        headless().moveMouse(*window_, {from.x + 50, from.y});
        headless().moveMouse(*window_, to);
        headless().releaseMouse(*window_, to);
        // Only pause and start are compared, so seeks and other calls made during the drag do not
        // matter here.
        std::vector<std::string> playback;
        for (const auto& call : world_.calls) {
            if (call == "pause" || call == "start") {
                playback.push_back(call);
            }
        }
        EXPECT_EQ(playback, c.calls);
        // The flag must be clear again after the release, whatever the status was when the drag
        // began.
        EXPECT_FALSE(mini.seekSlider->playerCell()->shouldPause());
        window_->orderOut();
    }
}

} // namespace

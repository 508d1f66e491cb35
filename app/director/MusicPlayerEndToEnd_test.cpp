// The built program's music player on a private sound server and X display, as a user meets it: two songs (a 1 kHz
// and a 1.5 kHz tone, made at test time) imported before the start with A current and B up next, every profile
// reduced to the booster. A click on the bar's play button brings A out on the user's sink ("ci_out") at the
// booster's gain, next brings B, previous A again. The queue outlives the program: after a quit the bar of the new
// start shows A's title and play then next give A then B; after a crash 3 s past a next click the new start is back
// on B with A behind it. Screenshots of the bar are left with the test's output.

#include "app/director/testsupport/MusicPlayerOnDesktop.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace directortest;

const MusicSong kSongA{"orvo-e2e-song-a", "Tone A at one kilohertz", 1000};
const MusicSong kSongB{"orvo-e2e-song-b", "Tone B at one and a half kilohertz", 1500};

class MusicPlayerEndToEnd : public MusicPlayerOnDesktopTest {
protected:
    void SetUp() override {
        startWithQueue({kSongA, kSongB}, SavedMusicQueue{kSongA.identifier, {}, {kSongB.identifier}, {}});
    }

    // A click on a bar button, then the song it must bring out; the steps after a wrong song have nothing to show,
    // so a failure ends the test with the logs.
    void clickAndHear(BarButton button, const MusicSong& song, const std::string& step) {
        clickBar(button);
        StereoRecording heard;
        const bool heardIt = hearsSong(song, heard);
        std::string streams;
        if (!heardIt) {
            // What the bar showed then (playing or not, which item) and where the program's streams went.
            screenshot("failed-" + step);
            streams = streamsOnSinks(*server_);
        }
        ASSERT_TRUE(heardIt) << step << ": " << describeHeard(heard, song) << "\nstreams:\n" << streams << logs();
    }

    // A start shows the saved item without playing it: the bar names it and nothing comes out until play.
    void expectLoadedNotPlaying(const MusicSong& song, const std::string& start) {
        EXPECT_TRUE(barShowsTitle(song.title))
            << start << ": the bar shows " << lastShownTitle().value_or("no title") << ", not " << song.title
            << " (stored current item: \"" << storedChoice(*server_, "MusicPlayerActiveItemIden").stringValue()
            << "\")\n"
            << logs();
        screenshot(start);
        StereoRecording heard;
        EXPECT_TRUE(staysSilentFor(1.0, heard))
            << start << ": the saved item began to play before play was clicked (peak " << heard.peak << ")\n"
            << logs();
    }
};

TEST_F(MusicPlayerEndToEnd, PlayNextAndPreviousThenAQuitKeepsTheQueue) {
    expectLoadedNotPlaying(kSongA, "first-start");
    ASSERT_NO_FATAL_FAILURE(clickAndHear(BarButton::playPause, kSongA, "play"));
    ASSERT_NO_FATAL_FAILURE(clickAndHear(BarButton::next, kSongB, "next"));
    ASSERT_NO_FATAL_FAILURE(clickAndHear(BarButton::previous, kSongA, "previous"));

    ASSERT_NO_FATAL_FAILURE(quit());
    ASSERT_NO_FATAL_FAILURE(startProgram());
    expectLoadedNotPlaying(kSongA, "after-quit");
    ASSERT_NO_FATAL_FAILURE(clickAndHear(BarButton::playPause, kSongA, "play-after-quit"));
    ASSERT_NO_FATAL_FAILURE(clickAndHear(BarButton::next, kSongB, "next-after-quit"));
}

TEST_F(MusicPlayerEndToEnd, ACrashThreeSecondsAfterNextKeepsTheQueue) {
    ASSERT_NO_FATAL_FAILURE(clickAndHear(BarButton::playPause, kSongA, "play"));
    ASSERT_NO_FATAL_FAILURE(clickAndHear(BarButton::next, kSongB, "next"));
    StereoRecording heard;
    // Three seconds of B after the click, heard rather than slept: the queue saves its lists two seconds after its
    // last change, and a crash after that keeps them.
    EXPECT_TRUE(hearsSongFor(kSongB, 3.0, heard)) << "B did not play on: " << describeHeard(heard, kSongB) << "\n"
                                                  << logs();
    ASSERT_NO_FATAL_FAILURE(crash());

    ASSERT_NO_FATAL_FAILURE(startProgram());
    expectLoadedNotPlaying(kSongB, "after-crash");
    ASSERT_NO_FATAL_FAILURE(clickAndHear(BarButton::playPause, kSongB, "play-after-crash"));
    // A is still behind B.
    ASSERT_NO_FATAL_FAILURE(clickAndHear(BarButton::previous, kSongA, "previous-after-crash"));
}

} // namespace

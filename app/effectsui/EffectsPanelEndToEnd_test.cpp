// The built program on a private sound server and X display, with the effects panel in the main window: a click on
// the pitch tile is heard as a moved tone and a second click brings the tone back, and a click on the tile row's
// scroller brings that last tile into view without a wheel; the title bar's pre-amp button
// opens the pop-over with its slider, and a click at the slider's left end lowers the level by the pre-amplifier's
// factor. While the program still shows the stand-in in the effects container these tests skip, saying so.

#include "app/director/testsupport/MonitorRecording.h"
#include "app/director/testsupport/ProgramOnDesktopTest.h"
#include "app/effects/OVEffectsConstants.h"
#include "app/effects/OVPreampGainFactor.h"
#include "platform/ui/testsupport/XvfbDisplay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using directortest::DesktopTestServer;
using directortest::StereoRecording;

// Two semitones above the 1 kHz tone.
const double kPitchedTone = directortest::kToneFrequency * std::pow(2.0, 2.0 / 12);
// Within this of its frequency a probe counts as the tone at that pitch; the two pitches lie 122 Hz apart. The pitch
// shifter's grain cross-fades move the zero crossings of the 10 ms blocks they fall in, and on a loaded machine the
// median block came out 3.1 Hz low, so a few hertz more than that.
constexpr double kPitchTolerance = 8.0;

// Where things are in the main window (its own coordinates, top-left origin). The effects container is 800 by 170
// at x 300, its bottom 466 above the window's bottom edge (the window's height decides how far down that is); its
// meters are its bottom 4 rows. The panel's tile row fills it from its left edge up to the surround section (315
// wide with spatial surround, 15 apart): 470 points showing five tiles 130 wide and 10 apart. Scrolled to its end,
// the row shows the pitch tile, the last, with its round button's centre 405 points from the row's left and 43
// below the container's top.
constexpr int kEffectsLeft = 300;
constexpr int kEffectsAboveBottom = 466;
constexpr int kEffectsWidth = 800;
constexpr int kEffectsHeight = 170;
constexpr int kMeterRows = 4;
constexpr int kRowMiddleBelowTop = 60;
constexpr int kPitchButtonX = kEffectsLeft + 405;
constexpr int kPitchButtonBelowTop = 43;
// The row is 470 wide; its scroller's knob runs along the row's bottom, its lane's middle 158 below the container's
// top, in grey (77, 77, 77)/256, at half alpha while the window is not key.
constexpr int kRowWidth = 470;
constexpr int kScrollerBelowTop = 158;
// The title bar's pre-amp button.
constexpr int kPreAmpX = 745;
constexpr int kPreAmpY = 25;
// The stand-in's flat background, components /256.
constexpr uint32_t kStandInColour = (35u << 16) | (37u << 8) | 41u;

int red(uint32_t pixel) {
    return int(pixel >> 16 & 0xff);
}
int green(uint32_t pixel) {
    return int(pixel >> 8 & 0xff);
}
int blue(uint32_t pixel) {
    return int(pixel & 0xff);
}

// Every profile the program brings with every effect off, the pre-amplifier on at 0 dB and pitch stored at `pitch`
// steps, off: what comes out is the tone times the pre-amplifier's factor until the pitch tile is clicked.
fnd::Value pitchStoredOffProfiles(double pitch) {
    return directortest::editedDefaultProfiles([pitch](fnd::Value& setting, const std::string& identifier) {
        const bool preamp = identifier == oveffects::kPreampGainIdentifier;
        setting.set("SettingState", preamp);
        if (preamp) {
            setting.set("SettingValues", fnd::Value{{"0", 0.0}});
        }
        if (identifier == oveffects::kPitchIdentifier) {
            setting.set("SettingValues", fnd::Value{{"0", pitch}});
        }
    });
}

class EffectsPanelEndToEnd : public directortest::ProgramOnDesktopTest {
protected:
    // The program with those profiles stored, and where its effects container stands in the window.
    void launch(const fnd::Value& profiles) {
        ProgramOnDesktopTest::launch(profiles);
        if (HasFatalFailure() || IsSkipped()) {
            return;
        }
        const int height = windowSize().second;
        ASSERT_GT(height, kEffectsAboveBottom + kEffectsHeight) << "the main window's height is unknown";
        effectsTop_ = height - kEffectsAboveBottom - kEffectsHeight;
    }

    // Whether the effects container shows the stand-in: its flat background over nearly every point of a grid.
    bool effectsShowTheStandIn() const {
        int flat = 0;
        int points = 0;
        for (int y = effectsTop_ + 30; y < effectsTop_ + kEffectsHeight - 10; y += 20) {
            for (int x = kEffectsLeft + 20; x < kEffectsLeft + kEffectsWidth; x += 40) {
                ++points;
                flat += pixel(x, y) == kStandInColour ? 1 : 0;
            }
        }
        return flat * 10 >= points * 9;
    }

    // The left and right ends of the row's scroller knob along its lane; nothing when none shows.
    std::optional<std::pair<int, int>> scrollerKnob() const {
        std::optional<std::pair<int, int>> knob;
        for (int x = kEffectsLeft; x < kEffectsLeft + kRowWidth; ++x) {
            const uint32_t p = pixel(x, effectsTop_ + kScrollerBelowTop);
            const bool grey =
                red(p) >= 50 && red(p) <= 100 && std::abs(red(p) - green(p)) <= 6 && std::abs(green(p) - blue(p)) <= 6;
            if (grey) {
                knob = std::pair{knob ? knob->first : x, x};
            }
        }
        return knob;
    }

    // Probes until the tone comes out at `frequency`; the last probe is left in `last`. A click reaches the sound
    // within seconds, so the bound is short enough for a wrong pitch to be reported before CTest's own limit.
    bool settlesAtPitch(double frequency, StereoRecording& last) {
        constexpr double kBound = 40;
        return directortest::probesSettle(
            *server_,
            [&](const StereoRecording& heard) { return std::abs(heard.frequency - frequency) <= kPitchTolerance; },
            frequency, &last, kBound);
    }

    // The effects container's top in the window.
    int effectsTop_ = 0;
};

#define ORVO_FAIL_WHILE_THE_STAND_IN_SHOWS()                                                                           \
    if (effectsShowTheStandIn()) {                                                                                     \
        FAIL() << "the effects container shows the stand-in where the program installs the real panel "                \
                  "(OVEffectsUIStartup::install())";                                                                   \
    }

TEST_F(EffectsPanelEndToEnd, ThePitchTileMovesTheToneTwoStepsUpAndASecondClickBringsItBack) {
    launch(pitchStoredOffProfiles(2.0));
    if (HasFatalFailure() || IsSkipped()) {
        return;
    }
    ORVO_FAIL_WHILE_THE_STAND_IN_SHOWS();

    // The row scrolled to its end with the wheel's rightward notches (button 7), so the pitch tile shows; notches past
    // the end change nothing.
    display_->run({"xdotool", "mousemove", "--window", window_, std::to_string(kEffectsLeft + 200),
                   std::to_string(effectsTop_ + kRowMiddleBelowTop), "click", "--repeat", "80", "--delay", "10", "7"});
    StereoRecording last;
    click(kPitchButtonX, effectsTop_ + kPitchButtonBelowTop);
    EXPECT_TRUE(settlesAtPitch(kPitchedTone, last))
        << "the pitch tile's click did not move the tone to " << kPitchedTone << " Hz; last heard at " << last.frequency
        << " Hz\n"
        << logs();

    click(kPitchButtonX, effectsTop_ + kPitchButtonBelowTop);
    EXPECT_TRUE(settlesAtPitch(directortest::kToneFrequency, last))
        << "a second click did not bring the tone back; last heard at " << last.frequency << " Hz\n"
        << logs();
}

TEST_F(EffectsPanelEndToEnd, AClickOnTheRowsScrollerBringsThePitchTileWithinReach) {
    launch(pitchStoredOffProfiles(2.0));
    if (HasFatalFailure() || IsSkipped()) {
        return;
    }
    ORVO_FAIL_WHILE_THE_STAND_IN_SHOWS();

    // Five tiles do not fit the row, and a user without a sideways wheel has only the scroller to reach the rest.
    std::optional<std::pair<int, int>> knob;
    ASSERT_TRUE(XvfbDisplay::waitFor([&] { return (knob = scrollerKnob()).has_value(); }))
        << "the tile row shows no scroller: the tiles beyond its width cannot be reached with clicks";
    EXPECT_LT(knob->second - knob->first, kRowWidth - 20) << "the knob fills the lane, as if all tiles showed";
    ASSERT_LT(knob->second, kEffectsLeft + kRowWidth - 10) << "the row does not start scrolled to its beginning";

    // A click in the lane right of the knob pages the row on; the page reaches its end.
    click((knob->second + kEffectsLeft + kRowWidth) / 2, effectsTop_ + kScrollerBelowTop);
    EXPECT_TRUE(XvfbDisplay::waitFor([&] {
        knob = scrollerKnob();
        return knob && knob->second >= kEffectsLeft + kRowWidth - 4;
    })) << "the click in the scroller's lane did not bring the knob to the lane's end";

    StereoRecording last;
    click(kPitchButtonX, effectsTop_ + kPitchButtonBelowTop);
    EXPECT_TRUE(settlesAtPitch(kPitchedTone, last))
        << "the pitch tile, scrolled into view with the scroller, did not take the click; last heard at "
        << last.frequency << " Hz\n"
        << logs();
}

TEST_F(EffectsPanelEndToEnd, ThePreAmpPopOverShowsItsSliderAndItsLeftEndLowersTheLevel) {
    launch(pitchStoredOffProfiles(0.0));
    if (HasFatalFailure() || IsSkipped()) {
        return;
    }
    ORVO_FAIL_WHILE_THE_STAND_IN_SHOWS();
    const double level = directortest::kToneAmplitude * oveffects::preampGainPart(0.0f);
    ASSERT_TRUE(directortest::probesSettleAt(*server_, level, directortest::halfDecibelOf(level)))
        << "the tone never came out at the pre-amplifier's 0 dB factor\n"
        << logs();

    const std::set<std::string> before = programWindows();
    click(kPreAmpX, kPreAmpY);
    const std::string popOver = windowOpenedSince(before);
    ASSERT_FALSE(popOver.empty()) << "the pre-amp button opened nothing\n" << logs();
    const auto at = display_->windowInfo(std::stoull(popOver));
    ASSERT_TRUE(at);

    // The snapshot: the slider's white knob, which the labelled placeholder (grey text only) never has, and the
    // track's left end on the knob's row.
    const auto [width, height] = windowSize(popOver);
    ASSERT_GT(width, 0) << "the pop-over's size is unknown";
    int knobPixels = 0;
    int knobX = 0;
    int knobY = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint32_t p = display_->pixelAt(at->x + x, at->y + y);
            if (red(p) > 230 && green(p) > 230 && blue(p) > 230) {
                ++knobPixels;
                knobX += x;
                knobY += y;
            }
        }
    }
    ASSERT_GT(knobPixels, 30) << "the pop-over shows no slider knob: the placeholder is still there";
    knobX /= knobPixels;
    knobY /= knobPixels;
    // Leftwards from the knob along its row, the track ends where the pop-over's background has begun.
    const uint32_t background = display_->pixelAt(at->x + 4, at->y + knobY);
    int trackLeft = knobX;
    for (int x = knobX, gap = 0; x >= 0 && gap < 3; --x) {
        if (display_->pixelAt(at->x + x, at->y + knobY) != background) {
            trackLeft = x;
            gap = 0;
        } else {
            ++gap;
        }
    }
    display_->run(
        {"xdotool", "mousemove", std::to_string(at->x + trackLeft), std::to_string(at->y + knobY), "click", "1"});

    const double lowered = level * oveffects::preampGainPart(-10.0f) / oveffects::preampGainPart(0.0f);
    EXPECT_TRUE(directortest::probesSettleAt(*server_, lowered, directortest::halfDecibelOf(lowered)))
        << "a click at the slider's left end did not lower the level by the pre-amplifier's factor\n"
        << logs();
}

TEST_F(EffectsPanelEndToEnd, TheMetersMoveWithTheTone) {
    launch(pitchStoredOffProfiles(0.0));
    if (HasFatalFailure() || IsSkipped()) {
        return;
    }
    ORVO_FAIL_WHILE_THE_STAND_IN_SHOWS();
    const auto meterPixels = [&] {
        std::vector<uint32_t> pixels;
        for (int y = effectsTop_ + kEffectsHeight - kMeterRows; y < effectsTop_ + kEffectsHeight; ++y) {
            for (int x = kEffectsLeft; x < kEffectsLeft + kEffectsWidth; x += 4) {
                pixels.push_back(pixel(x, y));
            }
        }
        return pixels;
    };
    // The picture without sound, once the panel's first drawing has settled: a change still due to it would pass
    // for the meters.
    std::vector<uint32_t> silent = meterPixels();
    int unchanged = 0;
    ASSERT_TRUE(XvfbDisplay::waitFor([&] {
        std::vector<uint32_t> now = meterPixels();
        unchanged = now == silent ? unchanged + 1 : 0;
        silent = std::move(now);
        return unchanged >= 10;
    })) << "the meters never stood still without sound";
    const std::string tone = server_->homeDirectory() + "/long.wav";
    ASSERT_TRUE(DesktopTestServer::writeSineWav(tone, directortest::kToneFrequency, directortest::kToneAmplitude, 20));
    const pid_t player = server_->spawn({"paplay", tone});
    ASSERT_GT(player, 0);
    const bool moved = XvfbDisplay::waitFor([&] { return meterPixels() != silent; });
    server_->end(player);
    EXPECT_TRUE(moved) << "the meters did not move while the tone played\n" << logs();
}

} // namespace

// The built program on a private sound server and X display, with the equalizer panel in the main window and the
// equalizer on at "Flat": the "1kHz" knob dragged to the top of the curve lifts a 1 kHz tone by at least 10 dB and
// Escape, which discards the edit, brings it back; a headphone model chosen in the Auto-EQ search changes the tone
// by what that model's correction does at 1 kHz; quitting from the menu with the dragged band unsaved asks first, and
// "NO" keeps the program and the edit while "YES" quits. While the program still shows the stand-in in the equalizer
// container these tests skip, saying so.

#include "app/director/testsupport/MonitorRecording.h"
#include "app/director/testsupport/ProgramOnDesktopTest.h"
#include "app/effects/OVAutoEqualizer.h"
#include "app/effects/OVEffectsConstants.h"
#include "app/effects/OVPreampGainFactor.h"
#include "platform/foundation/testsupport/Eventually.h"
#include "platform/ui/testsupport/XvfbDisplay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using directortest::StereoRecording;

// Where things are in the main window (its own coordinates, top-left origin). The equalizer container is 800 by 387
// at x 300, its top 466 above the window's bottom edge (the window's height decides how far down that is). In the
// panel the curve is 711 by 260 at (64, 97); its band lines stand (711 - 15) / (N - 1) apart from its left edge,
// each 12 wide with its knob at the middle, and a knob's height in the curve runs from 24 (-12 dB) over 130 (0 dB)
// to 236 (+12 dB) up from the curve's bottom. The panel opens with ten bands, "1kHz" the sixth.
constexpr int kEqualizerLeft = 300;
constexpr int kEqualizerAboveBottom = 466;
constexpr int kEqualizerWidth = 800;
constexpr int kEqualizerHeight = 387;
constexpr double kCurveLeft = 64;
constexpr double kCurveTop = 97;
constexpr double kCurveWidth = 711;
constexpr double kCurveHeight = 260;
constexpr double kKnobOffset = 6;
constexpr int kTenBands = 10;
constexpr int kOneKilohertzIndex = 5;
constexpr double kZeroDecibelHeight = 130;
constexpr double kDecibelsPerPoint = 12.0 / 106;
// The unsaved-edit question's buttons, "NO" rightmost and "YES" left of it, each at the alert's smallest button
// width, their middles measured from the alert's bottom-right corner.
constexpr int kNoFromRight = 20 + 82 / 2;
constexpr int kYesFromRight = 20 + 82 + 12 + 82 / 2;
constexpr int kAlertButtonFromBottom = 16 + 32 / 2;
// A knob is drawn light on the dark curve.
constexpr int kKnobBrightness = 200;
// The Auto-EQ row, right of the band selector (which ends at x 338 of the panel): its switch, 34 by 20 with its
// middle 25 below the panel's top, then its label and, once the switch was pressed, the search field, 34 high from 8
// below the panel's top, whose box alone reaches down to 38. The list opens under the field, one row of about 25
// points per model, its text 10 points in.
constexpr int kBandSelectorRight = 338;
constexpr int kSwitchWidth = 34;
constexpr int kRowMiddleBelowTop = 25;
constexpr int kFieldBoxBelowTop = 38;
constexpr int kSearchClickInset = 60;
constexpr int kFirstMatchBelowTop = 54;
constexpr int kMatchRowHeight = 25;
constexpr int kMatchTextInset = 10;
constexpr int kMatchTextWidth = 150;
// The stand-in's flat background, components /256.
constexpr uint32_t kStandInColour = (35u << 16) | (37u << 8) | 41u;

double decibels(double ratio) {
    return 20 * std::log10(ratio);
}

// Every profile the program brings with every effect off but the pre-amplifier at 0 dB and the equalizer on at
// "Flat": what comes out is the tone times the pre-amplifier's factor until a band moves.
fnd::Value flatEqualizerProfiles() {
    return directortest::editedDefaultProfiles([](fnd::Value& setting, const std::string& identifier) {
        const bool preamp = identifier == oveffects::kPreampGainIdentifier;
        const bool equalizer = identifier == oveffects::kEqualizerIdentifier;
        setting.set("SettingState", preamp || equalizer);
        if (preamp) {
            setting.set("SettingValues", fnd::Value{{"0", 0.0}});
        }
        if (equalizer) {
            setting.set("SettingValues", fnd::Value{{"0", "Preset_01"}});
        }
    });
}

// The built bundle's correction table of a headphone model; empty when it has none.
std::vector<float> correctionOf(const std::filesystem::path& program, const std::string& model) {
    const auto path =
        program.parent_path().parent_path() / "share/orvo3d/Resources/headphoneeq/models" / (model + ".tsv");
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return OVAutoEqualizer::parseCorrectionTable(text).value_or(std::vector<float>{});
}

class EqualizerPanelEndToEnd : public directortest::ProgramOnDesktopTest {
protected:
    // The program with those profiles stored, and where its equalizer container stands in the window.
    void launch(const fnd::Value& profiles, const std::string& extraDefaults = {}) {
        ProgramOnDesktopTest::launch(profiles, extraDefaults);
        if (HasFatalFailure() || IsSkipped()) {
            return;
        }
        const int height = windowSize().second;
        ASSERT_GT(height, kEqualizerAboveBottom) << "the main window's height is unknown";
        equalizerTop_ = height - kEqualizerAboveBottom;
    }

    static int brightness(uint32_t rgb) {
        return std::max({int(rgb >> 16 & 0xff), int(rgb >> 8 & 0xff), int(rgb & 0xff)});
    }

    // Whether a knob is drawn within a few points of a point of the window.
    bool knobShowsAt(std::pair<int, int> at) {
        locateWindow();
        for (int y = at.second - 3; y <= at.second + 3; ++y) {
            for (int x = at.first - 3; x <= at.first + 3; ++x) {
                if (brightness(pixel(x, y)) > kKnobBrightness) {
                    return true;
                }
            }
        }
        return false;
    }

    // The first point of a row of the panel, from `fromX` of the window rightwards, that stands out from the
    // panel's background there; none when nothing does before the panel's right edge.
    std::optional<int> firstMarkOnRow(int belowTop, int fromX) {
        locateWindow();
        const int y = equalizerTop_ + belowTop;
        const int background = brightness(pixel(fromX, y));
        for (int x = fromX; x < kEqualizerLeft + kEqualizerWidth; ++x) {
            if (std::abs(brightness(pixel(x, y)) - background) > 12) {
                return x;
            }
        }
        return std::nullopt;
    }

    // Whether the equalizer container shows the stand-in: its flat background over nearly every point of a grid.
    bool equalizerShowsTheStandIn() {
        locateWindow();
        int flat = 0;
        int points = 0;
        for (int y = equalizerTop_ + 30; y < equalizerTop_ + kEqualizerHeight - 10; y += 20) {
            for (int x = kEqualizerLeft + 20; x < kEqualizerLeft + kEqualizerWidth; x += 40) {
                ++points;
                flat += pixel(x, y) == kStandInColour ? 1 : 0;
            }
        }
        return flat * 10 >= points * 9;
    }

    // A ten-band knob's centre in the window at a gain.
    std::pair<int, int> knobAt(int index, double gain) const {
        const double spacing = (kCurveWidth - 15) / (kTenBands - 1);
        const double x = kEqualizerLeft + kCurveLeft + index * spacing + kKnobOffset;
        const double heightInCurve = kZeroDecibelHeight + gain / kDecibelsPerPoint;
        const double y = equalizerTop_ + kCurveTop + (kCurveHeight - heightInCurve);
        return {int(std::lround(x)), int(std::lround(y))};
    }

    // Presses on a point of the window, moves in small steps to another and lets go, as a hand drags.
    void drag(std::pair<int, int> from, std::pair<int, int> to) const {
        std::vector<std::string> command{
            "xdotool",   "mousemove", "--window", window_, std::to_string(from.first), std::to_string(from.second),
            "mousedown", "1"};
        constexpr int kSteps = 8;
        for (int step = 1; step <= kSteps; ++step) {
            const int x = from.first + (to.first - from.first) * step / kSteps;
            const int y = from.second + (to.second - from.second) * step / kSteps;
            command.insert(command.end(),
                           {"sleep", "0.05", "mousemove", "--window", window_, std::to_string(x), std::to_string(y)});
        }
        command.insert(command.end(), {"sleep", "0.1", "mouseup", "1"});
        display_->run(command);
    }

    // Probes until the tone comes out at a level `settled` accepts; the last probe is left in `last`. A gesture
    // reaches the sound within seconds, so the bound is short enough for a wrong level to be reported before CTest's
    // own limit.
    bool settles(const std::function<bool(double level)>& settled, StereoRecording& last) {
        constexpr double kBound = 40;
        return directortest::probesSettle(
            *server_, [&](const StereoRecording& heard) { return settled(heard.leftLevel); },
            directortest::kToneFrequency, &last, kBound);
    }

    // Whether the search list's second row shows nothing but its background (the list is closed, or the typed name
    // left one match); the search field starts at `searchLeft` in the window.
    bool secondMatchRowIsEmpty(int searchLeft) {
        locateWindow();
        const int y = equalizerTop_ + kFirstMatchBelowTop + kMatchRowHeight;
        const uint32_t first = pixel(searchLeft + kMatchTextInset, y);
        for (int x = searchLeft + kMatchTextInset; x < searchLeft + kMatchTextInset + kMatchTextWidth; ++x) {
            if (pixel(x, y) != first) {
                return false;
            }
        }
        return true;
    }

    // The equalizer container's top in the window.
    int equalizerTop_ = 0;
};

#define ORVO_FAIL_WHILE_THE_STAND_IN_SHOWS()                                                                           \
    if (equalizerShowsTheStandIn()) {                                                                                  \
        FAIL() << "the equalizer container shows the stand-in where the program installs the real panel "              \
                  "(OVEqPanelsStartup::install())";                                                                    \
    }

TEST_F(EqualizerPanelEndToEnd, TheOneKilohertzKnobAtTheTopLiftsTheToneByTenDecibelsAndEscapeBringsItBack) {
    launch(flatEqualizerProfiles());
    if (HasFatalFailure() || IsSkipped()) {
        return;
    }
    ORVO_FAIL_WHILE_THE_STAND_IN_SHOWS();
    // "Flat" plays the tone as the pre-amplifier alone would.
    const double flat = directortest::kToneAmplitude * oveffects::preampGainPart(0.0f);
    ASSERT_TRUE(directortest::probesSettleAt(*server_, flat, directortest::halfDecibelOf(flat)))
        << "the tone never came out at \"Flat\"\n"
        << logs();

    // From the knob at 0 dB to the curve's top edge, above the knob's highest point: the band stops at +12.
    const auto knob = knobAt(kOneKilohertzIndex, 0);
    ASSERT_TRUE(knobShowsAt(knob)) << "no knob shows at (" << knob.first << ", " << knob.second
                                   << ") of the window: the panel's layout moved the curve";
    drag(knob, {knob.first, equalizerTop_ + int(kCurveTop)});
    StereoRecording last;
    EXPECT_TRUE(settles([&](double level) { return decibels(level / flat) >= 10.0; }, last))
        << "the dragged knob did not lift the tone by 10 dB; last heard at " << decibels(last.leftLevel / flat)
        << " dB\n"
        << logs();

    // Escape closes the edit without keeping it. Without a window manager the window takes the keyboard only when
    // given it.
    display_->run({"xdotool", "windowfocus", "--sync", window_, "key", "Escape"});
    EXPECT_TRUE(settles([&](double level) { return std::abs(decibels(level / flat)) <= 0.5; }, last))
        << "Escape did not bring the tone back; last heard at " << decibels(last.leftLevel / flat) << " dB\n"
        << logs();
}

// Whether the process runs (a zombie has ended).
bool isRunning(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

TEST_F(EqualizerPanelEndToEnd, QuittingWithAnUnsavedBandEditAsksAndNoKeepsTheEdit) {
    // The keep-helper question, asked at every quit otherwise, is answered "never ask" beforehand.
    launch(flatEqualizerProfiles(), "<key>KeepHelperRunningAlertState</key><false/>");
    if (HasFatalFailure() || IsSkipped()) {
        return;
    }
    ORVO_FAIL_WHILE_THE_STAND_IN_SHOWS();
    const double flat = directortest::kToneAmplitude * oveffects::preampGainPart(0.0f);
    const auto knob = knobAt(kOneKilohertzIndex, 0);
    ASSERT_TRUE(knobShowsAt(knob)) << "no knob shows at (" << knob.first << ", " << knob.second << ") of the window";
    drag(knob, {knob.first, equalizerTop_ + int(kCurveTop)});
    StereoRecording last;
    const auto lifted = [&](double level) { return decibels(level / flat) >= 10.0; };
    ASSERT_TRUE(settles(lifted, last)) << "the dragged knob did not lift the tone\n" << logs();

    // The menu's Quit, by its key equivalent in the main window; the question's window once answered, empty when
    // none was asked.
    const auto quitAndAnswer = [&](int answerFromRight) -> std::string {
        const std::set<std::string> before = programWindows();
        display_->run({"xdotool", "windowfocus", "--sync", window_, "key", "ctrl+q"});
        const std::string question = windowOpenedSince(before);
        if (question.empty() ||
            !directortest::clickFromBottomRight(*display_, question, answerFromRight, kAlertButtonFromBottom)) {
            return {};
        }
        return question;
    };
    const std::string question = quitAndAnswer(kNoFromRight);
    ASSERT_FALSE(question.empty()) << "quitting with an unsaved edit asked nothing\n" << logs();
    // "NO": the question closes, the program stays with its window, and the band still lifts the tone.
    ASSERT_TRUE(XvfbDisplay::waitFor([&] { return !programWindows().count(question); }))
        << "\"NO\" did not close the question\n"
        << logs();
    EXPECT_TRUE(programWindows().count(window_)) << "the main window is not shown\n" << logs();
    EXPECT_TRUE(isRunning(orvo_)) << "\"NO\" quit the program\n" << logs();
    EXPECT_TRUE(settles(lifted, last)) << "\"NO\" lost the edit; the tone is at " << decibels(last.leftLevel / flat)
                                       << " dB\n"
                                       << logs();

    ASSERT_FALSE(quitAndAnswer(kYesFromRight).empty()) << "the second quit asked nothing\n" << logs();
    EXPECT_GE(server_->wait(orvo_, 60), 0) << "\"YES\" did not quit\n" << logs();
    orvo_ = -1;
}

TEST_F(EqualizerPanelEndToEnd, AHeadphoneModelChosenInTheSearchChangesTheToneByItsCorrection) {
    // Every model the program ships corrects 1 kHz by 0 dB; what this model does there is the automatic equalizer's
    // pre-amplifier part, 10^(median/20) + 1 over its median correction.
    const std::string model = "Tamsin Buds";
    launch(flatEqualizerProfiles());
    if (HasFatalFailure() || IsSkipped()) {
        return;
    }
    ORVO_FAIL_WHILE_THE_STAND_IN_SHOWS();
    const std::vector<float> table = correctionOf(program_, model);
    ASSERT_EQ(table.size(), OVAutoEqualizer::kBandCount) << "the built bundle carries no table for " << model;
    const double flat = directortest::kToneAmplitude * oveffects::preampGainPart(0.0f);
    ASSERT_TRUE(directortest::probesSettleAt(*server_, flat, directortest::halfDecibelOf(flat)))
        << "the tone never came out at \"Flat\"\n"
        << logs();

    // Without a model the switch explains itself in a pop-over and stays off, but shows the search: the pop-over is
    // closed, the search opened, the model's name typed and the only match chosen.
    const std::optional<int> switchLeft = firstMarkOnRow(kRowMiddleBelowTop, kEqualizerLeft + kBandSelectorRight + 4);
    ASSERT_TRUE(switchLeft) << "no Auto-EQ switch shows right of the band selector";
    const int switchX = *switchLeft + kSwitchWidth / 2;
    const std::set<std::string> before = programWindows();
    directortest::clickInWindow(*display_, window_, switchX, equalizerTop_ + kRowMiddleBelowTop);
    const std::string popOver = windowOpenedSince(before);
    ASSERT_FALSE(popOver.empty()) << "the Auto-EQ switch without a model showed no explanation\n" << logs();
    ASSERT_TRUE(XvfbDisplay::waitFor([&] {
        display_->run({"xdotool", "windowfocus", "--sync", popOver, "key", "Escape"});
        return !programWindows().count(popOver);
    })) << "Escape did not close the explanation\n"
        << logs();
    std::optional<int> fieldLeft;
    ASSERT_TRUE(XvfbDisplay::waitFor([&] {
        return (fieldLeft = firstMarkOnRow(kFieldBoxBelowTop, *switchLeft + kSwitchWidth + 4)).has_value();
    })) << "the Auto-EQ switch did not show the search field\n"
        << logs();
    const int searchLeft = *fieldLeft;
    const int searchX = searchLeft + kSearchClickInset;
    directortest::clickInWindow(*display_, window_, searchX, equalizerTop_ + kRowMiddleBelowTop);
    ASSERT_TRUE(XvfbDisplay::waitFor([&] { return !secondMatchRowIsEmpty(searchLeft); }))
        << "the search opened no list of models\n"
        << logs();
    // On a loaded desktop the keys may arrive before the window has taken the keyboard, or the closing explanation
    // may take the field's focus along: the field is clicked, what was typed erased from its end and the name typed
    // again until the list shows the one match.
    bool typed = false;
    for (int attempt = 0; attempt < 5 && !typed; ++attempt) {
        directortest::clickInWindow(*display_, window_, searchX, equalizerTop_ + kRowMiddleBelowTop);
        display_->run({"xdotool", "windowfocus", "--sync", window_, "key", "End", "key", "--repeat", "40", "BackSpace",
                       "type", "--delay", "40", model});
        typed = fnd::test::eventually([&] { return secondMatchRowIsEmpty(searchLeft); }, 5);
    }
    ASSERT_TRUE(typed) << "typing the model's name left more than one match\n" << logs();
    directortest::clickInWindow(*display_, window_, searchX, equalizerTop_ + kFirstMatchBelowTop);

    const double expected =
        double(table[17]) + decibels(oveffects::autoEQPart(true, OVAutoEqualizer::medianMagnitude(table)));
    StereoRecording last;
    EXPECT_TRUE(settles([&](double level) { return std::abs(decibels(level / flat) - expected) <= 0.5; }, last))
        << "choosing " << model << " did not move the tone by " << expected << " dB; last heard at "
        << decibels(last.leftLevel / flat) << " dB\n"
        << logs();
}

} // namespace

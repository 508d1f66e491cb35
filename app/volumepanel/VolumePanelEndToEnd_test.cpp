// The built program on a private sound server and X display, the main window's volume column as start-up lays it in:
// the boost slider dragged from its left end to its right end raises a tone by the booster's gain, as heard on the
// user's sink ("ci_out") through its monitor; and while processing runs, a balance that leans on "ci_out" brings up
// the balance-shift alert, whose first button stores the issue and puts the output back to the centre (equal channel
// volumes), and a second lean the same day asks nobody though the monitor hears it. Where the slider is comes from
// the column laid out in the tests' world, so the test follows the column's layout. The driver's own copy of the fix
// is not visible from outside the program; the start-up's in-process tests look at it. A drag followed at once by a
// quit is heard again at the next start.

#include "app/controls/OVAdaptiveGradientSlider.h"
#include "app/director/testsupport/MonitorRecording.h"
#include "app/director/testsupport/ProgramOnDesktopTest.h"
#include "app/effects/OVPreampGainFactor.h"
#include "app/volume/OVBalanceMonitorService.h"
#include "app/volumepanel/OVVolumeBoostViewController.h"
#include "app/volumepanel/tools/VolumePanelLooks.h"

#include "platform/foundation/FileSystem.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/testsupport/Eventually.h"
#include "platform/ui/Window.h"
#include "platform/ui/testsupport/XvfbDisplay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using directortest::StereoRecording;

// The booster's ceiling is the output's own: at least 1.81 (a Bluetooth speaker's), at most 4.1; the drag must show
// the one in force, so the rise lies between those, with half a decibel either side for the probe.
constexpr double kLowestCeiling = 1.81;
constexpr double kHighestCeiling = 4.1;
constexpr double kProbeSlack = 0.5;
// The balance-shift alert is a custom alert window: its buttons stand from its right edge, 38 points in, 16 above
// the bottom, 24 high, each at least 98 wide, the first rightmost: 49 in from its right edge is inside it.
constexpr int kAlertFirstButtonFromRight = 38 + 49;
constexpr int kAlertButtonFromBottom = 16 + 12;
// How long a lean is given to bring up a window that should not come.
constexpr double kQuietSeconds = 8;

double decibels(double ratio) {
    return 20 * std::log10(ratio);
}

// The boost slider's track in the main window (its own coordinates, top-left origin), from the column the router
// lays into the window in the tests' world; none when no column came.
struct SliderPlace {
    int left = 0;
    int right = 0;
    int middle = 0;
};
std::optional<SliderPlace> boostSliderPlace(std::string* why) {
    volumepaneltest::VolumeColumnLooksWorld world;
    world.begin();
    if (!world.showColumn(OVDeviceAccessState::enabled, false, 0) || !world.shownColumn() ||
        !world.shownColumn()->volumeGradientSlider) {
        *why = "the tests' world laid no volume column with a boost slider in";
        return std::nullopt;
    }
    const ui::Rect track = world.frameFromTopLeft(*world.shownColumn()->volumeGradientSlider);
    return SliderPlace{int(std::lround(track.minX())), int(std::lround(track.maxX())),
                       int(std::lround(track.midY()))};
}

// The program's stored choices as it last wrote them; empty when it has not.
fnd::Value storedDefaults(const directortest::DesktopTestServer& server) {
    const std::string path = server.homeDirectory() + "/config/" + ORVO_APPLICATION_NAME + "/" +
                             ORVO_BUNDLE_IDENTIFIER + ".plist";
    const auto data = fnd::FileSystem::read(path);
    if (!data) {
        return {};
    }
    auto decoded = fnd::PropertyList::decode(*data);
    return decoded ? *decoded : fnd::Value();
}

// The channel volumes of a sink in percent, as pactl prints them ("front-left: 65536 / 100% / 0,00 dB, ...").
std::vector<int> channelPercents(directortest::DesktopTestServer& server, const std::string& sink) {
    std::vector<int> percents;
    const std::string printed = server.pactl({"get-sink-volume", sink});
    static const std::regex percent(R"((\d+)%)");
    for (auto it = std::sregex_iterator(printed.begin(), printed.end(), percent); it != std::sregex_iterator(); ++it) {
        percents.push_back(std::atoi((*it)[1].str().c_str()));
    }
    return percents;
}

class VolumePanelEndToEnd : public directortest::ProgramOnDesktopTest {
protected:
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

    // Probes until the tone comes out at a level `settled` accepts; the last probe is left in `last`.
    bool settles(const std::function<bool(double level)>& settled, StereoRecording& last) {
        constexpr double kBound = 40;
        return directortest::probesSettle(
            *server_, [&](const StereoRecording& heard) { return settled(heard.leftLevel); },
            directortest::kToneFrequency, &last, kBound);
    }

    // A program window that was not among `before`, once one shows; empty when none does within `seconds`.
    std::string newWindow(const std::set<std::string>& before, double seconds) {
        std::string found;
        fnd::test::eventually(
            [&] {
                for (const std::string& id : programWindows()) {
                    if (!before.count(id) && id != window_) {
                        found = id;
                    }
                }
                return !found.empty();
            },
            seconds);
        return found;
    }
};

TEST_F(VolumePanelEndToEnd, TheBoostSliderDraggedToItsRightEndRaisesTheToneByTheBoostersGain) {
    std::string why;
    const std::optional<SliderPlace> slider = boostSliderPlace(&why);
    ASSERT_TRUE(slider) << why;
    launch(directortest::boostOnlyProfiles(1.0));
    if (HasFatalFailure() || IsSkipped()) {
        return;
    }
    // At 1 the booster adds nothing: the tone comes out as the pre-amplifier alone lets it.
    const double plain = directortest::kToneAmplitude * oveffects::preampGainPart(0.0f);
    ASSERT_TRUE(directortest::probesSettleAt(*server_, plain, directortest::halfDecibelOf(plain)))
        << "the tone never came out without boost\n"
        << logs();

    // From the knob at the track's left end to past its right end: the slider stops at its maximum.
    drag({slider->left + 4, slider->middle}, {slider->right + 20, slider->middle});
    StereoRecording last;
    const double lowest = decibels(kLowestCeiling) - kProbeSlack;
    const double highest = decibels(kHighestCeiling) + kProbeSlack;
    EXPECT_TRUE(settles([&](double level) { return decibels(level / plain) >= lowest; }, last))
        << "the dragged slider did not raise the tone by the booster's gain; last heard at "
        << decibels(last.leftLevel / plain) << " dB\n"
        << logs();
    EXPECT_LE(decibels(last.leftLevel / plain), highest) << "the tone rose beyond any ceiling of the booster";
}

// The settings store gathers a slider's steps into one write a second; a quit right after a drag sends the waiting
// write, so the next start plays with the boost the drag left.
TEST_F(VolumePanelEndToEnd, TheBoostDraggedRightBeforeAQuitIsThereAtTheNextStart) {
    std::string why;
    const std::optional<SliderPlace> slider = boostSliderPlace(&why);
    ASSERT_TRUE(slider) << why;
    // The keep-helper question, asked at every quit otherwise, is answered "never ask" beforehand.
    launch(directortest::boostOnlyProfiles(1.0), "<key>KeepHelperRunningAlertState</key><false/>");
    if (HasFatalFailure() || IsSkipped()) {
        return;
    }
    const double plain = directortest::kToneAmplitude * oveffects::preampGainPart(0.0f);

    // The menu's Quit by its key right after the drag: the window takes both in order, so the last step comes first.
    drag({slider->left + 4, slider->middle}, {slider->right + 20, slider->middle});
    display_->run({"xdotool", "windowfocus", "--sync", window_, "key", "ctrl+q"});
    ASSERT_GE(server_->wait(orvo_, 60), 0) << "the program did not quit\n" << logs();

    orvo_ = directortest::launchProgram(*server_, program_, log_, display_->name());
    ASSERT_GT(orvo_, 0);
    ASSERT_TRUE(directortest::eventually([&] { return server_->defaultSink() == directortest::kVirtualSink; }))
        << "the virtual device never became the default output again\n"
        << logs();
    // As at the first start, the sound may take the program's whole start-up bound to come through.
    StereoRecording last;
    const double lowest = decibels(kLowestCeiling) - kProbeSlack;
    EXPECT_TRUE(directortest::probesSettle(
        *server_, [&](const StereoRecording& heard) { return decibels(heard.leftLevel / plain) >= lowest; },
        directortest::kToneFrequency, &last))
        << "the next start did not play with the dragged boost; heard at " << decibels(last.leftLevel / plain)
        << " dB\n"
        << logs();
}

TEST_F(VolumePanelEndToEnd, ALeaningBalanceAsksOnceADayAndTheFixRecentresTheOutput) {
    launch(directortest::boostOnlyProfiles(1.0));
    if (HasFatalFailure() || IsSkipped()) {
        return;
    }
    const std::set<std::string> before = programWindows();
    server_->pactl({"set-sink-volume", directortest::DesktopTestServer::kOutputSink, "100%", "60%"});
    const std::string alert = newWindow(before, 60);
    ASSERT_FALSE(alert.empty()) << "no balance-shift alert came for a lean of \"ci_out\"\n" << logs();
    const auto [width, height] = windowSize(alert);
    ASSERT_GT(width, kAlertFirstButtonFromRight) << "the alert's size is unknown";
    directortest::clickInWindow(*display_, alert, width - kAlertFirstButtonFromRight, height - kAlertButtonFromBottom);
    EXPECT_TRUE(directortest::eventually([&] { return !programWindows().count(alert); }))
        << "the alert stayed after its first button\n"
        << logs();
    EXPECT_TRUE(directortest::eventually([&] {
        return storedDefaults(*server_)[OVBalanceMonitorService::kIsBalanceIssueExistKey].boolValue();
    })) << "\"IsBalanceIssueExist\" was not stored\n"
        << logs();
    std::vector<int> channels;
    EXPECT_TRUE(directortest::eventually([&] {
        channels = channelPercents(*server_, directortest::DesktopTestServer::kOutputSink);
        return channels.size() == 2 && channels[0] == channels[1];
    })) << "the output was not put back to the centre: " << ::testing::PrintToString(channels) << "\n"
        << logs();

    // The same day a second lean asks nobody; the monitor heard it when it remembers the output.
    const std::set<std::string> after = programWindows();
    server_->pactl({"set-sink-volume", directortest::DesktopTestServer::kOutputSink, "100%", "60%"});
    EXPECT_TRUE(directortest::eventually([&] {
        const fnd::Value remembered =
            storedDefaults(*server_)[OVBalanceMonitorService::kCachedDeviceInfoOnBalanceShiftKey];
        return remembered.asDictionary() && !remembered.asDictionary()->empty();
    })) << "the monitor never heard the second lean\n"
        << logs();
    EXPECT_TRUE(newWindow(after, kQuietSeconds).empty()) << "a second balance-shift alert within the day";
}

} // namespace

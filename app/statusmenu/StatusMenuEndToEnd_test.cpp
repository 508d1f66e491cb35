// The built program on a private sound server, an X display with a window manager and a session bus with a tray of
// the test's own (a watcher and a host, as a desktop's panel has them): the status item appears in the tray with its
// icon; the tray's click opens the status menu, 352 points wide, by the point clicked; dragging the menu's boost
// slider to its right end raises a tone by the booster's gain, as heard on the user's sink ("ci_out") through its
// monitor; Escape closes the menu; and SIGTERM ends the program with nothing of it left on the bus or the screen
// and the user's sink the default output again.
// Where the slider is comes from the status view laid out in the tests' world, so the test follows the menu's
// layout.

#include "app/controls/OVAdaptiveGradientSlider.h"
#include "app/director/testsupport/ProgramOnDesktopTest.h"
#include "app/effects/OVPreampGainFactor.h"
#include "app/statusmenu/testsupport/StatusMenuWorld.h"
#include "app/volumeviews/OVGainLiftTableCellView.h"

#include "platform/foundation/testsupport/Eventually.h"
#include "platform/foundation/testsupport/PrivateSessionBus.h"
#include "platform/ui/Menu.h"
#include "platform/ui/StatusBar.h"
#include "platform/ui/Window.h"
#include "platform/ui/testsupport/FakeStatusNotifierHost.h"
#include "platform/ui/testsupport/FakeStatusNotifierWatcher.h"
#include "platform/ui/testsupport/UiTest.h"
#include "platform/ui/testsupport/XvfbDisplay.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <cmath>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using directortest::StereoRecording;
using ui::test::FakeStatusNotifierHost;
using ui::test::FakeStatusNotifierWatcher;
using ui::test::XvfbDisplay;

// The booster's ceiling is the output's own: at least 1.81 (a Bluetooth speaker's), at most 4.1; the drag must show
// the one in force, so the rise lies between those, with half a decibel either side for the probe.
constexpr double kLowestCeiling = 1.81;
constexpr double kHighestCeiling = 4.1;
constexpr double kProbeSlack = 0.5;
// Where the tray says its icon is: pixels from the screen's top-left, on the 1280-pixel-wide test display.
constexpr int kTrayX = 900;
constexpr int kTrayY = 12;

double decibels(double ratio) {
    return 20 * std::log10(ratio);
}

// The boost slider's track in the status view (top-left origin), from a status menu laid out in the tests' world.
struct SliderPlace {
    int left = 0;
    int right = 0;
    int middle = 0;
};
std::optional<SliderPlace> boostSliderPlace(std::string* why) {
    statusmenutest::StatusMenuWorld world;
    auto controller = world.makeStatusMenu();
    world.render();
    auto* row = dynamic_cast<OVGainLiftTableCellView*>(world.cell(0));
    auto slider = row ? row->intensitySlider.lock() : nullptr;
    if (!slider || !world.window()) {
        *why = "the tests' world laid no boost row with a slider in the status menu";
        return std::nullopt;
    }
    const ui::Rect track = slider->convertRectToView(slider->bounds(), nullptr);
    const double height = world.window()->frame().height();
    return SliderPlace{int(std::lround(track.minX())), int(std::lround(track.maxX())),
                       int(std::lround(height - track.midY()))};
}

// What xwininfo says of a window: where it is on the root window and its size, in pixels.
struct Placement {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};
std::optional<Placement> placementOf(const XvfbDisplay& display, const std::string& window) {
    std::istringstream in(display.run({"xwininfo", "-id", window}));
    Placement p;
    int found = 0;
    for (std::string line; std::getline(in, line);) {
        auto value = [&](const std::string& label, int* out) {
            const size_t at = line.find(label);
            if (at != std::string::npos) {
                *out = std::atoi(line.c_str() + at + label.size());
                ++found;
            }
        };
        value("Absolute upper-left X:", &p.x);
        value("Absolute upper-left Y:", &p.y);
        value("Width:", &p.width);
        value("Height:", &p.height);
    }
    return found == 4 ? std::optional<Placement>(p) : std::nullopt;
}

class StatusMenuEndToEnd : public directortest::ProgramOnDesktopTest {
protected:
    // As ProgramOnDesktopTest::launch, on a display with a window manager (menus and the main window are placed as
    // a desktop places them) and with the program's session bus the test's own, where the tray waits.
    void launchWithTray(const fnd::Value& profiles) {
        program_ = directortest::builtProgram();
        if (const std::string why = directortest::whyNotRunnable(program_); !why.empty()) {
            GTEST_SKIP() << why;
        }
        ORVO_SKIP_WITHOUT_XVFB(XvfbDisplay::WindowManager::Openbox);
        std::string why;
        display_ = XvfbDisplay::start(XvfbDisplay::WindowManager::Openbox, &why);
        if (!display_) {
            if (XvfbDisplay::missingIsFailure()) {
                FAIL() << why;
            }
            GTEST_SKIP() << why;
        }
        server_ = std::make_unique<directortest::DesktopTestServer>();
        directortest::DesktopTestServer& server = *server_;
        ORVO_REQUIRE_DESKTOP_SERVER(server);
        if (!bus_.start()) {
            if (XvfbDisplay::missingIsFailure()) {
                FAIL() << "no private session bus (dbus-daemon) for the tray";
            }
            GTEST_SKIP() << "dbus-daemon is not available (install the dbus package) to run a private session bus";
        }
        watcher_ = std::make_unique<FakeStatusNotifierWatcher>(bus_.address());
        host_ = std::make_unique<FakeStatusNotifierHost>(bus_.address());
        ASSERT_TRUE(watcher_->isRunning()) << "the tray's watcher could not take its name";
        directortest::writeDefaults(server);
        ASSERT_TRUE(directortest::writeSettingsStore(server, profiles));
        log_ = server.homeDirectory() + "/orvo3d.log";
        orvo_ = directortest::launchProgram(server, program_, log_, display_->name(),
                                            {"DBUS_SESSION_BUS_ADDRESS=" + bus_.address()});
        ASSERT_GT(orvo_, 0);
        ASSERT_TRUE(directortest::eventually([&] { return server.defaultSink() == directortest::kVirtualSink; }))
            << "the virtual device never became the default output\n"
            << logs();
        ASSERT_TRUE(XvfbDisplay::waitFor([&] { return !(window_ = directortest::visibleMainWindow(*display_)).empty(); }))
            << "the main window never appeared\n"
            << logs();
        ASSERT_TRUE(directortest::probesSettleAt(server)) << "nothing played into the default output came out\n"
                                                          << logs();
    }

    // Leaves a rectangle of the screen as a PNG in the test output folder; the output says where.
    void capture(const Placement& area, const std::string& name) const {
        const std::string path = ui::test::UiTest::outputPath("statusmenu-end-to-end-" + name + ".png");
        EXPECT_TRUE(display_->writePNG(area.x, area.y, area.width, area.height, path))
            << "the capture " << path << " could not be written";
        std::cout << "capture: " << path << "\n";
    }

    // Presses at a point of the screen, moves in small steps to another and lets go, as a hand drags.
    void drag(std::pair<int, int> from, std::pair<int, int> to) const {
        std::vector<std::string> command{"xdotool", "mousemove", "--sync", std::to_string(from.first),
                                         std::to_string(from.second), "mousedown", "1"};
        constexpr int kSteps = 8;
        for (int step = 1; step <= kSteps; ++step) {
            const int x = from.first + (to.first - from.first) * step / kSteps;
            const int y = from.second + (to.second - from.second) * step / kSteps;
            command.insert(command.end(), {"sleep", "0.05", "mousemove", std::to_string(x), std::to_string(y)});
        }
        command.insert(command.end(), {"sleep", "0.1", "mouseup", "1"});
        display_->run(command);
    }

    fnd::test::PrivateSessionBus bus_;
    std::unique_ptr<FakeStatusNotifierWatcher> watcher_;
    std::unique_ptr<FakeStatusNotifierHost> host_;
};

TEST_F(StatusMenuEndToEnd, TheTraysClickOpensTheMenuWhoseBoostSliderRaisesTheTone) {
    std::string why;
    const std::optional<SliderPlace> slider = boostSliderPlace(&why);
    ASSERT_TRUE(slider) << why;
    launchWithTray(directortest::boostOnlyProfiles(1.0));
    if (HasFatalFailure() || IsSkipped()) {
        return;
    }
    const double plain = directortest::kToneAmplitude * oveffects::preampGainPart(0.0f);
    ASSERT_TRUE(directortest::probesSettleAt(*server_, plain, directortest::halfDecibelOf(plain)))
        << "the tone never came out without boost\n"
        << logs();

    // The item appears in the tray, with an icon of the tray's two sizes that shows something.
    std::string item;
    ASSERT_TRUE(directortest::eventually([&] {
        const auto items = watcher_->registeredItems();
        if (items.empty()) {
            return false;
        }
        item = items.front();
        return true;
    })) << "the status item never came to the tray\n"
        << logs();
    const auto icon = host_->iconPixmaps(item);
    ASSERT_EQ(icon.size(), 2u) << logs();
    EXPECT_EQ(icon[0].width, ui::StatusBar::kTrayIconSizes[0]);
    EXPECT_EQ(icon[1].width, ui::StatusBar::kTrayIconSizes[1]);
    bool drawn = false;
    for (size_t i = 0; i < icon[0].argb.size(); i += 4) {
        drawn = drawn || icon[0].argb[i] != 0;
    }
    EXPECT_TRUE(drawn) << "the tray's icon is blank";

    // The tray's click opens the menu, 352 points wide, under the point the tray named.
    const std::set<std::string> before = programWindows();
    host_->activate(item, kTrayX, kTrayY);
    const std::string menu = windowOpenedSince(before);
    ASSERT_FALSE(menu.empty()) << "the tray's click opened no window\n" << logs();
    std::optional<Placement> shown;
    ASSERT_TRUE(directortest::eventually([&] {
        shown = placementOf(*display_, menu);
        return shown && shown->height > 100;
    })) << "the menu's place is unknown";
    EXPECT_EQ(shown->width, 352);
    EXPECT_NEAR(shown->x + shown->width / 2.0, kTrayX, 40) << "the menu is not centred under the tray's point";
    EXPECT_GE(shown->y, kTrayY);
    EXPECT_LE(shown->y, kTrayY + 60) << "the menu is not just under the tray's point";
    capture(*shown, "open");

    // The menu's boost slider, dragged from its left end to past its right end, raises the tone by the booster's
    // gain. The status view sits in the menu below its top margin.
    const int row = shown->y + int(ui::Menu::kVerticalPadding) + slider->middle;
    drag({shown->x + slider->left + 4, row}, {shown->x + slider->right + 20, row});
    StereoRecording last;
    const double lowest = decibels(kLowestCeiling) - kProbeSlack;
    const double highest = decibels(kHighestCeiling) + kProbeSlack;
    EXPECT_TRUE(directortest::probesSettle(
        *server_, [&](const StereoRecording& heard) { return decibels(heard.leftLevel / plain) >= lowest; },
        directortest::kToneFrequency, &last, 40))
        << "the menu's boost slider did not raise the tone by the booster's gain; last heard at "
        << decibels(last.leftLevel / plain) << " dB\n"
        << logs();
    EXPECT_LE(decibels(last.leftLevel / plain), highest) << "the tone rose beyond any ceiling of the booster";
    capture(*shown, "boosted");

    // Escape closes the menu.
    display_->run({"xdotool", "key", "Escape"});
    EXPECT_TRUE(directortest::eventually([&] { return !programWindows().count(menu); }))
        << "Escape left the menu open\n"
        << logs();

    // SIGTERM: the program ends cleanly, hands the user's sink back, and neither its item nor a window stays.
    ASSERT_EQ(::kill(orvo_, SIGTERM), 0);
    EXPECT_EQ(server_->wait(orvo_, 120), 0) << "the program did not end cleanly on SIGTERM\n" << logs();
    orvo_ = -1;
    EXPECT_EQ(server_->defaultSink(), directortest::DesktopTestServer::kOutputSink);
    EXPECT_TRUE(directortest::eventually([&] { return watcher_->registeredItems().empty(); }))
        << "the status item stayed in the tray";
    EXPECT_TRUE(programWindows().empty()) << "a window of the program stayed on screen";
}

} // namespace

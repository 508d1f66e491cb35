// The built program on a private X display and sound server, driven from the keyboard as a user in another
// program would: the shipped "Orvo On/Off" combination switches the effects off (the tone on the output falls to
// its plain level) and on again (the booster's gain comes back), and each press shows the feedback window, which a
// capture keeps for a person to look at.

#include "app/director/testsupport/MonitorRecording.h"
#include "app/director/testsupport/ProgramWindow.h"
#include "app/director/testsupport/SettlingProbes.h"
#include "app/director/testsupport/ToneOnDesktopServer.h"
#include "app/effects/OVPreampGainFactor.h"
#include "platform/ui/testsupport/UiTest.h"
#include "platform/ui/testsupport/XvfbDisplay.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>

namespace {

using namespace directortest;
using ui::test::XvfbDisplay;

// The shipped combination of "Orvo On/Off" (⌃⌥Space) as xdotool types it on the test display's keymap.
constexpr const char* kOnOffKeys = "super+alt+space";
constexpr int kFeedbackSize = 200;

// The program's visible feedback window, looked for quickly, as it stays only a second. Empty when none shows.
std::string visibleFeedbackWindow(const XvfbDisplay& display, const std::string& mainWindow) {
    std::istringstream found(display.run({"xdotool", "search", "--onlyvisible", "--classname", "orvo3d"}));
    for (std::string window; std::getline(found, window);) {
        if (window.empty() || window == mainWindow) {
            continue;
        }
        // A notice may show too; the feedback window is the small square one (or already gone again).
        const std::optional<WindowFrame> frame = frameOf(display, window);
        if (!frame || (frame->width == kFeedbackSize && frame->height == kFeedbackSize)) {
            return window;
        }
    }
    return {};
}

// Types the combination until the feedback window shows: the program takes its hotkeys shortly after its window
// appears, so an early press may reach nobody. Answers the feedback window.
std::string pressUntilFeedback(const XvfbDisplay& display, const std::string& mainWindow) {
    std::string feedback;
    for (int attempt = 0; attempt < 5 && feedback.empty(); ++attempt) {
        display.run({"xdotool", "key", kOnOffKeys});
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (feedback.empty() && std::chrono::steady_clock::now() < deadline) {
            feedback = visibleFeedbackWindow(display, mainWindow);
        }
    }
    return feedback;
}

void capture(const XvfbDisplay& display, const std::string& window, const std::string& name) {
    const std::optional<WindowFrame> frame = frameOf(display, window);
    if (!frame) {
        return;
    }
    const std::string path = ui::test::UiTest::outputPath("hotkeys-end-to-end-" + name + ".png");
    EXPECT_TRUE(display.writePNG(frame->x, frame->y, frame->width, frame->height, path))
        << "the capture " << path << " could not be written";
    std::cout << "capture: " << path << "\n";
}

TEST(HotkeysEndToEnd, TheOnOffHotkeySwitchesTheEffectsAndShowsItsFeedback) {
    const std::filesystem::path program = builtProgram();
    if (const std::string why = whyNotRunnable(program); !why.empty()) {
        GTEST_SKIP() << why;
    }
    // With a window manager, as users have: without one every window shown takes the keyboard, and the feedback
    // window leaves it nowhere when it goes.
    ORVO_SKIP_WITHOUT_XVFB(XvfbDisplay::WindowManager::Openbox);
    std::string why;
    auto display = XvfbDisplay::start(XvfbDisplay::WindowManager::Openbox, &why);
    if (!display) {
        if (XvfbDisplay::missingIsFailure()) {
            FAIL() << why;
        }
        GTEST_SKIP() << why;
    }
    DesktopTestServer server;
    ORVO_REQUIRE_DESKTOP_SERVER(server);
    writeDefaults(server);
    constexpr double kBoost = 2.0;
    ASSERT_TRUE(writeSettingsStore(server, boostOnlyProfiles(kBoost)));

    const std::string log = server.homeDirectory() + "/orvo3d.log";
    const pid_t orvo = launchProgram(server, program, log, display->name());
    ASSERT_GT(orvo, 0);
    ASSERT_TRUE(eventually([&] { return server.defaultSink() == kVirtualSink; }))
        << "the virtual device never became the default output\n"
        << logsOf(server, log);
    std::string window;
    ASSERT_TRUE(XvfbDisplay::waitFor([&] { return !(window = visibleMainWindow(*display)).empty(); }))
        << "the main window never appeared\n"
        << logsOf(server, log);
    const double boosted = kToneAmplitude * kBoost * oveffects::preampGainPart(0.0f);
    ASSERT_TRUE(probesSettleAt(server, boosted, halfDecibelOf(boosted)))
        << "the tone never came out at the booster's gain\n"
        << logsOf(server, log);

    // Off: the booster's gain goes, the pre-amplifier's headroom stays.
    const std::string offFeedback = pressUntilFeedback(*display, window);
    ASSERT_FALSE(offFeedback.empty()) << "the hotkey showed no feedback window\n" << logsOf(server, log);
    capture(*display, offFeedback, "off");
    const double plain = kToneAmplitude * oveffects::preampGainPart(0.0f);
    EXPECT_TRUE(probesSettleAt(server, plain, halfDecibelOf(plain))) << "the hotkey did not take the gain away\n"
                                                                     << logsOf(server, log);
    // The window goes a second after the press.
    EXPECT_TRUE(XvfbDisplay::waitFor([&] { return visibleFeedbackWindow(*display, window).empty(); }))
        << "the feedback window stayed";

    // On again: the hotkeys are surely taken by now, so one press.
    display->run({"xdotool", "key", kOnOffKeys});
    std::string onFeedback;
    EXPECT_TRUE(XvfbDisplay::waitFor([&] { return !(onFeedback = visibleFeedbackWindow(*display, window)).empty(); }))
        << "the second press showed no feedback window\n"
        << logsOf(server, log);
    if (!onFeedback.empty()) {
        capture(*display, onFeedback, "on");
    }
    EXPECT_TRUE(probesSettleAt(server, boosted, halfDecibelOf(boosted))) << "the hotkey did not bring the gain back\n"
                                                                         << logsOf(server, log);

    ASSERT_EQ(::kill(orvo, SIGTERM), 0);
    EXPECT_EQ(server.wait(orvo, 120), 0) << logsOf(server, log);
}

} // namespace

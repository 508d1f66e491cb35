// The built program on a private X display with openbox: presses of any length on the title bar's controls open
// them, even in the window's top strip where the window buttons live, and a drag on the bar's empty background
// moves the window. The menu's Help opens the help address, with the request and the program's build and version
// lines encoded in it, in the browser the desktop's settings name (a recording script registered in the test's
// own home).

#include "app/mainwindow/OVRouter.h"
#include "app/mainwindow/testsupport/BuiltProgram.h"
#include "app/settings/OVConfig.h"

#include "platform/foundation/Process.h"
#include "platform/foundation/Url.h"
#include "platform/foundation/testsupport/BuiltProgramsOfHome.h"
#include "platform/foundation/testsupport/TemporaryHome.h"
#include "platform/security/Encoding.h"
#include "platform/ui/testsupport/XvfbDisplay.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using ui::test::XvfbDisplay;

constexpr double kProgramTimeout = 120.0;
// Where the bar's controls are in the 1100-point-wide window (top-left origin): y 25 lies inside the 28-point strip
// that also holds the close and minimise buttons.
constexpr int kPressY = 25;
constexpr int kPreAmpX = 745;
constexpr int kMenuX = 1064;
// Bar background with nothing on it, between the logo and the pre-amp control.
constexpr int kEmptyBarX = 400;

using mainwindowtest::builtProgram;

std::set<std::string> words(const std::string& text) {
    std::istringstream in(text);
    std::set<std::string> out;
    for (std::string word; in >> word;) {
        out.insert(word);
    }
    return out;
}

class TitleBarClicksEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(builtProgram())) {
            GTEST_SKIP() << "orvo3d is not built beside the tests: " << builtProgram();
        }
    }

    void TearDown() override {
        if (program_ && program_->isRunning()) {
            program_->terminate();
            program_->waitUntilExit();
        }
        // The program's helper outlives it by design; the test's copy ends with the test.
        fnd::test::endBuiltProgramsOfHome(builtProgram().parent_path(), home_.path());
    }

    void launch(const XvfbDisplay& display, const std::map<std::string, std::string>& environment = {}) {
        // The capture question too: on a loaded machine it can come up during a press and pass for what it opened.
        mainwindowtest::writeDockQuestionAnswered(home_, "<key>CapturePermissionStatus</key><integer>3</integer>");
        fnd::Process::Options options = mainwindowtest::programOptions(home_, "sdl");
        options.environment["DISPLAY"] = display.name();
        options.environment.insert(environment.begin(), environment.end());
        options.timeout = kProgramTimeout;
        auto launched = fnd::Process::launch(options, {});
        ASSERT_TRUE(launched) << "orvo3d could not be started";
        program_ = *launched;
    }

    std::set<std::string> programWindows(const XvfbDisplay& display) const {
        return words(display.run({"xdotool", "search", "--onlyvisible", "--classname", "orvo3d"}));
    }

    // Presses the left button at a point of the main window for `milliseconds`, then answers the window that the
    // press opened (a program window that was not there before), or empty after the bound.
    std::string pressOpens(const XvfbDisplay& display, const XvfbDisplay::WindowInfo& at, int x, int milliseconds) {
        const std::set<std::string> before = programWindows(display);
        display.run({"xdotool", "mousemove", std::to_string(at.x + x), std::to_string(at.y + kPressY)});
        display.run({"xdotool", "mousedown", "1"});
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
        display.run({"xdotool", "mouseup", "1"});
        std::string opened;
        XvfbDisplay::waitFor([&] {
            for (const std::string& id : programWindows(display)) {
                if (!before.count(id)) {
                    opened = id;
                }
            }
            return !opened.empty() || !program_->isRunning();
        });
        return opened;
    }

    // Closes what a press opened as a user would, with Escape and, should the key go astray on a loaded desktop,
    // a click on the empty bar beside it; answers whether it went, after which the bar takes clicks again.
    bool close(const XvfbDisplay& display, const XvfbDisplay::WindowInfo& at, const std::string& opened) {
        int tries = 0;
        const bool closed = XvfbDisplay::waitFor([&] {
            if (!programWindows(display).count(opened)) {
                return true;
            }
            if (++tries % 8 == 0) {
                display.run({"xdotool", "mousemove", std::to_string(at.x + kEmptyBarX), std::to_string(at.y + kPressY),
                             "click", "1"});
            } else {
                display.run({"xdotool", "key", "Escape"});
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
            return false;
        });
        // The pre-amp button ignores presses for 0.2 s after its pop-over closed.
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        return closed;
    }

    // The main window once it shows, activated; empty when it never did.
    std::string mainWindow(const XvfbDisplay& display) {
        std::string window;
        XvfbDisplay::waitFor([&] {
            window = display.visibleWindow("orvo3d", "Orvo 3D");
            return !window.empty() || !program_->isRunning();
        });
        if (!window.empty()) {
            display.run({"xdotool", "windowactivate", "--sync", window});
        }
        return window;
    }

    fnd::test::TemporaryHome home_;
    std::shared_ptr<fnd::Process> program_;
};

// A handler for web and mail addresses, registered as the desktop's default in the home's XDG folders, that records
// each address it is given, one per line; answers the record's path.
std::string registerRecordingHandler(const fnd::test::TemporaryHome& home) {
    namespace fs = std::filesystem;
    const std::string record = home.file("opened");
    const std::string script = home.file("record-address");
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << record << "'\n";
    fs::permissions(script, fs::perms::owner_all);
    fs::create_directories(fs::path(home.dataHome()) / "applications");
    std::ofstream(fs::path(home.dataHome()) / "applications/record-address.desktop")
        << "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" << script
        << " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;x-scheme-handler/mailto;\n";
    fs::create_directories(home.configHome());
    std::ofstream(fs::path(home.configHome()) / "mimeapps.list")
        << "[Default Applications]\nx-scheme-handler/http=record-address.desktop\n"
           "x-scheme-handler/https=record-address.desktop\nx-scheme-handler/mailto=record-address.desktop\n";
    return record;
}

std::string readText(const std::string& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A string value of the built bundle's Info.plist; empty when it has none.
std::string builtInfoValue(const std::string& key) {
    const std::string plist =
        readText((builtProgram().parent_path().parent_path() / "share/orvo3d/Info.plist").string());
    const size_t at = plist.find("<key>" + key + "</key>");
    const size_t open = at == std::string::npos ? at : plist.find("<string>", at);
    const size_t close = open == std::string::npos ? open : plist.find("</string>", open);
    return close == std::string::npos ? std::string() : plist.substr(open + 8, close - open - 8);
}

TEST_F(TitleBarClicksEndToEndTest, PressesOfAnyLengthOpenTheBarsControlsAndTheEmptyBarDragsTheWindow) {
    ORVO_SKIP_WITHOUT_XVFB(XvfbDisplay::WindowManager::Openbox);
    std::string why;
    auto display = XvfbDisplay::start(XvfbDisplay::WindowManager::Openbox, &why);
    ASSERT_TRUE(display) << why;
    launch(*display);

    std::string window;
    XvfbDisplay::waitFor([&] {
        window = display->visibleWindow("orvo3d", "Orvo 3D");
        return !window.empty() || !program_->isRunning();
    });
    ASSERT_FALSE(window.empty()) << "the main window did not appear";
    display->run({"xdotool", "windowactivate", "--sync", window});
    auto at = display->windowInfo(std::stoull(window));
    ASSERT_TRUE(at);

    struct Target {
        const char* name;
        int x;
    };
    for (const Target& target : {Target{"the pre-amp control", kPreAmpX}, Target{"the menu button", kMenuX}}) {
        for (const int milliseconds : {20, 120, 400}) {
            SCOPED_TRACE(std::string(target.name) + ", " + std::to_string(milliseconds) + " ms");
            const std::string opened = pressOpens(*display, *at, target.x, milliseconds);
            ASSERT_FALSE(opened.empty()) << "the press did not open it";
            ASSERT_TRUE(close(*display, *at, opened)) << "what the press opened did not close";
            const auto still = display->windowInfo(std::stoull(window));
            ASSERT_TRUE(still);
            EXPECT_EQ(still->x, at->x) << "a press on a control moved the window";
            EXPECT_EQ(still->y, at->y);
        }
    }

    display->run({"xdotool", "mousemove", std::to_string(at->x + kEmptyBarX), std::to_string(at->y + kPressY)});
    display->run({"xdotool", "mousedown", "1"});
    for (int step = 1; step <= 8; ++step) {
        display->run({"xdotool", "mousemove", std::to_string(at->x + kEmptyBarX + 10 * step),
                      std::to_string(at->y + kPressY + 5 * step)});
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    display->run({"xdotool", "mouseup", "1"});
    std::optional<XvfbDisplay::WindowInfo> moved;
    XvfbDisplay::waitFor([&] {
        moved = display->windowInfo(std::stoull(window));
        return (moved && moved->x - at->x >= 60) || !program_->isRunning();
    });
    ASSERT_TRUE(moved);
    EXPECT_NEAR(moved->x - at->x, 80, 20) << "the drag on the empty bar did not move the window";
    EXPECT_NEAR(moved->y - at->y, 40, 20);

    // Released: the window stays where the drag left it while the pointer goes on.
    display->run({"xdotool", "mousemove_relative", "--", "50", "50"});
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto after = display->windowInfo(std::stoull(window));
    ASSERT_TRUE(after);
    EXPECT_EQ(after->x, moved->x) << "the window followed the pointer with no button held";
    EXPECT_EQ(after->y, moved->y);

    program_->terminate();
    const auto result = program_->waitUntilExit();
    program_.reset();
    EXPECT_EQ(result.terminationSignal, 0);
}

TEST_F(TitleBarClicksEndToEndTest, HelpOpensTheHelpAddressWithTheEncodedRequestInTheDesktopsBrowser) {
    ORVO_SKIP_WITHOUT_XVFB(XvfbDisplay::WindowManager::Openbox);
    if (system("command -v xdg-open >/dev/null 2>&1") != 0) {
        GTEST_SKIP()
            << "xdg-open (xdg-utils), through which the program reaches the desktop's browser, is not installed";
    }
    std::string why;
    auto display = XvfbDisplay::start(XvfbDisplay::WindowManager::Openbox, &why);
    ASSERT_TRUE(display) << why;
    const std::string record = registerRecordingHandler(home_);
    // No desktop portal either: the program's own session bus address names nothing.
    launch(*display, {{"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + home_.file("runtime/no-session-bus")}});
    const std::string window = mainWindow(*display);
    ASSERT_FALSE(window.empty()) << "the main window did not appear";
    auto at = display->windowInfo(std::stoull(window));
    ASSERT_TRUE(at);

    const std::string menu = pressOpens(*display, *at, kMenuX, 120);
    ASSERT_FALSE(menu.empty()) << "the menu button opened nothing";
    // The open menu takes the keys: its item by its title's first letters, then Return.
    display->run({"xdotool", "type", "--delay", "40", "Help"});
    display->run({"xdotool", "key", "Return"});
    std::string opened;
    if (!XvfbDisplay::waitFor([&] { return !(opened = readText(record)).empty(); })) {
        program_->terminate();
        const auto result = program_->waitUntilExit();
        program_.reset();
        FAIL() << "Help opened nothing in the desktop's browser; the program said:\n"
               << result.standardOutput << result.standardError;
    }
    ASSERT_EQ(opened.back(), '\n');
    opened.pop_back();
    const std::string help = OVConfig::helpLink();
    ASSERT_EQ(opened.rfind(help, 0), 0u) << opened;
    const std::optional<std::string> base64 = fnd::Url::removingPercentEncoding(opened.substr(help.size()));
    ASSERT_TRUE(base64) << opened;
    const auto bytes = sec::Encoding::fromBase64(*base64);
    ASSERT_TRUE(bytes) << *base64;
    const std::string request(bytes.value().begin(), bytes.value().end());
    EXPECT_NE(request.find("Build: " + builtInfoValue("CFBundleVersion") + "\n"), std::string::npos) << request;
    EXPECT_NE(request.find("Version: " + builtInfoValue("CFBundleShortVersionString") + "\n"), std::string::npos)
        << request;
    EXPECT_FALSE(builtInfoValue("CFBundleVersion").empty());
}

} // namespace

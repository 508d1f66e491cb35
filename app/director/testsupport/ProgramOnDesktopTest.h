#pragma once

// The built program started as a user starts it, on a private sound server and X display: the stored choices and
// profiles written first, its main window shown, and a tone played into the default output coming out before a test
// begins. The launch every end-to-end test of a window shares. Headers only.

#include "app/director/testsupport/ProgramWindow.h"
#include "app/director/testsupport/SettlingProbes.h"
#include "app/director/testsupport/ToneOnDesktopServer.h"
#include "platform/ui/testsupport/XvfbDisplay.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>

namespace directortest {

class ProgramOnDesktopTest : public testing::Test {
protected:
    using XvfbDisplay = ui::test::XvfbDisplay;

    void TearDown() override {
        if (server_ && orvo_ > 0) {
            ::kill(orvo_, SIGTERM);
            server_->wait(orvo_, 120);
        }
    }

    // Starts the program with those profiles stored (and `extraDefaults`, property-list entries, beside the stored
    // choices of writeDefaults) and waits for the virtual device to be the default output, the main window to show
    // and a tone to come out. Skips or fails the test otherwise: a caller returns when HasFatalFailure() or
    // IsSkipped() says so.
    void launch(const fnd::Value& profiles, const std::string& extraDefaults = {}) {
        program_ = builtProgram();
        if (const std::string why = whyNotRunnable(program_); !why.empty()) {
            GTEST_SKIP() << why;
        }
        ORVO_SKIP_WITHOUT_XVFB(XvfbDisplay::WindowManager::None);
        std::string why;
        display_ = XvfbDisplay::start(XvfbDisplay::WindowManager::None, &why);
        if (!display_) {
            if (XvfbDisplay::missingIsFailure()) {
                FAIL() << why;
            }
            GTEST_SKIP() << why;
        }
        server_ = std::make_unique<DesktopTestServer>();
        DesktopTestServer& server = *server_;
        ORVO_REQUIRE_DESKTOP_SERVER(server);
        writeDefaults(server, extraDefaults);
        ASSERT_TRUE(writeSettingsStore(server, profiles));
        log_ = server.homeDirectory() + "/orvo3d.log";
        orvo_ = launchProgram(server, program_, log_, display_->name());
        ASSERT_GT(orvo_, 0);
        ASSERT_TRUE(eventually([&] { return server.defaultSink() == kVirtualSink; }))
            << "the virtual device never became the default output\n"
            << logs();
        ASSERT_TRUE(XvfbDisplay::waitFor([&] { return !(window_ = visibleMainWindow(*display_)).empty(); }))
            << "the main window never appeared\n"
            << logs();
        locateWindow();
        ASSERT_GT(windowSize().second, 0) << "the main window's size is unknown";
        ASSERT_TRUE(probesSettleAt(server)) << "nothing played into the default output came out\n" << logs();
    }

    std::string logs() const { return server_ ? logsOf(*server_, log_) : std::string(); }

    // The program places its window once it is shown, so a test asks where it is before it looks at the screen.
    void locateWindow() {
        if (const auto info = display_->windowInfo(std::stoull(window_))) {
            origin_ = *info;
        }
    }

    // The colour at a point of the main window, where it stood when last located.
    uint32_t pixel(int x, int y) const { return display_->pixelAt(origin_.x + x, origin_.y + y); }

    // A window's width and height as xdotool reports them (the main window's unless another is named); zeros when
    // it cannot.
    std::pair<int, int> windowSize(const std::string& window = {}) const {
        std::istringstream in(display_->run({"xdotool", "getwindowgeometry", window.empty() ? window_ : window}));
        for (std::string word; in >> word;) {
            if (word == "Geometry:" && in >> word) {
                const size_t cross = word.find('x');
                if (cross != std::string::npos) {
                    return {std::stoi(word.substr(0, cross)), std::stoi(word.substr(cross + 1))};
                }
            }
        }
        return {0, 0};
    }

    // The program's visible windows.
    std::set<std::string> programWindows() const {
        std::istringstream in(display_->run({"xdotool", "search", "--onlyvisible", "--classname", "orvo3d"}));
        std::set<std::string> windows;
        for (std::string id; in >> id;) {
            windows.insert(id);
        }
        return windows;
    }

    // A window of the program's that `before` did not hold, once one shows (a click opened it); empty when none came.
    std::string windowOpenedSince(const std::set<std::string>& before) const {
        std::string opened;
        XvfbDisplay::waitFor([&] {
            for (const std::string& id : programWindows()) {
                if (!before.contains(id)) {
                    opened = id;
                }
            }
            return !opened.empty();
        });
        return opened;
    }

    // A left click at a point of the main window, in its own coordinates.
    void click(int x, int y) const { clickInWindow(*display_, window_, x, y); }

    std::unique_ptr<XvfbDisplay> display_;
    std::unique_ptr<DesktopTestServer> server_;
    std::filesystem::path program_;
    std::string log_;
    pid_t orvo_ = -1;
    std::string window_;
    XvfbDisplay::WindowInfo origin_;
};

} // namespace directortest

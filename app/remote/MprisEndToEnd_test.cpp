// The built program on a private X display with openbox, a private sound server and a session bus of the test's
// own, seen from the desktop's side: its music player appears as a media player with the program's name and
// nothing playing, the desktop's Raise brings the closed main window back, and a quit leaves the bus name free.

#include "app/director/testsupport/ProgramOnDesktopTest.h"
#include "app/mainwindow/OVRouter.h"

#include "platform/foundation/testsupport/PrivateSessionBus.h"
#include "platform/system/testsupport/MprisProbe.h"
#include "platform/ui/testsupport/UiTest.h"
#include "platform/ui/testsupport/XvfbDisplay.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <iostream>
#include <memory>
#include <optional>
#include <string>

namespace {

constexpr const char* kName = "org.mpris.MediaPlayer2.orvo3d";
constexpr const char* kRoot = "org.mpris.MediaPlayer2";
constexpr const char* kPlayer = "org.mpris.MediaPlayer2.Player";
// The main window's close button: 14 points wide from x 20, in the 28-point title strip (its vertical place
// depends on the title bar's orientation, so both halves are tried).
constexpr int kCloseButtonCentreX = 27;
constexpr int kCloseButtonCentreYs[] = {21, 7};

class MprisEndToEnd : public directortest::ProgramOnDesktopTest {
protected:
    // As ProgramOnDesktopTest::launch, on a display with a window manager and with the program's session bus the
    // test's own. The keep-on-Dock question counts as answered, so a close only closes.
    void launchOnBus() {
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
                FAIL() << "no private session bus (dbus-daemon)";
            }
            GTEST_SKIP() << "dbus-daemon is not available (install the dbus package) to run a private session bus";
        }
        probe_ = std::make_unique<sys::test::MprisProbe>(bus_.address());
        ASSERT_TRUE(probe_->connected());
        directortest::writeDefaults(server, std::string("<key>") + OVRouter::kDockAlertHandler + "</key><false/><key>" +
                                                OVRouter::kVisibilityOfDock + "</key><false/>");
        ASSERT_TRUE(directortest::writeSettingsStore(server, directortest::boostOnlyProfiles(1.0)));
        log_ = server.homeDirectory() + "/orvo3d.log";
        orvo_ = directortest::launchProgram(server, program_, log_, display_->name(),
                                            {"DBUS_SESSION_BUS_ADDRESS=" + bus_.address()});
        ASSERT_GT(orvo_, 0);
        ASSERT_TRUE(XvfbDisplay::waitFor([&] {
            return !(window_ = directortest::visibleMainWindow(*display_)).empty();
        })) << "the main window never appeared\n"
            << logs();
    }

    // A property of the program's player; a loaded machine may keep the program's main loop from answering at once.
    std::string read(const char* interface, const char* property) {
        std::optional<fnd::Value> value;
        directortest::eventually([&] { return (value = probe_->get(kName, interface, property)).has_value(); });
        return value ? value->stringValue() : "(no answer)";
    }

    std::string mapState(const std::string& window) const {
        const std::string info = display_->run({"xwininfo", "-id", window});
        const size_t at = info.find("Map State: ");
        return at == std::string::npos ? std::string() : info.substr(at + 11, info.find('\n', at) - at - 11);
    }

    // Closes the main window with its own close button, as a user does.
    bool closeMainWindow() {
        for (const int y : kCloseButtonCentreYs) {
            directortest::clickInWindow(*display_, window_, kCloseButtonCentreX, y);
            if (XvfbDisplay::waitFor([&] { return directortest::visibleMainWindow(*display_).empty(); })) {
                return true;
            }
        }
        return false;
    }

    // Leaves the main window as a PNG in the test output folder; the output says where.
    void capture(const std::string& window, const std::string& name) const {
        const std::optional<directortest::WindowFrame> frame = directortest::frameOf(*display_, window);
        ASSERT_TRUE(frame) << "the window's frame is unknown";
        const std::string path = ui::test::UiTest::outputPath("mpris-end-to-end-" + name + ".png");
        EXPECT_TRUE(display_->writePNG(frame->x, frame->y, frame->width, frame->height, path))
            << "the capture " << path << " could not be written";
        std::cout << "capture: " << path << "\n";
    }

    fnd::test::PrivateSessionBus bus_;
    std::unique_ptr<sys::test::MprisProbe> probe_;
};

TEST_F(MprisEndToEnd, ThePlayerAppearsRaisesTheMainWindowAndLeavesTheBusAtQuit) {
    launchOnBus();
    if (HasFatalFailure() || IsSkipped()) {
        return;
    }
    ASSERT_TRUE(directortest::eventually([&] { return probe_->nameOwner(kName).has_value(); }))
        << kName << " never appeared on the session bus\n"
        << logs();
    EXPECT_EQ(read(kRoot, "Identity"), "Orvo 3D") << logs();
    EXPECT_EQ(read(kRoot, "DesktopEntry"), "com.lumentide.Orvo3D");
    EXPECT_EQ(read(kPlayer, "PlaybackStatus"), "Stopped");

    ASSERT_TRUE(closeMainWindow()) << "the close button did not close the main window\n" << logs();
    EXPECT_NE(mapState(window_), "IsViewable");

    std::optional<std::string> raise;
    ASSERT_TRUE(directortest::eventually([&] { return (raise = probe_->call(kName, kRoot, "Raise")).has_value(); }));
    ASSERT_EQ(raise, "") << logs();
    std::string raised;
    ASSERT_TRUE(XvfbDisplay::waitFor([&] { return !(raised = directortest::visibleMainWindow(*display_)).empty(); }))
        << "Raise did not bring the main window back\n"
        << logs();
    ASSERT_TRUE(XvfbDisplay::waitFor([&] { return mapState(raised) == "IsViewable"; })) << mapState(raised);
    capture(raised, "raised");

    ASSERT_EQ(::kill(orvo_, SIGTERM), 0);
    EXPECT_EQ(server_->wait(orvo_, 120), 0) << logs();
    orvo_ = -1;
    EXPECT_FALSE(probe_->nameOwner(kName).has_value()) << "the name outlived the program";
}

} // namespace

// The built program with the product's news switched on (the user said yes earlier, system-wide access granted), on a
// private X display with openbox, a private sound server and a session bus of the test's own with a notification
// server: the program registers its token once with the push server its deployment file names (the server's test
// authority as its trust anchor), a polled notification appears on the desktop, and clicking it brings the closed
// main window back and opens its web page; a notification whose link is a local file opens nothing.

#include "app/alerts/OVPushNotificationService.h"
#include "app/director/testsupport/ProgramOnDesktopTest.h"
#include "app/mainwindow/OVRouter.h"

#include "frameworks/pushkit/testsupport/LTPushServerFake.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/testsupport/PrivateSessionBus.h"
#include "platform/system/testsupport/FakeDesktopServices.h"
#include "platform/system/testsupport/FakeNotificationServer.h"
#include "platform/ui/testsupport/UiTest.h"
#include "platform/ui/testsupport/XvfbDisplay.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Kind = LTPushServerFake::Request::Kind;

// The deployment file's push addresses and anchors.
constexpr const char* kTokenRegisterURLKey = "PushTokenRegisterURL";
constexpr const char* kPollURLKey = "PushPollURL";
constexpr const char* kTrustAnchorsKey = "TrustAnchors";
// Polls are held long, so a queued notification is answered at once rather than after the client's own pause.
constexpr double kPollHoldSeconds = 30.0;

// The main window's close button: 14 points wide from x 20, in the 28-point title strip (its vertical place
// depends on the title bar's orientation, so both halves are tried).
constexpr int kCloseButtonCentreX = 27;
constexpr int kCloseButtonCentreYs[] = {21, 7};

class PushNotificationsEndToEnd : public directortest::ProgramOnDesktopTest {
protected:
    void launchWithPush() {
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
        notifications_ = std::make_unique<sys::test::FakeNotificationServer>(bus_.address());
        desktop_ = std::make_unique<sys::test::FakeDesktopServices>(bus_.address(), true, false);
        ASSERT_TRUE(notifications_->ready());
        ASSERT_TRUE(desktop_->ready());
        push_ = std::make_unique<LTPushServerFake>(LTPushServerFake::Options{false, kPollHoldSeconds});
        ASSERT_NO_FATAL_FAILURE(writeBundle(server.homeDirectory() + "/bundle"));

        directortest::writeDefaults(server, std::string("<key>") + OVRouter::kDockAlertHandler + "</key><false/><key>" +
                                                OVRouter::kVisibilityOfDock + "</key><false/><key>" +
                                                OVPushNotificationService::kPushNotificationStatusKey +
                                                "</key><integer>1</integer>");
        ASSERT_TRUE(directortest::writeSettingsStore(server, directortest::boostOnlyProfiles(1.0)));
        log_ = server.homeDirectory() + "/orvo3d.log";
        orvo_ = directortest::launchProgram(server, program_, log_, display_->name(),
                                            {"DBUS_SESSION_BUS_ADDRESS=" + bus_.address(),
                                             std::string(fnd::Bundle::kBundleDirEnvironmentKey) + "=" + bundle_,
                                             "ORVO_LOG_DEBUG=1"});
        ASSERT_GT(orvo_, 0);
        ASSERT_TRUE(XvfbDisplay::waitFor([&] {
            return !(window_ = directortest::visibleMainWindow(*display_)).empty();
        })) << "the main window never appeared\n"
            << logs();
    }

    // The built program's bundle (folders linked, files copied) with a deployment file that points the push
    // addresses at the loopback server and trusts its authority.
    void writeBundle(const std::string& folder) {
        const fs::path built = program_.parent_path().parent_path() / "share/orvo3d";
        ASSERT_TRUE(fs::is_directory(built)) << "the program's bundle is not built: " << built;
        bundle_ = folder;
        fs::create_directories(bundle_);
        for (const fs::directory_entry& entry : fs::directory_iterator(built)) {
            const fs::path place = fs::path(bundle_) / entry.path().filename();
            std::error_code error;
            if (entry.is_directory()) {
                fs::create_directory_symlink(entry.path(), place, error);
            } else if (entry.path().filename() != "Secrets.plist") {
                fs::copy_file(entry.path(), place, error);
            }
            ASSERT_FALSE(error) << entry.path() << ": " << error.message();
        }
        ASSERT_TRUE(push_->writeTrustAnchor(bundle_ + "/push-anchor.pem"));
        const std::string secrets =
            std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict><key>") +
            kTokenRegisterURLKey + "</key><string>" + push_->registerURL().absoluteString() + "</string><key>" +
            kPollURLKey + "</key><string>" + push_->pollURL().absoluteString() + "</string><key>" + kTrustAnchorsKey +
            "</key><string>push-anchor.pem</string></dict></plist>";
        ASSERT_TRUE(fnd::FileSystem::writeAtomically(bundle_ + "/Secrets.plist", secrets, 0600).ok());
    }

    void TearDown() override {
        ProgramOnDesktopTest::TearDown();
        if (push_) {
            push_->stop();
        }
    }

    bool closeMainWindow() {
        for (const int y : kCloseButtonCentreYs) {
            directortest::clickInWindow(*display_, window_, kCloseButtonCentreX, y);
            if (XvfbDisplay::waitFor([&] { return directortest::visibleMainWindow(*display_).empty(); })) {
                return true;
            }
        }
        return false;
    }

    // The notification the desktop shows for the news with this title; nullopt when none came.
    std::optional<sys::test::FakeNotificationServer::Posted> shown(const std::string& title) {
        std::optional<sys::test::FakeNotificationServer::Posted> found;
        directortest::eventually([&] {
            for (const auto& posted : notifications_->posted()) {
                if (posted.summary == title) {
                    found = posted;
                }
            }
            return found.has_value();
        });
        return found;
    }

    // Leaves the window as a PNG in the test output folder; the output says where.
    void capture(const std::string& window, const std::string& name) const {
        const std::optional<directortest::WindowFrame> frame = directortest::frameOf(*display_, window);
        ASSERT_TRUE(frame) << "the window's frame is unknown";
        const std::string path = ui::test::UiTest::outputPath("push-notifications-end-to-end-" + name + ".png");
        EXPECT_TRUE(display_->writePNG(frame->x, frame->y, frame->width, frame->height, path))
            << "the capture " << path << " could not be written";
        std::cout << "capture: " << path << "\n";
    }

    fnd::test::PrivateSessionBus bus_;
    std::unique_ptr<sys::test::FakeNotificationServer> notifications_;
    std::unique_ptr<sys::test::FakeDesktopServices> desktop_;
    std::unique_ptr<LTPushServerFake> push_;
    std::string bundle_;
};

TEST_F(PushNotificationsEndToEnd, RegistersOnceShowsTheNewsAndAClickBringsTheWindowBackOpeningOnlyWebPages) {
    launchWithPush();
    if (HasFatalFailure() || IsSkipped()) {
        return;
    }
    ASSERT_TRUE(directortest::eventually([&] { return !push_->requests(Kind::Poll).empty(); }))
        << "the program never polled for news\n"
        << logs();
    ASSERT_EQ(push_->requests(Kind::Register).size(), 1u) << logs();
    ASSERT_EQ(push_->registeredTokens().size(), 1u);

    ASSERT_TRUE(closeMainWindow()) << "the close button did not close the main window\n" << logs();
    push_->queueNotification({"e2e-1", "Orvo 3D news", "New presets <today>", "https://example.org/news"});
    const auto news = shown("Orvo 3D news");
    ASSERT_TRUE(news) << "the news never appeared on the desktop\n" << logs();
    EXPECT_EQ(news->body, "New presets &lt;today&gt;");

    notifications_->invokeAction(news->identifier, "default");
    std::string raised;
    ASSERT_TRUE(XvfbDisplay::waitFor([&] { return !(raised = directortest::visibleMainWindow(*display_)).empty(); }))
        << "clicking the news did not bring the main window back\n"
        << logs();
    capture(raised, "raised");
    ASSERT_TRUE(directortest::eventually([&] { return desktop_->openedURIs().size() == 1; })) << logs();
    EXPECT_EQ(desktop_->openedURIs()[0], "https://example.org/news");

    push_->queueNotification({"e2e-2", "Orvo 3D file", "Look here", "file:///etc/passwd"});
    const auto file = shown("Orvo 3D file");
    ASSERT_TRUE(file) << "the second news never appeared on the desktop\n" << logs();
    notifications_->invokeAction(file->identifier, "default");
    // The click is handled once the program takes the refused news away.
    ASSERT_TRUE(directortest::eventually([&] {
        for (const uint32_t closed : notifications_->closed()) {
            if (closed == file->identifier) {
                return true;
            }
        }
        return false;
    })) << "the refused news stayed after its click\n"
        << logs();
    EXPECT_EQ(desktop_->openedURIs().size(), 1u) << "the file link reached the desktop";

    ASSERT_EQ(::kill(orvo_, SIGTERM), 0);
    EXPECT_EQ(server_->wait(orvo_, 120), 0) << logs();
    orvo_ = -1;
    // A quit is not an opt-out: the token stays registered.
    EXPECT_TRUE(push_->requests(Kind::Unregister).empty());
}

} // namespace

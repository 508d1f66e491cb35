// Signing in and out on a desktop of the test's own (testsupport/LoginDesktopWorld.h): a private X display with
// openbox, a session bus, a PulseAudio server and a deployment file naming a loopback HTTPS account server.
// - The login window's test program makes the program's start-up calls and opens the window by its registered class
//   over the main window, as the radio gate does; xdotool clicks into the e-mail field, types, presses Continue,
//   types the password and Return. The window closes, the server heard one account check and one login, and after
//   the quit the account is among the program's "Accounts" with its session in the program's secret store.
// - The built program, signed in, hears from a second start that this device was logged out: the device-removal
//   alert shows, "Got it", then the forced sign-out's window ends on its completion screen, OK, and after the quit no
//   account is stored. A forged web-login link before it, with no sign-in state the program issued, changes nothing.
// Screenshots of the windows are left with the test's output.

#include "app/accounts/LTAccountsManager.h"
#include "app/accounts/LTAuthInfo.h"
#include "app/accounts/LTUserAccount.h"
#include "app/accounts/testsupport/AccountServerWorld.h"
#include "app/login/testsupport/LoginDesktopWorld.h"
#include "app/mainwindow/testsupport/BuiltProgram.h"
#include "platform/foundation/testsupport/BuiltProgramsOfHome.h"

#include "platform/foundation/Process.h"
#include "platform/foundation/UserDefaults.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using accounts::test::AccountServerWorld;
using ui::test::XvfbDisplay;

constexpr const char* kCheckUserPath = "/users/checkuser/";
constexpr const char* kLoginPath = "/users/login/";
constexpr const char* kLogoutPath = "/users/logout/";
constexpr const char* kProfilePath = "/users/userinfo";
constexpr const char* kEmail = "alice@x.de";
constexpr const char* kPassword = "correct horse 7";
constexpr const char* kUserId = "u-7";
constexpr const char* kSession = "sess-e2e";
constexpr const char* kProgramClass = "orvo_login_window_program";
constexpr const char* kBuiltClass = "orvo3d";
constexpr const char* kCapturePermissionStatusKey = "CapturePermissionStatus";
constexpr int64_t kCaptureDenied = 2;

#ifdef ORVO_LOGIN_WINDOW_PROGRAM
fs::path loginWindowProgram() {
    return ORVO_LOGIN_WINDOW_PROGRAM;
}
#else
fs::path loginWindowProgram() {
    return {};
}
#endif

// Where the program's report says the window and its controls are.
struct ShownWindow {
    int width = 0;
    int height = 0;
    int emailX = -1;
    int emailY = -1;
    int continueX = -1;
    int continueY = -1;
};

// What `read` returns once it is drawn (not all one colour), `accept` takes it, and it has held still for a while (a
// window just mapped on a busy machine may stay unpainted, and a screen being replaced may be caught half drawn);
// empty when that never comes.
std::vector<uint32_t> heldStill(const std::function<std::vector<uint32_t>()>& read,
                                const std::function<bool(const std::vector<uint32_t>&)>& accept = {}) {
    constexpr auto kStillFor = std::chrono::milliseconds(300);
    std::vector<uint32_t> last;
    auto since = std::chrono::steady_clock::now();
    const bool settled = XvfbDisplay::waitFor([&] {
        std::vector<uint32_t> now = read();
        const auto at = std::chrono::steady_clock::now();
        const bool drawn = std::adjacent_find(now.begin(), now.end(), std::not_equal_to<>()) != now.end();
        if (!drawn || (accept && !accept(now)) || now != last) {
            last = std::move(now);
            since = at;
            return false;
        }
        return at - since >= kStillFor;
    });
    return settled ? last : std::vector<uint32_t>{};
}

class LoginEndToEnd : public login::test::LoginDesktopWorld {
protected:
    LoginEndToEnd() : LoginDesktopWorld("orvo-login-e2e") {}

    void SetUp() override {
        if (loginWindowProgram().empty() || !fs::exists(loginWindowProgram())) {
            GTEST_SKIP() << "the login window's test program is not built beside the tests";
        }
        ASSERT_NO_FATAL_FAILURE(LoginDesktopWorld::SetUp());
        if (IsSkipped()) {
            return;
        }
        server_.answerJson(kCheckUserPath, fnd::Value{{"status", 1015}});
        server_.answerJson(kLoginPath, fnd::Value{{"status", 1}, {"session", kSession}, {"userid", kUserId}});
        server_.answerJson(kProfilePath, fnd::Value{{"emailid", kEmail}, {"username", "alice"}});
        report_ = home_->file("login-window-report.txt");
    }

    void TearDown() override {
        if (running_ && running_->isRunning()) {
            running_->terminate();
            running_->waitUntilExit();
        }
        LoginDesktopWorld::TearDown();
    }

    // The report's lines so far.
    std::vector<std::string> reported() const {
        std::istringstream in(readText(report_));
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }

    bool hasReported(const std::string& word) const {
        for (const std::string& line : reported()) {
            if (line.rfind(word, 0) == 0) {
                return true;
            }
        }
        return false;
    }

    std::optional<ShownWindow> shownWindow() const {
        for (const std::string& line : reported()) {
            std::istringstream words(line);
            std::string word;
            ShownWindow shown;
            if (words >> word && word == "login-window" &&
                words >> shown.width >> shown.height >> shown.emailX >> shown.emailY >> shown.continueX >>
                    shown.continueY) {
                return shown;
            }
        }
        return std::nullopt;
    }

    std::string report_;
    std::shared_ptr<fnd::Process> running_;
};

// The contrast ratio of two 0xRRGGBB colours, as readability guidelines measure it (1 alike, 21 black on white).
double contrast(uint32_t a, uint32_t b) {
    const auto luminance = [](uint32_t rgb) {
        double sum = 0;
        const double weights[] = {0.2126, 0.7152, 0.0722};
        for (int channel = 0; channel < 3; ++channel) {
            const double c = double((rgb >> (16 - 8 * channel)) & 0xFF) / 255.0;
            sum += weights[channel] * (c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
        }
        return sum;
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Before any click the e-mail field is where a user can see it: its edge stands out from the window at 3:1 and its
// placeholder from the field at 4.5:1.
TEST_F(LoginEndToEnd, TheEmailFieldAndItsPlaceholderStandOutBeforeAnyClick) {
    auto launched = fnd::Process::launch(options({loginWindowProgram().string(), report_}), {});
    ASSERT_TRUE(launched) << "the login window's test program could not be started";
    running_ = *launched;
    ASSERT_TRUE(XvfbDisplay::waitFor([&] { return shownWindow() || hasReported("no-") || !running_->isRunning(); }));
    if (hasReported("no-login-window")) {
        FAIL() << "OVLoginStartup::install() registered no \"OVLoginUIViewController\": a stand-in would answer";
    }
    const std::optional<ShownWindow> shown = shownWindow();
    ASSERT_TRUE(shown && shown->emailX >= 0) << "the login window showed no e-mail field: " << readText(report_);
    std::string login;
    ASSERT_TRUE(XvfbDisplay::waitFor(
        [&] { return !(login = windowOfSize(kProgramClass, shown->width, shown->height)).empty(); }));
    const auto pixelsOf = [&](const std::string& window, int x, int y, int width, int height) {
        const auto corner = display_->windowInfo(std::stoull(window));
        return corner ? display_->pixelsIn(corner->x + x, corner->y + y, width, height) : std::vector<uint32_t>{};
    };
    // The field and the background below it are judged once drawn.
    ASSERT_FALSE(heldStill([&] { return pixelsOf(login, shown->emailX, shown->emailY, 1, 23); }).empty())
        << "the login window's field never held still";
    screenshot(login, "login-email-field");

    // The window's own background just below the field (28 points high), and the field's middle (no text there).
    const std::vector<uint32_t> below = pixelsOf(login, shown->emailX, shown->emailY + 22, 1, 1);
    const std::vector<uint32_t> column = pixelsOf(login, shown->emailX, shown->emailY, 1, 20);
    ASSERT_EQ(below.size(), 1u);
    ASSERT_EQ(column.size(), 20u);
    const uint32_t background = below[0] & 0xFFFFFF;
    const uint32_t field = column[0] & 0xFFFFFF;
    double edge = 1;
    for (const uint32_t pixel : column) {
        edge = std::max(edge, contrast(pixel & 0xFFFFFF, background));
    }
    EXPECT_GE(edge, 3.0) << "nothing between the field's middle and the window below it stands out from the window";

    // The placeholder sits at the field's left end: its strongest pixel against the field.
    const int left = std::max(0, shown->emailX - 220);
    const std::vector<uint32_t> text = pixelsOf(login, left, shown->emailY - 9, shown->emailX - left - 40, 18);
    ASSERT_FALSE(text.empty());
    double placeholder = 1;
    for (const uint32_t pixel : text) {
        placeholder = std::max(placeholder, contrast(pixel & 0xFFFFFF, field));
    }
    EXPECT_GE(placeholder, 4.5) << "the placeholder is too faint against the field";
}

TEST_F(LoginEndToEnd, PasswordSignInThroughTheWindowStoresTheAccountAndItsSession) {
    auto launched = fnd::Process::launch(options({loginWindowProgram().string(), report_}), {});
    ASSERT_TRUE(launched) << "the login window's test program could not be started";
    running_ = *launched;
    ASSERT_TRUE(XvfbDisplay::waitFor([&] { return shownWindow() || hasReported("no-") || !running_->isRunning(); }));
    if (hasReported("no-login-window")) {
        FAIL() << "OVLoginStartup::install() registered no \"OVLoginUIViewController\": a stand-in would answer";
    }
    const std::optional<ShownWindow> shown = shownWindow();
    ASSERT_TRUE(shown) << "the login window never showed: " << readText(report_)
                       << running_->waitUntilExit().standardError;
    ASSERT_GE(shown->continueX, 0) << "the window shows no e-mail field or continue button";
    std::cout << "reported: " << readText(report_);

    std::string login;
    ASSERT_TRUE(XvfbDisplay::waitFor([&] {
        return !(login = windowOfSize(kProgramClass, shown->width, shown->height)).empty();
    })) << "no window of the program is "
        << shown->width << " x " << shown->height;
    const std::set<std::string> before = windowsOf(kProgramClass);
    ASSERT_EQ(before.size(), 2u) << "the main window and the login window, nothing else";
    std::string mainWindow;
    for (const std::string& window : before) {
        if (window != login) {
            mainWindow = window;
        }
    }
    screenshot(login, "login-window");

    ASSERT_NO_FATAL_FAILURE(clickAt(login, shown->emailX, shown->emailY));
    type(kEmail);
    ASSERT_TRUE(XvfbDisplay::waitFor([&] { return hasReported("continue-enabled") || !running_->isRunning(); }))
        << "the typed e-mail never enabled Continue";
    ASSERT_NO_FATAL_FAILURE(clickAt(login, shown->continueX, shown->continueY));
    ASSERT_TRUE(server_.waitFor([&] { return server_.count(kCheckUserPath) >= 1 || !running_->isRunning(); }))
        << "the account was never checked";
    // The check's answer moves the window on to the password screen, whose field takes the keyboard.
    ASSERT_TRUE(XvfbDisplay::waitFor([&] { return hasReported("stage 4") || !running_->isRunning(); }))
        << "the password screen never showed: " << readText(report_);
    type(kPassword);
    display_->run({"xdotool", "key", "Return"});
    ASSERT_TRUE(server_.waitFor([&] { return server_.count(kLoginPath) >= 1 || !running_->isRunning(); }))
        << "the password was never sent";
    ASSERT_TRUE(XvfbDisplay::waitFor([&] { return hasReported("login-completed") || !running_->isRunning(); }))
        << "the window never finished: " << readText(report_);
    ASSERT_TRUE(XvfbDisplay::waitFor([&] { return windowsOf(kProgramClass) == std::set<std::string>{mainWindow}; }))
        << "the login window stayed on screen";
    screenshot(mainWindow, "signed-in");

    EXPECT_EQ(server_.count(kCheckUserPath), 1u);
    const auto checked = server_.requests(kCheckUserPath);
    ASSERT_FALSE(checked.empty());
    EXPECT_EQ(checked[0].json["email"].stringValue(), kEmail);
    const auto sent = server_.requests(kLoginPath);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].json["email"].stringValue(), kEmail);
    EXPECT_EQ(sent[0].json["password"].stringValue(), kPassword);

    running_->terminate();
    const auto ended = running_->waitUntilExit();
    running_.reset();
    EXPECT_FALSE(ended.timedOut);
    EXPECT_EQ(ended.exitStatus, 0) << "signal " << ended.terminationSignal << "\n" << ended.standardError;

    const LTAccountsManager::AccountList accounts = storedAccounts();
    ASSERT_EQ(accounts.size(), 1u) << "the signed-in account is not among the stored accounts";
    EXPECT_EQ(accounts[0]->userId(), kUserId);
    EXPECT_EQ(accounts[0]->accessToken(), kSession);
    EXPECT_EQ(readText(fnd::UserDefaults::standardUserDefaults()->path()).find(kSession), std::string::npos)
        << "the session is written into the defaults";
}

// The built program with a signed-in account stored in its home.
class LoginProgramEndToEnd : public login::test::LoginDesktopWorld {
protected:
    LoginProgramEndToEnd() : LoginDesktopWorld("orvo-login-program-e2e") {}

    // The forced sign-out's window and, on its completion screen, OK (in the progress screen's Cancel place, which
    // stays disabled there).
    static constexpr int kForcedWidth = 400;
    static constexpr int kForcedHeight = 220;
    static constexpr int kForcedOKX = 135 + 65;
    static constexpr int kForcedOKY = kForcedHeight - (16 + 16);
    // The user's logout window is as big; its confirmation has Cancel and the confirm button side by side, and its
    // progress screen's Cancel (enabled there) stands where the completion screen's OK comes.
    static constexpr int kConfirmX = 210 + 65;
    static constexpr int kButtonY = kForcedOKY;
    static constexpr int kOKX = kForcedOKX;
    // The main window's menu button in the title bar (top-left origin, the window 1100 points wide).
    static constexpr int kMenuButtonX = 1064;
    static constexpr int kMenuButtonY = 25;

    void SetUp() override {
        if (!fs::exists(mainwindowtest::builtProgram())) {
            GTEST_SKIP() << "orvo3d is not built beside the tests: " << mainwindowtest::builtProgram();
        }
        ASSERT_NO_FATAL_FAILURE(LoginDesktopWorld::SetUp());
        if (IsSkipped()) {
            return;
        }
        server_.answerJson(kLogoutPath, fnd::Value{{"status", 1}});
        server_.answerJson(kProfilePath, fnd::Value{{"emailid", "mallory@x.de"}, {"username", "mallory"}});
        ASSERT_NO_FATAL_FAILURE(storeSignedInAccount());
    }

    void TearDown() override {
        for (const auto& program : {running_, forwarding_}) {
            if (program && program->isRunning()) {
                program->terminate();
                program->waitUntilExit();
            }
        }
        if (home_) {
            fnd::test::endBuiltProgramsOfHome(mainwindowtest::builtProgram().parent_path(), home_->path());
        }
        LoginDesktopWorld::TearDown();
    }

    void storeSignedInAccount() {
        useTheProgramsStores();
        auto account = std::make_shared<LTUserAccount>();
        account->setUserId(kUserId);
        account->setEmail(kEmail);
        auto auth = std::make_shared<LTAuthInfo>();
        auth->setAccessToken(kSession);
        account->setAuthInfo(auth);
        LTAccountsManager::shared().add(account);
        ASSERT_EQ(LTAccountsManager::shared().accounts().size(), 1u) << "the account could not be stored";
        // The capture question was answered ("Not Now") on an earlier start: nothing but the account's windows shows.
        fnd::UserDefaults::standardUserDefaults()->setInteger(kCapturePermissionStatusKey, kCaptureDenied);
        fnd::UserDefaults::standardUserDefaults()->synchronize();
        defaultsPath_ = fnd::UserDefaults::standardUserDefaults()->path();
        fnd::UserDefaults::resetStandardUserDefaults();
        ASSERT_NE(readText(defaultsPath_).find(kUserId), std::string::npos)
            << "the account is not in the program's defaults file " << defaultsPath_;
    }

    // Hands the link to the running program through a second start, which must end at once and well.
    void forward(const std::string& link) {
        auto second = fnd::Process::launch(options({mainwindowtest::builtProgram().string(), link}), {});
        ASSERT_TRUE(second) << "the second orvo3d could not be started";
        forwarding_ = *second;
        const auto forwarded = forwarding_->waitUntilExit();
        forwarding_.reset();
        EXPECT_FALSE(forwarded.timedOut);
        EXPECT_EQ(forwarded.exitStatus, 0) << forwarded.standardError;
    }

    // The pixels of a window's area (its own coordinates, top-left origin); empty when it has no place on screen.
    std::vector<uint32_t> pixelsOf(const std::string& window, int x, int y, int width, int height) const {
        const auto corner = display_->windowInfo(std::stoull(window));
        return corner ? display_->pixelsIn(corner->x + x, corner->y + y, width, height) : std::vector<uint32_t>{};
    }

    // The button row's middle once it shows a button other than `before` and holds still; empty when it never
    // does.
    std::vector<uint32_t> settledButtonArea(const std::string& window, const std::vector<uint32_t>& before) const {
        return heldStill([&] { return pixelsOf(window, kOKX - 65, kButtonY - 16, 130, 32); },
                         [&](const std::vector<uint32_t>& now) { return now != before; });
    }

    // The program's one window that is not among `known`; empty while there is none.
    std::string newWindow(const std::set<std::string>& known) const {
        for (const std::string& window : windowsOf(kBuiltClass)) {
            if (!known.count(window)) {
                return window;
            }
        }
        return {};
    }

    std::string defaultsPath_;
    std::shared_ptr<fnd::Process> running_;
    std::shared_ptr<fnd::Process> forwarding_;
};

TEST_F(LoginProgramEndToEnd, ADeviceLogoutFromAnotherStartSignsOutAndAForgedWebLoginChangesNothing) {
    server_.holdAnswers(kLogoutPath);
    auto launched = fnd::Process::launch(options(), {});
    ASSERT_TRUE(launched) << "orvo3d could not be started";
    running_ = *launched;
    std::string mainWindow;
    ASSERT_TRUE(XvfbDisplay::waitFor([&] {
        mainWindow = display_->visibleWindow(kBuiltClass, "Orvo 3D");
        return !mainWindow.empty() || !running_->isRunning();
    }));
    ASSERT_FALSE(mainWindow.empty()) << "the main window did not appear";
    const std::set<std::string> windowsBefore = windowsOf(kBuiltClass);

    // A page forges the web login's callback: no state the program issued, and no login window waiting for it. The
    // invalid-token link after it marks when the program has handled the forged one.
    const size_t tokenRequests = server_.count(AccountServerWorld::kTokenPath);
    ASSERT_NO_FATAL_FAILURE(forward("ltOrvo3D://login.lumentide.com/?session=x&userid=y"));
    ASSERT_NO_FATAL_FAILURE(forward("ltOrvo3D://invalidaccesstoken"));
    ASSERT_TRUE(server_.waitFor([&] { return server_.count(AccountServerWorld::kTokenPath) > tokenRequests; }))
        << "the forwarded links never reached the running program";
    EXPECT_EQ(server_.count(kProfilePath), 0u) << "the forged session was looked up";
    EXPECT_EQ(windowsOf(kBuiltClass), windowsBefore) << "the forged link opened or closed a window";
    EXPECT_NE(readText(defaultsPath_).find(kUserId), std::string::npos) << "the forged link changed the account";
    EXPECT_EQ(readText(defaultsPath_).find("\"y\""), std::string::npos);

    // The service says this device was logged out, and the account server confirms the session has ended: the
    // device-removal alert first.
    server_.answerJson(kProfilePath, fnd::Value{{"status", 1003}});
    ASSERT_NO_FATAL_FAILURE(forward("ltOrvo3D://currentdevicelogout"));
    std::string alert;
    ASSERT_TRUE(XvfbDisplay::waitFor([&] { return !(alert = newWindow(windowsBefore)).empty(); })) << "no alert came";
    screenshot(alert, "device-removal-alert");
    // "Got it" is the alert's default button: Return presses it once the alert has the keyboard.
    ASSERT_TRUE(XvfbDisplay::waitFor([&] {
        return display_->run({"xdotool", "getwindowfocus"}).find(alert) == 0;
    })) << "the alert never took the keyboard";
    display_->run({"xdotool", "key", "Return"});

    // Then the forced sign-out's window, which tells the server and ends on its completion screen.
    std::string forced;
    ASSERT_TRUE(XvfbDisplay::waitFor([&] {
        return !(forced = windowOfSize(kBuiltClass, kForcedWidth, kForcedHeight)).empty();
    })) << "the forced sign-out's window never showed (still on screen: "
        << windowsOf(kBuiltClass).size() << " windows)";
    ASSERT_TRUE(server_.waitFor([&] { return server_.count(kLogoutPath) >= 1 || !running_->isRunning(); }))
        << "the server was never told";
    const auto told = server_.requests(kLogoutPath);
    ASSERT_FALSE(told.empty());
    EXPECT_EQ(told[0].json["userid"].stringValue(), kUserId);
    // The answer is held: the progress screen shows its disabled Cancel where OK will come. Once the answer is let
    // go that place changes, and OK is clicked.
    screenshot(forced, "forced-sign-out");
    const std::vector<uint32_t> progress = settledButtonArea(forced, {});
    ASSERT_FALSE(progress.empty()) << "the progress screen never settled";
    server_.releaseHeld();
    ASSERT_FALSE(settledButtonArea(forced, progress).empty()) << "the completion screen never showed";
    ASSERT_NO_FATAL_FAILURE(clickAt(forced, kForcedOKX, kForcedOKY));
    ASSERT_TRUE(XvfbDisplay::waitFor([&] { return windowsOf(kBuiltClass).count(forced) == 0; }))
        << "the forced sign-out's window never closed";
    EXPECT_EQ(windowsOf(kBuiltClass), std::set<std::string>{mainWindow});
    screenshot(mainWindow, "signed-out");

    running_->terminate();
    const auto ended = running_->waitUntilExit();
    running_.reset();
    EXPECT_FALSE(ended.timedOut);
    EXPECT_TRUE(storedAccounts().empty()) << "the account is still stored after the forced sign-out";
    EXPECT_EQ(ended.exitStatus, 0) << "signal " << ended.terminationSignal << "\n" << ended.standardError;
}

// The user signs out from the title bar's menu: "Sign Out", the confirmation, the server told, OK; after the quit no
// account is stored.
TEST_F(LoginProgramEndToEnd, SignOutFromTheTitleBarMenuRemovesTheAccount) {
    server_.holdAnswers(kLogoutPath);
    auto launched = fnd::Process::launch(options(), {});
    ASSERT_TRUE(launched) << "orvo3d could not be started";
    running_ = *launched;
    std::string mainWindow;
    ASSERT_TRUE(XvfbDisplay::waitFor([&] {
        mainWindow = display_->visibleWindow(kBuiltClass, "Orvo 3D");
        return !mainWindow.empty() || !running_->isRunning();
    }));
    ASSERT_FALSE(mainWindow.empty()) << "the main window did not appear";
    display_->run({"xdotool", "windowactivate", "--sync", mainWindow});
    const std::set<std::string> windowsBefore = windowsOf(kBuiltClass);

    // Active, and where it stays: one click on the menu button opens the menu.
    std::string menu;
    ASSERT_NO_FATAL_FAILURE(clickAt(mainWindow, kMenuButtonX, kMenuButtonY));
    XvfbDisplay::waitFor([&] {
        menu = newWindow(windowsBefore);
        return !menu.empty() || !running_->isRunning();
    });
    ASSERT_FALSE(menu.empty()) << "the title bar's menu did not open";
    screenshot(menu, "title-bar-menu");
    // The menu selects the item whose title is typed.
    type("Sign Out");
    display_->run({"xdotool", "key", "Return"});

    std::string logout;
    ASSERT_TRUE(XvfbDisplay::waitFor([&] {
        return !(logout = windowOfSize(kBuiltClass, kForcedWidth, kForcedHeight)).empty();
    })) << "the logout window never showed";
    screenshot(logout, "sign-out-confirmation");
    const std::vector<uint32_t> confirmation = settledButtonArea(logout, {});
    ASSERT_FALSE(confirmation.empty());
    ASSERT_NO_FATAL_FAILURE(clickAt(logout, kConfirmX, kButtonY));
    ASSERT_TRUE(server_.waitFor([&] { return server_.count(kLogoutPath) >= 1 || !running_->isRunning(); }))
        << "the server was never told";
    // The answer is held: the progress screen shows its Cancel where OK will come. Once the answer is let go that
    // place changes, and OK is clicked.
    const std::vector<uint32_t> cancelShown = settledButtonArea(logout, confirmation);
    ASSERT_FALSE(cancelShown.empty()) << "the progress screen never showed";
    server_.releaseHeld();
    ASSERT_FALSE(settledButtonArea(logout, cancelShown).empty()) << "the completion screen never showed";
    screenshot(logout, "sign-out-completion");
    ASSERT_NO_FATAL_FAILURE(clickAt(logout, kOKX, kButtonY));
    ASSERT_TRUE(XvfbDisplay::waitFor([&] { return windowsOf(kBuiltClass).count(logout) == 0; }))
        << "the logout window stayed";

    running_->terminate();
    const auto ended = running_->waitUntilExit();
    running_.reset();
    EXPECT_FALSE(ended.timedOut);
    EXPECT_EQ(ended.exitStatus, 0) << "signal " << ended.terminationSignal << "\n" << ended.standardError;
    EXPECT_TRUE(storedAccounts().empty()) << "the account is still stored after signing out";
}

} // namespace

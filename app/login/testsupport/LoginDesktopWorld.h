#pragma once

#include "app/accounts/LTAccountsManager.h"
#include "app/accounts/LTUserAccount.h"
#include "app/accounts/testsupport/AccountServerWorld.h"
#include "app/mainwindow/testsupport/BuiltProgram.h"

#include "frameworks/communicator/testsupport/RequestRecorder.h"
#include "platform/audio/hal/testsupport/DesktopTestServer.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Process.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/testsupport/PrivateSessionBus.h"
#include "platform/foundation/testsupport/TemporaryHome.h"
#include "platform/security/FileSecretBackend.h"
#include "platform/security/SecretStore.h"
#include "platform/ui/testsupport/UiTest.h"
#include "platform/ui/testsupport/XvfbDisplay.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace login::test {

// A desktop of the test's own for the login windows: a private X display with openbox, a session bus and a sound
// server (PulseAudio, or PipeWire with its graph), a temporary home, and the built program's bundle with a deployment
// file naming a loopback HTTPS account server (its test authority the anchor). The programs run there see nothing of
// the user's.
class LoginDesktopWorld : public ::testing::Test {
protected:
    using XvfbDisplay = ui::test::XvfbDisplay;

    // A program lives through its start, the steps of a test and its quit on a loaded machine.
    static constexpr double kProgramTimeout = 280.0;

    explicit LoginDesktopWorld(const char* homeName) : homeName_(homeName) {}

    void SetUp() override {
        ORVO_SKIP_WITHOUT_XVFB(XvfbDisplay::WindowManager::Openbox);
        if (!bus_.start()) {
            if (XvfbDisplay::missingIsFailure()) {
                FAIL() << "dbus-daemon could not start a session bus";
            }
            GTEST_SKIP() << "dbus-daemon is not installed: the login desktop test skipped";
        }
        sound_ = std::make_unique<hal::test::DesktopTestServer>();
        ORVO_REQUIRE_DESKTOP_SERVER(*sound_);
        // Made after the sound server's own home, so that this process too reads and writes the programs' home.
        home_ = std::make_unique<fnd::test::TemporaryHome>(homeName_);
        std::string why;
        display_ = XvfbDisplay::start(XvfbDisplay::WindowManager::Openbox, &why);
        ASSERT_TRUE(display_) << why;
        ASSERT_TRUE(keyRepeatOff()) << "the display's key repeat could not be switched off";
        server_.answerJson(accounts::test::AccountServerWorld::kTokenPath, fnd::Value{{"appaccesstoken", "e2e-token"}});
        ASSERT_NO_FATAL_FAILURE(writeBundle());
        mainwindowtest::writeDockQuestionAnswered(*home_);
    }

    void TearDown() override {
        server_.stop();
        sec::SecretStore::setShared(nullptr);
        LTAccountsManager::resetShared();
        fnd::UserDefaults::resetStandardUserDefaults();
        fnd::UserDefaults::setStandardDomain({});
        fnd::Paths::setApplicationName({});
    }

    // On a loaded machine xdotool's release may follow its press later than the server's repeat delay, and the key
    // types twice: the test display repeats no keys. Xlib is opened at run time, as SDL opens it.
    bool keyRepeatOff() const {
        void* xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
        if (!xlib) {
            return false;
        }
        auto open = reinterpret_cast<void* (*)(const char*)>(dlsym(xlib, "XOpenDisplay"));
        auto repeatOff = reinterpret_cast<int (*)(void*)>(dlsym(xlib, "XAutoRepeatOff"));
        auto close = reinterpret_cast<int (*)(void*)>(dlsym(xlib, "XCloseDisplay"));
        void* connection = open && repeatOff && close ? open(display_->name().c_str()) : nullptr;
        if (connection) {
            repeatOff(connection);
            close(connection); // flushes the request; the setting is the server's and stays
        }
        dlclose(xlib);
        return connection != nullptr;
    }

    static std::string readText(const std::string& path) {
        std::ifstream in(path);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // The built program's bundle plus a deployment file naming the loopback server as the account server.
    void writeBundle() {
        bundle_ = home_->file("bundle");
        const std::string placed = mainwindowtest::placeBuiltBundle(bundle_);
        ASSERT_TRUE(placed.empty()) << placed;
        std::string anchors;
        for (const std::string& pem : server_.trustAnchorsPem()) {
            anchors += pem;
        }
        ASSERT_TRUE(fnd::FileSystem::writeAtomically(bundle_ + "/anchor.pem", std::string_view(anchors), 0600).ok());
        const std::string base = server_.url("/").absoluteString();
        const auto entry = [](const std::string& key, const std::string& value) {
            return "<key>" + key + "</key><string>" + value + "</string>";
        };
        const std::string secrets = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>"
                                    "<key>ltAppSecret</key><dict>" +
                                    entry("Standard", accounts::test::AccountServerWorld::kAppSecret) + "</dict>" +
                                    entry("AccountAPI", base) + entry("AccountAPITest", base) +
                                    entry("TrustAnchors", "anchor.pem") + "</dict></plist>";
        ASSERT_TRUE(fnd::FileSystem::writeAtomically(bundle_ + "/Secrets.plist", secrets, 0600).ok());
    }

    // A program on the desktop with the home, the bus, the sound server and the bundle; `arguments` replace the
    // built program's.
    fnd::Process::Options options(std::vector<std::string> arguments = {}) const {
        fnd::Process::Options options = mainwindowtest::programOptions(*home_, "sdl");
        if (!arguments.empty()) {
            options.arguments = std::move(arguments);
        }
        options.environment[fnd::Bundle::kBundleDirEnvironmentKey] = bundle_;
        options.environment["DISPLAY"] = display_->name();
        options.environment["DBUS_SESSION_BUS_ADDRESS"] = bus_.address();
        options.environment["PULSE_SERVER"] = "unix:" + sound_->socketPath();
        // The runtime folder is the home's, where no graph listens: on PipeWire the program is told where the
        // server's own is, as a desktop's runtime folder would hold it, so that it plays into the graph.
        if (sound_->kind() == hal::test::DesktopTestServer::Kind::PipeWire) {
            options.environment["PIPEWIRE_REMOTE"] = sound_->runtimeDirectory() + "/pipewire-0";
        }
        options.timeout = kProgramTimeout;
        return options;
    }

    // The visible windows of the program with that X class name.
    std::set<std::string> windowsOf(const std::string& className) const {
        std::istringstream found(display_->run({"xdotool", "search", "--onlyvisible", "--classname", className}));
        std::set<std::string> windows;
        for (std::string id; found >> id;) {
            windows.insert(id);
        }
        return windows;
    }

    std::pair<int, int> sizeOf(const std::string& window) const {
        std::istringstream printed(display_->run({"xdotool", "getwindowgeometry", "--shell", window}));
        std::pair<int, int> size;
        for (std::string line; std::getline(printed, line);) {
            if (line.rfind("WIDTH=", 0) == 0) {
                size.first = std::atoi(line.c_str() + 6);
            } else if (line.rfind("HEIGHT=", 0) == 0) {
                size.second = std::atoi(line.c_str() + 7);
            }
        }
        return size;
    }

    // The visible window of the program with that size; empty when there is none.
    std::string windowOfSize(const std::string& className, int width, int height) const {
        for (const std::string& window : windowsOf(className)) {
            if (sizeOf(window) == std::make_pair(width, height)) {
                return window;
            }
        }
        return {};
    }

    // A left click at a point of a window, in its own coordinates (top-left origin, as X counts).
    void clickAt(const std::string& window, int x, int y) const {
        const auto corner = display_->windowInfo(std::stoull(window));
        ASSERT_TRUE(corner) << "the window " << window << " has no place on the screen";
        display_->run({"xdotool", "mousemove", "--sync", std::to_string(corner->x + x), std::to_string(corner->y + y),
                       "click", "1"});
    }

    void type(const std::string& text) const { display_->run({"xdotool", "type", "--delay", "40", text}); }

    // A window as a PNG for a person to look at, left with the test's output.
    void screenshot(const std::string& window, const std::string& name) const {
        const auto corner = display_->windowInfo(std::stoull(window));
        const auto [width, height] = sizeOf(window);
        if (!corner || width <= 0 || height <= 0) {
            return;
        }
        const std::string path = ui::test::UiTest::outputPath("login-end-to-end-" + name + ".png");
        EXPECT_TRUE(display_->writePNG(corner->x, corner->y, width, height, path)) << path;
        std::cout << "screenshot: " << path << "\n";
    }

    // This process reads and writes the program's own stores: its defaults domain and its file of secrets (the
    // private bus has no keyring, so the program keeps its secrets in that file).
    void useTheProgramsStores() {
        fnd::Paths::setApplicationName(ORVO_APPLICATION_NAME);
        fnd::UserDefaults::setStandardDomain(ORVO_BUNDLE_IDENTIFIER);
        fnd::UserDefaults::resetStandardUserDefaults();
        sec::SecretStore::setShared(std::make_shared<sec::SecretStore>(
            std::make_unique<sec::FileSecretBackend>(fnd::Paths::applicationSupport())));
        LTAccountsManager::resetShared();
    }

    // The stored accounts as the program's next start reads them.
    LTAccountsManager::AccountList storedAccounts() {
        useTheProgramsStores();
        LTAccountsManager::AccountList accounts;
        LTAccountsManager::shared().loadAccountsWithCompletion([&](const auto& loaded) { accounts = loaded; });
        return accounts;
    }

    std::string homeName_;
    fnd::test::PrivateSessionBus bus_;
    std::unique_ptr<hal::test::DesktopTestServer> sound_;
    // After the sound server: it goes first, giving the process's home back to the sound server's, which then
    // gives back the test runner's.
    std::unique_ptr<fnd::test::TemporaryHome> home_;
    std::unique_ptr<XvfbDisplay> display_;
    comm::test::RequestRecorder server_{comm::test::RequestRecorder::Transport::Https};
    std::string bundle_;
};

} // namespace login::test

// The built program as a user starts it, on a private X display with openbox and a session bus of the test's own,
// with its deployment file naming a loopback HTTPS account server (its test authority the anchor) and the Facebook
// sign-in's settings. A signed-in account stored without an e-mail address gets it at launch: the profile is asked
// for once and "Email" is stored, as the account store read after the quit shows. A second start with a forged
// Facebook redirect hands the link to the running program, where no sign-in waits for it: no profile request goes
// to the social network, no social login to the account server, the account stays as it was and the main window
// looks the same (before and after screenshots are left with the test's output).

#include "app/accounts/LTAccountsManager.h"
#include "app/accounts/LTAuthInfo.h"
#include "app/accounts/LTUserAccount.h"
#include "app/accounts/testsupport/AccountServerWorld.h"
#include "app/mainwindow/testsupport/BuiltProgram.h"
#include "platform/foundation/testsupport/BuiltProgramsOfHome.h"

#include "frameworks/communicator/testsupport/RequestRecorder.h"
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

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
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

// The program lives through the whole test: its start, the prefetch, two forwarded links and the quit.
constexpr double kProgramTimeout = 280.0;
constexpr const char* kProfilePath = "/users/userinfo";
constexpr const char* kSocialLoginPath = "/users/sociallogin/";
constexpr const char* kGraphProfilePath = "/graph/me";
constexpr const char* kUserId = "u-7";
constexpr const char* kSession = "sess-e2e";
constexpr const char* kEmail = "alice@x.de";
constexpr const char* kFacebookRedirect = "ltOrvo3D://fblogin/callback";

std::string readText(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class AccountsOnDesktopEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(mainwindowtest::builtProgram())) {
            GTEST_SKIP() << "orvo3d is not built beside the tests: " << mainwindowtest::builtProgram();
        }
        ORVO_SKIP_WITHOUT_XVFB(XvfbDisplay::WindowManager::Openbox);
        if (!bus_.start()) {
            if (XvfbDisplay::missingIsFailure()) {
                FAIL() << "dbus-daemon could not start a session bus";
            }
            GTEST_SKIP() << "dbus-daemon is not installed: the accounts' desktop test skipped";
        }
        std::string why;
        display_ = XvfbDisplay::start(XvfbDisplay::WindowManager::Openbox, &why);
        ASSERT_TRUE(display_) << why;

        server_.answerJson(AccountServerWorld::kTokenPath, fnd::Value{{"appaccesstoken", "e2e-token"}});
        server_.answerJson(kProfilePath, fnd::Value{{"emailid", kEmail}, {"username", "alice"}});
        server_.answerJson(kGraphProfilePath, fnd::Value{{"id", "666"}, {"email", "mallory@x.de"}});
        server_.answerJson(kSocialLoginPath, fnd::Value{{"status", 1}, {"session", "evil"}, {"userid", "u-evil"}});
        ASSERT_NO_FATAL_FAILURE(writeBundle());
        mainwindowtest::writeDockQuestionAnswered(home_);
        ASSERT_NO_FATAL_FAILURE(storeAccountWithoutEmail());
    }

    void TearDown() override {
        for (const auto& program : {running_, forwarding_}) {
            if (program && program->isRunning()) {
                program->terminate();
                program->waitUntilExit();
            }
        }
        fnd::test::endBuiltProgramsOfHome(mainwindowtest::builtProgram().parent_path(), home_.path());
        server_.stop();
        sec::SecretStore::setShared(nullptr);
        LTAccountsManager::resetShared();
        fnd::UserDefaults::resetStandardUserDefaults();
        fnd::UserDefaults::setStandardDomain({});
        fnd::Paths::setApplicationName({});
    }

    // The built program's bundle plus a deployment file: the loopback server as the account server and as the
    // social network's dialog and profile API, with the Facebook application and redirect.
    void writeBundle() {
        bundle_ = home_.file("bundle");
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
        const std::string secrets =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>"
            "<key>ltAppSecret</key><dict>" +
            entry("Standard", AccountServerWorld::kAppSecret) + "</dict>" + entry("AccountAPI", base) +
            entry("AccountAPITest", base) + entry("TrustAnchors", "anchor.pem") +
            entry("FacebookAppId", "123456789012345") + entry("FacebookRedirectURI", kFacebookRedirect) +
            entry("FacebookDialogURL", server_.url("/dialog/oauth").absoluteString()) +
            entry("FacebookGraphURL", server_.url("/graph").absoluteString()) + "</dict></plist>";
        ASSERT_TRUE(fnd::FileSystem::writeAtomically(bundle_ + "/Secrets.plist", secrets, 0600).ok());
    }

    // This process reads and writes the program's own stores: its defaults domain and its file of secrets (the
    // private bus has no keyring, so the program keeps its secrets in that file too).
    void useTheProgramsStores() {
        fnd::Paths::setApplicationName(ORVO_APPLICATION_NAME);
        fnd::UserDefaults::setStandardDomain(ORVO_BUNDLE_IDENTIFIER);
        fnd::UserDefaults::resetStandardUserDefaults();
        sec::SecretStore::setShared(std::make_shared<sec::SecretStore>(
            std::make_unique<sec::FileSecretBackend>(fnd::Paths::applicationSupport())));
        LTAccountsManager::resetShared();
    }

    void storeAccountWithoutEmail() {
        useTheProgramsStores();
        auto account = std::make_shared<LTUserAccount>();
        account->setUserId(kUserId);
        auto auth = std::make_shared<LTAuthInfo>();
        auth->setAccessToken(kSession);
        account->setAuthInfo(auth);
        LTAccountsManager::shared().add(account);
        ASSERT_EQ(LTAccountsManager::shared().accounts().size(), 1u) << "the account could not be stored";
        defaultsPath_ = fnd::UserDefaults::standardUserDefaults()->path();
        fnd::UserDefaults::resetStandardUserDefaults();
        ASSERT_NE(readText(defaultsPath_).find(kUserId), std::string::npos)
            << "the account is not in the program's defaults file " << defaultsPath_;
    }

    // The stored accounts as the next start of the program will read them.
    LTAccountsManager::AccountList storedAccounts() {
        useTheProgramsStores();
        LTAccountsManager::AccountList accounts;
        LTAccountsManager::shared().loadAccountsWithCompletion([&](const auto& loaded) { accounts = loaded; });
        return accounts;
    }

    fnd::Process::Options options(const std::vector<std::string>& links = {}) const {
        fnd::Process::Options options = mainwindowtest::programOptions(home_, "sdl");
        options.environment[fnd::Bundle::kBundleDirEnvironmentKey] = bundle_;
        options.environment["DISPLAY"] = display_->name();
        options.environment["DBUS_SESSION_BUS_ADDRESS"] = bus_.address();
        options.arguments.insert(options.arguments.end(), links.begin(), links.end());
        options.timeout = kProgramTimeout;
        return options;
    }

    // Hands the link to the running program through a second start, which must end at once and well.
    void forward(const std::string& link) {
        auto second = fnd::Process::launch(options({link}), {});
        ASSERT_TRUE(second) << "the second orvo3d could not be started";
        forwarding_ = *second;
        const auto forwarded = forwarding_->waitUntilExit();
        forwarding_.reset();
        EXPECT_FALSE(forwarded.timedOut);
        EXPECT_EQ(forwarded.exitStatus, 0) << forwarded.standardError;
    }

    struct Geometry {
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
    };
    // The window's corner (as xwininfo gives it) and size (xdotool's); nullopt when either cannot tell.
    std::optional<Geometry> geometryOf(const std::string& window) const {
        const auto corner = display_->windowInfo(std::stoull(window));
        std::istringstream printed(display_->run({"xdotool", "getwindowgeometry", "--shell", window}));
        Geometry geometry;
        for (std::string line; std::getline(printed, line);) {
            if (line.rfind("WIDTH=", 0) == 0) {
                geometry.width = std::atoi(line.c_str() + 6);
            } else if (line.rfind("HEIGHT=", 0) == 0) {
                geometry.height = std::atoi(line.c_str() + 7);
            }
        }
        if (!corner || geometry.width <= 0 || geometry.height <= 0) {
            return std::nullopt;
        }
        geometry.x = corner->x;
        geometry.y = corner->y;
        return geometry;
    }

    // The program's visible windows (the main window, and any prompt it shows at start).
    std::set<std::string> programWindows() const {
        std::set<std::string> windows;
        std::istringstream found(display_->run({"xdotool", "search", "--onlyvisible", "--classname", "orvo3d"}));
        for (std::string id; found >> id;) {
            windows.insert(id);
        }
        return windows;
    }

    // The main window's pixels, also left as a PNG for a person to look at.
    std::vector<uint32_t> shot(const std::string& window, const std::string& name) const {
        const std::optional<Geometry> at = geometryOf(window);
        if (!at) {
            return {};
        }
        const std::string path = ui::test::UiTest::outputPath("accounts-end-to-end-" + name + ".png");
        EXPECT_TRUE(display_->writePNG(at->x, at->y, at->width, at->height, path)) << path;
        std::cout << "screenshot: " << path << "\n";
        return display_->pixelsIn(at->x, at->y, at->width, at->height);
    }

    fnd::test::TemporaryHome home_{"orvo-accounts-desktop-e2e"};
    fnd::test::PrivateSessionBus bus_;
    std::unique_ptr<XvfbDisplay> display_;
    comm::test::RequestRecorder server_{comm::test::RequestRecorder::Transport::Https};
    std::string bundle_;
    std::string defaultsPath_;
    std::shared_ptr<fnd::Process> running_;
    std::shared_ptr<fnd::Process> forwarding_;
};

TEST_F(AccountsOnDesktopEndToEnd, AMissingEmailIsFetchedOnceAndAForgedSocialRedirectChangesNothing) {
    auto launched = fnd::Process::launch(options(), {});
    ASSERT_TRUE(launched) << "orvo3d could not be started";
    running_ = *launched;

    std::string window;
    ASSERT_TRUE(XvfbDisplay::waitFor([&] {
        window = display_->visibleWindow("orvo3d", "Orvo 3D");
        return !window.empty() || !running_->isRunning();
    }));
    ASSERT_FALSE(window.empty()) << "the main window did not appear";

    // The launch's prefetch asks for the profile and stores its e-mail in the account's entry.
    ASSERT_TRUE(server_.waitFor([&] { return server_.count(kProfilePath) >= 1 || !running_->isRunning(); }))
        << "the profile was never asked for";
    ASSERT_TRUE(running_->isRunning()) << "the program ended at start";
    ASSERT_TRUE(XvfbDisplay::waitFor([&] { return readText(defaultsPath_).find(kEmail) != std::string::npos; }))
        << "the fetched e-mail was never stored";
    const auto profileAsked = server_.requests(kProfilePath);
    ASSERT_EQ(profileAsked.size(), 1u);
    EXPECT_EQ(profileAsked[0].json["userid"].stringValue(), kUserId);
    EXPECT_EQ(profileAsked[0].json["session"].stringValue(), kSession);
    const size_t tokenRequests = server_.count(AccountServerWorld::kTokenPath);
    const std::set<std::string> windowsBefore = programWindows();
    const std::vector<uint32_t> before = shot(window, "before-forged-redirect");
    ASSERT_FALSE(before.empty()) << "the main window could not be read";

    // A page forges the Facebook redirect (a token and a state of its own). The invalid-token link after it is the
    // test's marker: once its token request arrives, the program has handled the forged link before it.
    ASSERT_NO_FATAL_FAILURE(forward(std::string(kFacebookRedirect) +
                                    "#access_token=forged&state=0123456789abcdef0123456789abcdef"));
    ASSERT_NO_FATAL_FAILURE(forward("ltOrvo3D://invalidaccesstoken"));
    ASSERT_TRUE(server_.waitFor([&] { return server_.count(AccountServerWorld::kTokenPath) > tokenRequests; }))
        << "the forwarded links never reached the running program";
    EXPECT_EQ(server_.count(kGraphProfilePath), 0u) << "the forged token was used";
    EXPECT_EQ(server_.count(kSocialLoginPath), 0u) << "the forged redirect signed somebody in";
    EXPECT_EQ(server_.count(kProfilePath), 1u) << "the profile is asked for once";

    const std::vector<uint32_t> after = shot(window, "after-forged-redirect");
    ASSERT_EQ(after.size(), before.size()) << "the main window changed its size";
    size_t changed = 0;
    for (size_t i = 0; i < before.size(); ++i) {
        changed += before[i] != after[i] ? 1 : 0;
    }
    EXPECT_LE(changed, before.size() / 100) << changed << " of " << before.size() << " pixels changed";
    EXPECT_EQ(programWindows(), windowsBefore) << "the forged redirect opened or closed a window";

    running_->terminate();
    const auto ended = running_->waitUntilExit();
    running_.reset();
    EXPECT_FALSE(ended.timedOut);
    EXPECT_EQ(ended.exitStatus, 0) << ended.standardError;

    const LTAccountsManager::AccountList accounts = storedAccounts();
    ASSERT_EQ(accounts.size(), 1u) << "the forged redirect added or removed an account";
    EXPECT_EQ(accounts[0]->userId(), kUserId);
    EXPECT_EQ(accounts[0]->email(), kEmail);
    EXPECT_EQ(accounts[0]->accessToken(), kSession);
}

} // namespace

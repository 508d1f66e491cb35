// Writes the sign-in and sign-out looks as PNG files for a person to look at, on the headless window server: the
// login window's screens (stages 0 to 7 and 10, each without and with an error message, "Stage<n>" and
// "Stage<n>Message") and its progress overlay, the six-box code field (empty, part typed, complete), both screens of
// the e-mail code window, the sign-out window's confirmation, progress, result and error, the forced sign-out's
// progress and completion, and the three account alerts. The account server is the loopback test server; nothing is
// written outside the folder but the test world's own temporary home. Usage: orvo_login_gallery <folder>

#include "app/accounts/LTAPIFactory.h"
#include "app/accounts/LTAccountsManager.h"
#include "app/accounts/LTAuthInfo.h"
#include "app/accounts/LTUserAccount.h"
#include "app/accounts/OVAPIPrevalidationService.h"
#include "app/accounts/OVAPITokenService.h"
#include "app/accounts/OVProfileController.h"
#include "app/accounts/testsupport/AccountServerWorld.h"
#include "app/alerts/OVAlerts.h"
#include "app/controls/OVChildWindow.h"
#include "app/controls/OVCustomTextSegment.h"
#include "app/login/OVFBCustomWindow.h"
#include "app/login/OVFBOTPLoginUIController.h"
#include "app/login/OVForceLogoutAction.h"
#include "app/login/OVLoginStage.h"
#include "app/login/OVLoginUIViewController.h"
#include "app/login/OVLogoutAction.h"
#include "app/login/OVSegmentedTextFieldViewController.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Process.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/HeadlessWindowServer.h"
#include "platform/ui/Window.h"
#include "platform/ui/testsupport/GalleryLook.h"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

namespace {

using accounts::test::AccountServerWorld;

// Used both to set the server's answer and to hold or count the requests for it, so these must
// name the same path.
constexpr const char* kLogoutPath = "/users/logout/";

// A headless application with the program's pictures, fonts and texts, the loopback account server, a token service
// and request gate of its own, a signed-in account and a main window for the windows to sit on.
class World {
public:
    // Finds the bundle from the program's own place: /opt/orvo/bin/orvo_login_gallery loses its
    // last two components and gives /opt/orvo/share/orvo3d. If that folder exists it replaces a
    // bundle folder already named in the environment; if not, the environment stays as it was.
    // This comes first, before the application is made.
    explicit World(std::string folder) : folder_(std::move(folder)) {
        const std::string bundle =
            fnd::Paths::deletingLastComponent(fnd::Paths::deletingLastComponent(fnd::Process::executablePath())) +
            "/share/orvo3d";
        if (fnd::FileSystem::isDirectory(bundle)) {
            setenv(fnd::Bundle::kBundleDirEnvironmentKey, bundle.c_str(), 1);
        }
        server_ = std::make_unique<AccountServerWorld>();
        app_ = std::make_shared<ui::Application>(std::make_unique<ui::HeadlessWindowServer>());
        // The windows made below and the alerts work through the shared application, so it is
        // installed before the main window.
        ui::Application::setShared(app_);
        server_->answerTokens({fnd::Value{{"appaccesstoken", "tok-gallery"}}});
        tokens_ = std::make_shared<OVAPITokenService>(OVConfig::Build{});
        tokens_->setIdentitySource([] {
            return OVAPITokenService::Identity{"com.lumentide.orvo3dweb", "C02GALLERY01", "gallery-device", "orvo3d",
                                               std::nullopt};
        });
        gate_ = std::make_unique<OVAPIPrevalidationService>(tokens_);
        mainWindow = std::make_shared<ui::Window>(ui::Rect(200, 150, 900, 600), ui::Window::kTitled);
        mainWindow->makeKeyAndOrderFront();
    }
    // Takes things down in the reverse of their making: the window closes while the application is
    // still the shared one, and the gate goes before the token service it was built on. The member
    // app_ still holds the application after the shared pointer is cleared.
    ~World() {
        mainWindow->close();
        gate_.reset();
        tokens_.reset();
        server_.reset();
        ui::Application::setShared(nullptr);
    }
    // Links given out by this object point at its gate and its accounts, so a World stays in one
    // place.
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    comm::test::RequestRecorder& server() { return server_->server(); }

    // Adds a further account on each call; the sign-out looks use a new user id each time, so no
    // run depends on what an earlier one left in the store.
    std::shared_ptr<LTUserAccount> signIn(const std::string& userId, const std::string& session) {
        auto made = std::make_shared<LTUserAccount>();
        made->setUserId(userId);
        made->setEmail("erin@example.com");
        auto auth = std::make_shared<LTAuthInfo>();
        auth->setAccessToken(session);
        made->setAuthInfo(auth);
        accounts.add(made);
        return made;
    }

    // Borrows the gate, so an action holding these links must be finished before the World is
    // destroyed.
    OVLogoutActionRequest::Links requestLinks() {
        return {gate_.get(), [] { return OVProfileController::make(); }, tokens_};
    }

    OVFBOTPLoginUIController::Links codeLinks() {
        return {gate_.get(), [] { return OVProfileController::make(); }};
    }

    OVLoginUIViewController::Dependencies loginDependencies() {
        OVLoginUIViewController::Dependencies dependencies = OVLoginUIViewController::standardDependencies();
        dependencies.gate = gate_.get();
        dependencies.makeProfileController = [] { return OVProfileController::make(); };
        dependencies.openURL = [](const std::string&) { return true; };
        return dependencies;
    }

    // Draws the window and writes it; false (said on standard error) when it could not.
    bool save(ui::Window* window, const std::string& name) {
        // A controller may have no window to give, so null is accepted here and counts as a failed
        // picture rather than a crash.
        if (!window) {
            std::fprintf(stderr, "%s: no window to draw\n", name.c_str());
            return false;
        }
        // Draws at once, so that the picture holds the state set just before and needs no turn of
        // the main loop.
        window->display();
        return ui::test::GalleryLook::write(*window, folder_ + "/" + name + ".png");
    }

    // Runs the main loop, the manual clock moving on a little each turn so that fades and delays end too; says on
    // standard error what it waited for in vain.
    bool pumpUntil(const char* what, const std::function<bool()>& condition) {
        // The clock moves 0.05 before each check, so 20 turns carry it one second on, however long
        // they really take. The condition may be called many times and should only look at state.
        const bool reached = AccountServerWorld::pumpUntil([&] {
            server_->clock().advance(0.05);
            return condition();
        });
        if (!reached) {
            std::fprintf(stderr, "waited in vain: %s\n", what);
        }
        return reached;
    }

    LTAccountsManager accounts;
    std::shared_ptr<ui::Window> mainWindow;

private:
    std::string folder_;
    std::unique_ptr<AccountServerWorld> server_;
    std::shared_ptr<ui::Application> app_;
    std::shared_ptr<OVAPITokenService> tokens_;
    std::unique_ptr<OVAPIPrevalidationService> gate_;
};

// Each screen as the stage stack shows it, then with the server's failure under it; then the progress overlay.
bool loginWindow(World& world) {
    // The layouts are registered before the controller is made and shown.
    OVLoginUIViewController::registerNibs();
    auto login = OVLoginUIViewController::make(world.loginDependencies());
    login->setScreenTitle("Internet radio");
    login->setScreenDescription("Sign in to listen to thousands of stations.");
    login->showLoginWindowWithFrame({140, 130, 820, 540});
    // A bare pointer to a window the controller owns; it is used only while login is alive.
    ui::Window* window = login->loginWindow().get();
    if (!window) {
        std::fprintf(stderr, "the login window has no layout\n");
        return false;
    }
    using Stage = OVLoginStage;
    // Results are gathered with &=, which still evaluates its right side, so one failed picture
    // does not keep the later ones from being drawn.
    bool ok = true;
    for (Stage stage : {Stage::eInitialScreen, Stage::eInitialSignupScreen, Stage::eCreateAccountScreen,
                        Stage::eAccountCallbackScreen, Stage::eLoginScreen, Stage::eFacebookLoginScreen,
                        Stage::eGoogleLoginScreen, Stage::eEmailVerifiedScreen, Stage::eOTPLoginScreen}) {
        // The initial screen is already up when the window is shown. The other eight are pushed in
        // turn on the same stack, and none is popped in between.
        if (stage != Stage::eInitialScreen) {
            login->addScreen(stage);
        }
        // The name carries the stage's number, so stage 10 gives Stage10 and Stage10Message.
        // Changing the enum's values would rename the pictures.
        const std::string name = "Stage" + std::to_string(static_cast<uint64_t>(stage));
        ok &= world.save(window, name);
        // The plain picture is taken before the error is handed over, as the message is drawn on
        // the same screen.
        login->handleError(fnd::Error(LTAPIFactory::apiServerErrorDomainKey(), 500));
        ok &= world.save(window, name + "Message");
    }
    // The loop ends on the code screen, so the login screen is pushed again to lie under the
    // overlay.
    login->addScreen(Stage::eLoginScreen);
    login->showProgressWithMessage("Continue in your browser");
    ok &= world.save(window, "ProgressOverlay");
    login->closeLoginWindow();
    return ok;
}

// Types through the window server instead of setting the boxes' values, so the pictures show what
// real key input does. Only the first box is given the keyboard; the later digits depend on the
// field passing it along.
bool codeField(World& world) {
    auto window = std::make_shared<OVChildWindow>(ui::Rect(300, 300, 340, 84), ui::Window::kBorderless);
    window->setBackgroundColor(ui::Color::rgb(27 / 255.0, 28 / 255.0, 32 / 255.0));
    auto field = std::make_shared<OVSegmentedTextFieldViewController>();
    field->view()->setFrameOrigin({20, 20});
    window->contentView()->addSubview(field->view());
    window->makeKeyAndOrderFront();
    bool ok = world.save(window.get(), "CodeFieldEmpty");
    // A cast to a reference throws if the shared application runs on another kind of window
    // server; World installs the headless one.
    auto& server = dynamic_cast<ui::HeadlessWindowServer&>(ui::Application::shared().windowServer());
    window->makeFirstResponder(field->segment1.get());
    for (const char* digit : {"4", "8", "1"}) {
        server.typeText(digit);
    }
    ok &= world.save(window.get(), "CodeFieldPartlyTyped");
    for (const char* digit : {"5", "9", "2"}) {
        server.typeText(digit);
    }
    ok &= world.save(window.get(), "CodeFieldComplete");
    window->close();
    return ok;
}

// Walks the window through its states by calling the controller's own handlers, so no code has to
// be mailed or typed. The calls build on each other: the code screen must be up before the
// wrong-code and limit looks can be shown on it.
bool emailCodeWindow(World& world) {
    auto controller = OVFBOTPLoginUIController::make(world.codeLinks());
    if (!controller) {
        std::fprintf(stderr, "the e-mail code window has no layout\n");
        return false;
    }
    controller->validateFacebookLoginWithParentWindow(
        *world.mainWindow, [] {}, [](bool, auto, auto) {});
    bool ok = world.save(controller->otpWindow.get(), "EmailCodeAddress");
    // The server mailed a code: the second screen.
    controller->didSendOTP();
    ok &= world.save(controller->otpWindow.get(), "EmailCodeEntry");
    controller->didEnterWrongOTP(1);
    ok &= world.save(controller->otpWindow.get(), "EmailCodeWrongEntry");
    controller->didReachWrongOTPLimit();
    ok &= world.save(controller->otpWindow.get(), "EmailCodeLimitReached");
    controller->closeOTPVerification(nullptr);
    // The same main window carries the sign-out windows next, so the sheet has to be gone before
    // this returns.
    world.pumpUntil("the e-mail code window closed", [&] { return !controller->isSheetShown(); });
    return ok;
}

// Whether the sign-out window shows what the server answered.
bool showsResult(const OVLogoutAction& action) {
    return (action.statusView && action.statusView->window()) || (action.errorView && action.errorView->window());
}

// Two runs with the same links: one that succeeds, stopped halfway for the progress picture, and
// one that the server refuses. Each waits for its completion before going on, since the callbacks
// write to the local done.
bool logoutWindows(World& world) {
    OVLogoutAction::Links links;
    links.request = world.requestLinks();
    links.accounts = &world.accounts;
    links.mainWindow = [&world] { return world.mainWindow; };
    // Fixed to true, so the looks do not depend on the network of the machine that draws them.
    links.isInternetReachable = [] { return true; };

    bool ok = true;
    bool done = false;
    auto action = OVLogoutAction::make(links);
    action->handleLogoutAction(world.signIn("u-42", "sess-42"), [&](bool) { done = true; });
    ok &= world.save(action->logoutWindow.get(), "LogoutConfirm");
    world.server().answerJson(kLogoutPath, fnd::Value{{"status", 1}});
    // Holding the answer keeps the progress screen up until its picture is taken. It is set before
    // the sign-out proceeds, or the answer could come first.
    world.server().holdAnswers(kLogoutPath);
    action->proceedLogoutAction(nullptr);
    // One request is enough here because no earlier look has asked for this path.
    world.pumpUntil("the logout request", [&] { return world.server().count(kLogoutPath) >= 1; });
    ok &= world.save(action->logoutWindow.get(), "LogoutProgress");
    world.server().releaseHeld();
    world.pumpUntil("the logout answer", [&] { return showsResult(*action); });
    ok &= world.save(action->logoutWindow.get(), "LogoutDone");
    action->closeLogoutWindowAction(nullptr);
    world.pumpUntil("the logout completion", [&] { return done; });

    // The server fails: the error screen, and the account stays.
    world.server().answerJson(kLogoutPath, fnd::Value{{"status", 500}});
    // Cleared for the second run; left true, the last wait would end at once.
    done = false;
    auto failing = OVLogoutAction::make(links);
    failing->handleLogoutAction(world.signIn("u-43", "sess-43"), [&](bool) { done = true; });
    // No answer is held this time, as the progress screen has its picture already.
    failing->proceedLogoutAction(nullptr);
    world.pumpUntil("the failing logout's answer", [&] { return showsResult(*failing); });
    ok &= world.save(failing->logoutWindow.get(), "LogoutError");
    failing->closeLogoutWindowAction(nullptr);
    world.pumpUntil("the failing logout's completion", [&] { return done; });
    return ok;
}

// Unlike the ordinary sign-out there is no confirmation to pass: handleLogoutAction sends the
// request itself, so the answer and the hold must be in place before it is called.
bool forcedLogoutWindow(World& world) {
    OVForceLogoutAction::Links links;
    links.request = world.requestLinks();
    links.accounts = &world.accounts;
    links.mainWindow = [&world] { return world.mainWindow; };

    bool done = false;
    // The server has counted the earlier sign-outs, so the wait is for a rise above this number:
    // with 2 counted before, it ends at 3.
    const size_t asked = world.server().count(kLogoutPath);
    world.server().answerJson(kLogoutPath, fnd::Value{{"status", 1}});
    world.server().holdAnswers(kLogoutPath);
    auto action = OVForceLogoutAction::make(links);
    action->handleLogoutAction(world.signIn("u-44", "sess-44"), [&] { done = true; });
    world.pumpUntil("the forced logout request", [&] { return world.server().count(kLogoutPath) > asked; });
    bool ok = world.save(action->logoutWindow.get(), "ForcedLogoutProgress");
    world.server().releaseHeld();
    world.pumpUntil("the forced logout's completion screen", [&] { return action->isShowingCompletion(); });
    ok &= world.save(action->logoutWindow.get(), "ForcedLogoutDone");
    action->closeLogoutWindowAction(nullptr);
    world.pumpUntil("the forced logout's completion", [&] { return done; });
    return ok;
}

// Runs one alert, writes its window once it is up and closes it.
bool accountAlert(World& world, const std::string& name, const std::function<int64_t()>& run) {
    // Stays false unless the block has run and written its picture.
    bool ok = false;
    fnd::RunLoop::main().perform(
        [&] {
            ui::Window* alert = ui::Application::shared().modalWindow();
            ok = world.save(alert, name);
            if (alert) {
                alert->performClose();
            } else {
                // Without a window there is nothing to close, so the modal loop is ended directly;
                // otherwise run would not return.
                ui::Application::shared().abortModal();
            }
        },
        {fnd::kModalPanelRunLoopMode});
    run();
    return ok;
}

} // namespace

// Exit status 2 means wrong usage, 1 a folder that could not be made or a picture that failed, 0
// that the looks were written.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    if (!fnd::FileSystem::createDirectories(folder)) {
        std::fprintf(stderr, "cannot make %s\n", folder.c_str());
        return 1;
    }
    bool ok = true;
    {
        // The inner block destroys the World, and with it the shared application, before main
        // returns.
        World world(folder);
        // As inside the functions, &= runs each step even after a failure. The ordinary sign-out
        // goes before the forced one, because it counts its first request from zero.
        ok &= loginWindow(world);
        ok &= codeField(world);
        ok &= emailCodeWindow(world);
        ok &= logoutWindows(world);
        ok &= forcedLogoutWindow(world);
        ok &= accountAlert(world, "AlertUserBlocked", [] { return OVAlerts::OVUserBlockedErrorNotification(); });
        ok &= accountAlert(world, "AlertInvalidSession",
                           [] { return OVAlerts::OVInvalidLoginSessionErrorNotification(); });
        ok &= accountAlert(world, "AlertDeviceRemoved",
                           [] { return OVAlerts::OVShowInvalidLoginSessionOnDeviceRemoval(); });
    }
    return ok ? 0 : 1;
}

// The login window on a desktop, for the login end-to-end test: the program's start-up calls for what the window
// stands on (folders, defaults domain, deployment secrets, settings sources, link scheme, main window, alerts,
// accounts, login), then the window made by its registered class name and shown over the main window, as the radio
// gate shows it. It appends what happens to the report file, a line each:
//   "login-window <width> <height> <ex> <ey> <cx> <cy>"  the window is up, that big; the e-mail field's and the
//                                            continue button's centres in it (top-left origin, as X counts)
//   "continue-enabled"                       the initial screen's continue button took the typed e-mail
//   "stage <n>"                              the window moved to that screen (the keyboard in its first field)
//   "login-completed"                        the delegate heard didCompleteLogin; the window is closed, as the
//                                            radio gate closes it
//   "no-login-window"                        no class is registered under the name (exit status 3)
// and runs until SIGTERM or SIGINT, which quit it as they quit the program (the defaults written on the way out).
// Usage: orvo_login_window_program <report file> (ORVO_WINDOW_SERVER, DISPLAY and the bundle as for the program)

#include "app/accounts/OVAccountsStartup.h"
#include "app/alerts/OVAlertsStartup.h"
#include "app/controls/OVChildWindow.h"
#include "app/controls/OVSecureTextField.h"
#include "app/controls/OVStrokeButton.h"
#include "app/controls/OVTextLineField.h"
#include "app/core/OVSettingsSources.h"
#include "app/core/OrvoApplication.h"
#include "app/devices/OVDeviceAccessState.h"
#include "app/login/OVLoginStartup.h"
#include "app/login/OVLoginUIViewController.h"
#include "app/mainwindow/OVMainContentRouting.h"
#include "app/mainwindow/OVMainPanels.h"
#include "app/mainwindow/OVMainViewController.h"
#include "app/mainwindow/OVMainWindowStartup.h"
#include "app/mainwindow/OVRouter.h"
#include "app/mainwindow/OVTitleBarViewController.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/security/ConfigurationSecrets.h"
#include "platform/system/UrlOpener.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/StatusBar.h"
#include "platform/ui/Window.h"

#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

namespace {

constexpr const char* kLoginClassName = "OVLoginUIViewController";
// The radio gate's insets of the login window inside the main window's content.
constexpr double kWidthInset = 60.0;
constexpr double kHeightInset = 60.0;

std::FILE* report = nullptr;

void say(const std::string& line) {
    if (report) {
        std::fprintf(report, "%s\n", line.c_str());
        std::fflush(report);
    }
}

class Completion : public OVLoginUIViewControllerDelegate {
public:
    void didCompleteLogin() override {
        if (auto shown = login.lock()) {
            shown->closeLoginWindow();
        }
        say("login-completed");
    }
    std::weak_ptr<OVLoginWindow> login;
};

// The screen shown now, once the keyboard has reached it: the password screen counts once its field edits.
std::optional<uint64_t> settledStage(OVLoginWindow& login) {
    auto* controller = dynamic_cast<OVLoginUIViewController*>(&login);
    if (!controller || !controller->loginWindow()) {
        return std::nullopt;
    }
    const OVLoginStage stage = controller->activeStage();
    if (stage == OVLoginStage::eLoginScreen &&
        !(controller->loginScreenPasswordField && controller->loginScreenPasswordField->currentEditor())) {
        return std::nullopt;
    }
    return static_cast<uint64_t>(stage);
}

// A view's centre in its window, top-left origin, as X counts.
std::string centreOf(const ui::View& view, double windowHeight) {
    const ui::Rect inWindow = view.convertRectToView(view.bounds(), nullptr);
    return std::to_string(static_cast<int>(inWindow.midX())) + " " +
           std::to_string(static_cast<int>(windowHeight - inWindow.midY()));
}

std::string describeWindow(OVLoginWindow& login) {
    auto* controller = dynamic_cast<OVLoginUIViewController*>(&login);
    if (!controller || !controller->loginWindow() || !controller->initialEmailField ||
        !controller->initialContinueButton) {
        return "login-window 0 0 -1 -1 -1 -1";
    }
    // Where the constraints put the controls, not where the layout file first placed them.
    controller->loginWindow()->contentView()->layoutSubtreeIfNeeded();
    const ui::Size size = controller->loginWindow()->contentView()->bounds().size;
    return "login-window " + std::to_string(static_cast<int>(size.width)) + " " +
           std::to_string(static_cast<int>(size.height)) + " " + centreOf(*controller->initialEmailField, size.height) +
           " " + centreOf(*controller->initialContinueButton, size.height);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || !(report = std::fopen(argv[1], "a"))) {
        std::fprintf(stderr, "usage: orvo_login_window_program <report file>\n");
        return 2;
    }
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigprocmask(SIG_BLOCK, &signals, nullptr);
    const int signalFd = signalfd(-1, &signals, SFD_NONBLOCK | SFD_CLOEXEC);
    if (signalFd < 0) {
        return 1;
    }

    fnd::Paths::setApplicationName(ORVO_APPLICATION_NAME);
    fnd::UserDefaults::setStandardDomain(ORVO_BUNDLE_IDENTIFIER);
    sec::ConfigurationSecrets::setSharedPath(fnd::Bundle::main()->bundlePath() + "/Secrets.plist");
    OVSettingsSources::install();
    sys::UrlOpener::registerApplicationScheme("ltOrvo3D");

    OrvoApplication& application = OrvoApplication::sharedApplication();
    ui::StatusBar statusBar(false);
    std::shared_ptr<OVRouter> router = OVMainWindowStartup::install();
    OVRouter::AudioSide side;
    side.accessState = [] { return OVDeviceAccessState::enabled; };
    router->setAudioSide(side);
    router->setStatusBar(&statusBar);
    OVAlertsStartup::install();
    OVAccountsStartup::install();
    OVLoginStartup::install();

    auto login = ui::ClassRegistry::make<OVLoginWindow>(kLoginClassName);
    if (!login) {
        say("no-login-window");
        return 3;
    }
    auto completion = std::make_shared<Completion>();
    completion->login = login;
    std::optional<uint64_t> reportedStage;
    bool continueEnabled = false;
    auto stageWatch = fnd::Timer::scheduled(0.1, true, [&](fnd::Timer&) {
        auto* controller = dynamic_cast<OVLoginUIViewController*>(login.get());
        if (!continueEnabled && controller && controller->initialContinueButton &&
            controller->initialContinueButton->isEnabled()) {
            continueEnabled = true;
            say("continue-enabled");
        }
        const std::optional<uint64_t> stage = settledStage(*login);
        if (stage && stage != reportedStage) {
            reportedStage = stage;
            say("stage " + std::to_string(*stage));
        }
    });
    std::shared_ptr<ui::Window> mainWindow;
    fnd::DispatchQueue::main()->async([&] {
        router->showMainWindow();
        mainWindow = router->getAppWindow();
        if (!mainWindow) {
            say("no-main-window");
            application.terminate();
            return;
        }
        mainWindow->makeKeyAndOrderFront();
        const ui::Rect frame = mainWindow->contentRectForFrameRect(mainWindow->frame());
        login->setDelegate(completion);
        login->setScreenTitle("Sign in to listen");
        login->setScreenDescription("Radio needs an account.");
        login->showLoginWindowWithFrame(ui::Rect(frame.minX() + kWidthInset / 2, frame.minY() + kHeightInset / 2,
                                                 frame.width() - kWidthInset, frame.height() - kHeightInset));
        say(describeWindow(*login));
    });

    auto quitSource = fnd::RunLoop::main().addFileDescriptor(signalFd, POLLIN, [signalFd, &application](short) {
        signalfd_siginfo info;
        while (read(signalFd, &info, sizeof info) == sizeof info) {
        }
        application.terminate();
    });
    application.run();

    stageWatch->invalidate();
    quitSource.reset();
    close(signalFd);
    login->closeLoginWindow();
    login.reset();
    if (mainWindow) {
        mainWindow->orderOut();
    }
    mainWindow.reset();
    OVMainContentRouting::setShared(nullptr);
    OVRouterBase::setShared(nullptr);
    router.reset();
    fnd::UserDefaults::standardUserDefaults()->synchronize();
    std::fclose(report);
    return 0;
}

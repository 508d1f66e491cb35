/*
 * Decides at launch whether the driver has to be installed or upgraded, and holds the launch chain
 * until the user is done. applicationDidFinishLaunching picks a screen, keeps the chain's
 * completion and shows the window; the screens then call back to hide, fade or close it. Closing
 * by either route ends in finish(), which takes the completion out before running it, so the chain
 * goes on once. A weak pointer to alive_ guards the callbacks that may arrive after the service is
 * destroyed.
 */
#include "app/devicespanels/OVInstallationScreenService.h"

#include "app/core/AppDelegate.h"
#include "app/core/OVAppStateRegistry.h"
#include "app/core/VersionComparison.h"
#include "app/devices/OVDeviceInstallationManager.h"
#include "app/devices/OrvoDeviceManager.h"
#include "app/devicespanels/OVAudioComponentUpgradeVC.h"
#include "app/devicespanels/OVInstallViewController.h"
#include "app/devicespanels/OVInstallWindowController.h"
#include "app/volume/OVBalanceMonitorService.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/system/CapturePermission.h"
#include "platform/ui/AnimationContext.h"
#include "platform/ui/Application.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewAnimator.h"
#include "platform/ui/Window.h"

#include <utility>

namespace {

constexpr const char* kLogComponent = "devicespanels";

// Null when the application's delegate is of another class, so callers test the result.
AppDelegate* appDelegate() {
    return dynamic_cast<AppDelegate*>(ui::Application::shared().delegate());
}

} // namespace

// The default readers look up the shared manager when they are called, not here, so a caller can
// replace one and leave the others empty.
OVInstallationScreenService::OVInstallationScreenService(Sources sources) : sources_(std::move(sources)) {
    if (!sources_.hasDriver) {
        sources_.hasDriver = [] { return OrvoDeviceManager::shared()->hasOrvoDevice(); };
    }
    if (!sources_.isInstalledDriverPreferred) {
        sources_.isInstalledDriverPreferred = [] { return OrvoDeviceManager::shared()->isInstalledDriverPreferred(); };
    }
    if (!sources_.installedDriverVersion) {
        sources_.installedDriverVersion = [] { return OrvoDeviceManager::shared()->installedDriverVersion(); };
    }
    if (!sources_.requestCaptureAccess) {
        sources_.requestCaptureAccess = [](std::function<void(bool)> answer) {
            // The manager reports whether access was denied while Sources promises whether it was
            // granted, so the value is turned round: denied true reaches the answer as false.
            OrvoDeviceManager::shared()->requestMicrophoneAccess(
                [answer = std::move(answer)](bool denied) { answer(!denied); });
        };
    }
}

OVInstallationScreenService::~OVInstallationScreenService() {
    *alive_ = false;
    // The window was given a plain pointer to this service as its delegate, which has to be taken
    // back before the service goes.
    releaseWindow();
}

std::shared_ptr<ApplicationService> OVInstallationScreenService::make() {
    return std::make_shared<OVInstallationScreenService>();
}

OVInstallationScreenService::Screen OVInstallationScreenService::screenNeeded() const {
    // Presence is asked first, so preference and version are read only for a driver that is there.
    if (!sources_.hasDriver()) {
        return Screen::Install;
    }
    if (sources_.isInstalledDriverPreferred()) {
        return Screen::None;
    }
    // Only a driver that is not preferred gets this far. The comparison gives 1 when its first
    // argument is the older: 1.1.9 against 1.2.0 makes the upgrade mandatory, 1.3.0 leaves it a
    // plain upgrade.
    const auto version = sources_.installedDriverVersion();
    // An unreadable version counts as older than any the program works with.
    const bool tooOld = !version || compareVersionStrings(*version, kMinimumCompatibleDriverVersion) == 1;
    return tooOld ? Screen::MandatoryUpgrade : Screen::Upgrade;
}

void OVInstallationScreenService::applicationDidFinishLaunching(const Notification& /*notification*/,
                                                                Completion completion) {
    const Screen screen = screenNeeded();
    if (screen == Screen::None) {
        if (completion) {
            completion();
        }
        return;
    }
    // Stored before a screen is tried, because a screen that cannot be made calls finish() at
    // once, and that needs the completion in place.
    completion_ = std::move(completion);
    installed_ = false;
    OVAppStateRegistry::appStateRegistry().setLaunchState(OVServiceStage::eInstallScreen);
    if (AppDelegate* delegate = appDelegate()) {
        delegate->showPreLaunchMenu();
    }
    std::weak_ptr<bool> alive = alive_;
    // Success is only noted here. The window stays up, and the note is read when it closes, to
    // choose whether the capture question follows.
    installObservation_ = fnd::NotificationCenter::defaultCenter().addObserver(
        OVDeviceInstallationManager::kDeviceInstallationDidSucceeded, nullptr, nullptr,
        [this, alive](const Notification&) {
            // The lock fails once the service and its alive_ are gone, so a late notification
            // writes to no destroyed member.
            if (alive.lock()) {
                installed_ = true;
            }
        });
    if (screen == Screen::Install) {
        showInstallScreen();
    } else {
        showUpgradeScreen(false, screen == Screen::MandatoryUpgrade);
    }
}

void OVInstallationScreenService::showInstallScreen() {
    auto controller = OVInstallWindowController::instantiate();
    if (!controller) {
        fnd::Log::error(kLogComponent, "the install screen is not registered; the launch goes on without it");
        // With no window there is nothing to close later, so the chain has to be released here or
        // the launch would wait for good.
        finish(false);
        return;
    }
    controller->setSource(OVInstallWindowController::kInstallScreenSource);
    if (auto screen = std::dynamic_pointer_cast<OVInstallViewController>(controller->contentViewController())) {
        screen->setDelegate(this);
    }
    showWindow(controller);
}

void OVInstallationScreenService::showUpgradeScreen(bool shouldShowBlogLink, bool isUpgradeMandatory) {
    // The storyboard builds the window with the install screen inside; the upgrade screen from
    // that same storyboard is set up first and then takes its place.
    auto controller = OVInstallWindowController::instantiate();
    std::shared_ptr<OVAudioComponentUpgradeVC> screen;
    if (controller && controller->storyboard()) {
        screen = std::dynamic_pointer_cast<OVAudioComponentUpgradeVC>(
            controller->storyboard()->instantiateControllerWithIdentifier(OVAudioComponentUpgradeVC::kSceneIdentifier));
    }
    // This one test covers a missing controller, storyboard or scene, so the controller is not
    // null below.
    if (!screen) {
        fnd::Log::error(kLogComponent, "the upgrade screen is not registered; the launch goes on without it");
        finish(false);
        return;
    }
    controller->setSource(OVInstallWindowController::kUpgradeScreenSource);
    screen->setShouldShowBlogLink(shouldShowBlogLink);
    screen->setIsUpgradeMandatory(isUpgradeMandatory);
    // shared_from_this() throws unless a shared_ptr owns the service, so one built on the stack
    // can answer screenNeeded() but cannot show this screen.
    screen->setDelegate(std::static_pointer_cast<OVInstallDeviceDelegate>(shared_from_this()));
    controller->setContentViewController(screen);
    showWindow(controller);
}

void OVInstallationScreenService::showWindow(const std::shared_ptr<OVInstallWindowController>& controller) {
    installWindowController_ = controller;
    const std::shared_ptr<ui::Window>& window = controller->window();
    // The delegate is set before the window appears, so that its close button reaches
    // windowWillClose; the weak copy remembers which window to take it back from.
    window->setDelegate(this);
    delegatedWindow_ = window;
    window->center();
    window->makeKeyAndOrderFront();
    ui::Application::shared().activateIgnoringOtherApps(true);
    controller->showWindow(nullptr);
}

// Only hides the window: the controller and the completion are kept, and the chain still waits for
// a close.
void OVInstallationScreenService::orderOutInstallWindow() {
    if (installWindowController_ && installWindowController_->isWindowLoaded()) {
        installWindowController_->window()->orderOut();
    }
}

void OVInstallationScreenService::fadeOutInstallWindow() {
    if (!installWindowController_ || !installWindowController_->isWindowLoaded()) {
        return;
    }
    std::shared_ptr<ui::View> content = installWindowController_->window()->contentView();
    if (!content) {
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    std::weak_ptr<ui::View> weakContent = content;
    std::weak_ptr<ui::ViewController> weakController = installWindowController_->contentViewController();
    // The first block captures by reference and so has to run before this function returns; the
    // second runs after the fade and captures copies, weak ones for the view and its controller.
    ui::AnimationContext::runAnimationGroup(
        [&](ui::AnimationContext& context) {
            context.setDuration(kFadeOutDuration);
            content->animator().setAlphaValue(0.0);
        },
        [this, alive, weakContent, weakController] {
            if (auto view = weakContent.lock()) {
                view->removeFromSuperview();
            }
            if (auto controller = weakController.lock()) {
                controller->removeFromParentViewController();
            }
            // The window is dropped but finish() is not called, so the chain stays held until
            // closeInstallWindow().
            if (alive.lock()) {
                releaseWindow();
            }
        });
}

void OVInstallationScreenService::closeInstallWindow() {
    // The window goes before the chain does, so the next launch step starts without it. A second
    // call finds nothing to release and no completion.
    releaseWindow();
    finish(installed_);
}

void OVInstallationScreenService::windowWillClose(const Notification& /*notification*/) {
    // The window is closing on its own: it is forgotten without ordering it out again.
    delegatedWindow_.reset();
    installWindowController_.reset();
    finish(installed_);
}

void OVInstallationScreenService::releaseWindow() {
    // A window that has since been given another delegate keeps it.
    if (auto window = delegatedWindow_.lock(); window && window->delegate() == this) {
        window->setDelegate(nullptr);
    }
    delegatedWindow_.reset();
    if (installWindowController_) {
        if (installWindowController_->isWindowLoaded()) {
            installWindowController_->window()->orderOut();
        }
        installWindowController_.reset();
    }
}

void OVInstallationScreenService::finish(bool askForCapture) {
    // A held completion marks the flow as open; once it has been taken, further calls stop here.
    if (!completion_) {
        return;
    }
    // A moved-from function need not be empty, so the member is cleared explicitly. Doing so
    // before anything is called also stops a completion that leads back here from running twice.
    Completion completion = std::move(completion_);
    completion_ = nullptr;
    installObservation_.reset();
    if (auto monitor = OVBalanceMonitorService::shared()) {
        monitor->setShouldResetBalance(true);
    }
    // Either answer lets the launch go on, as the block ignores its argument. When the status is
    // already settled, the completion runs directly below.
    if (askForCapture && sys::CapturePermission::shared().status() == sys::CapturePermission::Status::NotDetermined) {
        // The flow ends in the capture question; the launch goes on with its answer known.
        sources_.requestCaptureAccess([completion = std::move(completion)](bool) {
            if (completion) {
                completion();
            }
        });
        // The completion now belongs to the block, so the local one must not be used any more.
        return;
    }
    if (completion) {
        completion();
    }
}

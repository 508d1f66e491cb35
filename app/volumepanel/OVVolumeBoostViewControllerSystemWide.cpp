// The system-wide enable flow behind the column's button: the button's looks, the end of the tutorial around it, the
// access-state switch (capture question, permission window, component prompt) and the installation.

#include "app/volumepanel/OVVolumeBoostViewController.h"

#include "app/controls/OVCustomButton.h"
#include "app/controls/OVFont.h"
#include "app/devicespanels/OVConfiguredPage.h"
#include "app/mainwindow/OVRouter.h"
#include "app/settings/OVConfig.h"
#include "app/settings/OVDefaults.h"
#include "app/volumepanel/OVVolumePanelServices.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Action.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/Image.h"
#include "platform/ui/Layer.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/ParagraphStyle.h"
#include "platform/ui/View.h"

#include <utility>

namespace {

constexpr ui::Color kWhite = ui::Color::rgb(0.99609375, 0.99609375, 0.99609375);
constexpr ui::Color kButtonBackground = ui::Color::rgb(0.56640625, 0.0390625, 0.19140625);
constexpr const char* kPermissionWarningImage = "permission_warning";
constexpr const char* kPermissionToolTipKey = "Allow Orvo to be the audio input device";
constexpr const char* kGoSystemWideKey = "Go System Wide";
constexpr const char* kExperienceMoreKey = "Experience More";
// The alert's result and the prompt's answer are both compared with this value; any other number
// counts as a refusal.
constexpr int64_t kConfirmed = 1;

std::string localized(std::string_view key) {
    auto bundle = fnd::Bundle::main();
    return bundle ? bundle->localizedString(key, key) : std::string(key);
}

// Null when the shared router is not an OVRouter, so callers must check the result before using
// it.
OVRouter* installedRouter() {
    return dynamic_cast<OVRouter*>(&OVRouterBase::shared());
}

} // namespace

// Reads the access state afresh on each call and gives the button one of two looks. The view is
// loaded first because buildScene creates the button.
void OVVolumeBoostViewController::configureSystemWideButton() {
    loadViewIfNeeded();
    const OVDeviceAccessState state = OVVolumePanelServices::shared().currentAccessState();
    // The same two states have their own branches in runAccessStateSwitch, so pressing the button
    // in its warning look asks for access or shows the permission window instead of offering an
    // installation.
    if (state == OVDeviceAccessState::microphoneDenied || state == OVDeviceAccessState::microphoneNotDetermined) {
        // The warning look keeps the title, colours and action the button had.
        sysWideButtonImageName_ = kPermissionWarningImage;
        sysWideButton->setImage(ui::Image::named(kPermissionWarningImage));
        sysWideButton->setAlignment(ui::TextAlignment::Center);
        sysWideButton->setShouldBehaveAsNormalButton(true);
        sysWideButton->setToolTip(localized(kPermissionToolTipKey));
        sysWideButton->setNeedsDisplay(true);
        return;
    }
    // The condition groups as (in-app install or enabled) ? first : second. An installation
    // outside the app with the driver unavailable gives "Experience More"; with in-app
    // installation the state makes no difference here.
    const std::string text =
        localized(OVConfig::isInAppDeviceInstall() || state == OVDeviceAccessState::enabled ? kGoSystemWideKey
                                                                                            : kExperienceMoreKey);
    ui::ParagraphStyle style;
    style.setAlignment(ui::TextAlignment::Center);
    // A translation too long for the button is cut at its end; the tool tip set below still holds
    // the whole text.
    style.setLineBreakMode(ui::LineBreakMode::ByTruncatingTail);
    ui::TextAttributes attributes;
    attributes.font = OVFont::defaultRegularFontWithSize(14);
    attributes.foregroundColor = kWhite;
    attributes.paragraphStyle = style;
    const ui::AttributedString title(text, attributes);
    sysWideButton->setAttributedTitle(title);
    sysWideButton->setNormalText(title);
    sysWideButton->setToolTip(text);
    sysWideButton->setBackgroundColor(kButtonBackground);
    sysWideButton->setCornerRadius(3);
    sysWideButton->setTarget(this);
    sysWideButton->setAction(ui::Action("enableSystemWide:", &OVVolumeBoostViewController::enableSystemWide));
    sysWideButton->setNeedsDisplay(true);
}

// The button's action. It goes through endSystemwideTutorial, which starts the access flow itself,
// so calling requestSystemwidePlayback here as well would ask twice.
void OVVolumeBoostViewController::enableSystemWide(ui::ActionTarget*) {
    endSystemwideTutorial();
}

// Does more than end the tutorial: after clearing up it goes on to requestSystemwidePlayback, so a
// call can bring up a question, a window or a prompt.
void OVVolumeBoostViewController::endSystemwideTutorial() {
    loadViewIfNeeded();
    auto defaults = OVDefaults::sharedDefaults();
    // Stored before the user has answered anything, so the tutorial counts as shown even if the
    // prompt is then cancelled.
    fnd::UserDefaults::standardUserDefaults()->setBool(kSystemwideTutorialShownKey, true);
    // The tutorial's timers live in the main window's content; the column never makes a window to reach them.
    if (OVRouter* router = installedRouter(); router && router->mainWindowController()) {
        if (OVMainContent* content = router->ov_mainViewController()) {
            content->invalidateSystemwideTutorialTimers();
        }
    }
    // Ends the blinking, which runs as animations on the button's layer and would otherwise go on
    // behind the prompt.
    if (ui::Layer* layer = sysWideButton->layer()) {
        layer->removeAllAnimations();
    }
    (void)defaults->showOrvoAtLoginState();
    requestSystemwidePlayback();
}

void OVVolumeBoostViewController::requestSystemwidePlayback() {
    runAccessStateSwitch(true, nullptr);
}

// The plain variant: it shows the alert without the login box and reports to nobody.
void OVVolumeBoostViewController::enableSystemwidePlayback() {
    runAccessStateSwitch(false, nullptr);
}

// The completion is called before this method returns. True means the user confirmed and the
// installation was requested, not that it has finished.
void OVVolumeBoostViewController::enableSystemwidePlaybackWithCompletion(
    std::function<void(bool accepted)> completion) {
    runAccessStateSwitch(true, std::move(completion));
}

// Missing capture access ends the flow early, and the completion hears false. Any other state,
// enabled included, goes on to a confirmation. offerLogin chooses between the prompt that can
// carry the login box and the plain alert, whose path does not use the completion; its caller here
// passes none.
void OVVolumeBoostViewController::runAccessStateSwitch(bool offerLogin, std::function<void(bool accepted)> completion) {
    const OVVolumePanelServices& services = OVVolumePanelServices::shared();
    const OVDeviceAccessState state = services.currentAccessState();
    if (state == OVDeviceAccessState::microphoneNotDetermined) {
        // The answer comes back as "OrvoDeviceStateChangeNotification"; the caller learns that nothing was installed.
        services.askForMicrophoneAccess();
        if (completion) {
            completion(false);
        }
        return;
    }
    if (state == OVDeviceAccessState::microphoneDenied) {
        // Without an installed router no window appears, but the completion is still told.
        if (OVRouter* router = installedRouter()) {
            router->showPermissionNotice(false);
        }
        if (completion) {
            completion(false);
        }
        return;
    }
    if (!offerLogin) {
        if (services.showSystemWideEnhancementAlert() == kConfirmed) {
            installAudioDriver();
        }
        return;
    }
    auto defaults = OVDefaults::sharedDefaults();
    // The box is offered just while starting at login is off.
    const bool offersBox = !defaults->showOrvoAtLoginState();
    const OVVolumePanelServices::PromptAnswer answer = services.showSystemWideEnhancementPrompt(offersBox);
    const bool confirmed = answer.answer == kConfirmed;
    if (confirmed) {
        // The setting is read again after the prompt, so if login start was switched on meanwhile
        // it is not set a second time. A ticked box counts only together with a confirmation.
        if (offersBox && answer.boxTicked && !defaults->showOrvoAtLoginState()) {
            defaults->setShowOrvoAtLoginWebsite(true);
            services.launchAtLogin(true);
        }
        installAudioDriver();
    }
    if (completion) {
        completion(confirmed);
    }
}

// Starts a new installation with a manager of its own; success comes back later through
// deviceInstallationDidSucceeded.
void OVVolumeBoostViewController::installAudioDriver() {
    const OVVolumePanelServices& services = OVVolumePanelServices::shared();
    // A stored wish for the stereo component reaches the installer, which installs that variant itself.
    const OVDeviceInstallationType type =
        OVConfig::isInAppDeviceInstall() ? OVDeviceInstallationType::inApp : OVDeviceInstallationType::outsideApp;
    // Detaches the previous manager first, so that a late result from it no longer reaches this
    // controller.
    if (installationManager_) {
        installationManager_->setDelegate({});
    }
    installationManager_ = services.installationManager(type);
    if (installationManager_) {
        std::shared_ptr<OVDeviceInstallationManagerDelegateProtocol> delegate = self();
        // Set before performInstallation so that the outcome has a receiver from the start.
        installationManager_->setDelegate(delegate);
        installationManager_->performInstallation();
    }
    // Runs before the installation ends, so it records the version that was there before.
    OVDefaults::sharedDefaults()->setPreviousInstalledDriverVersion(services.driverVersion());
}

void OVVolumeBoostViewController::openStereoDriverInstallerPage() {
    OVConfiguredPage::open(OVConfiguredPage::stereoComponentArticle());
}

// Updates the column directly, without waiting for a state notification: the switch appears, the
// system-wide button goes and the headphone box returns to its normal spacing.
void OVVolumeBoostViewController::deviceInstallationDidSucceeded() {
    loadViewIfNeeded();
    appVolumeControl->setHidden(false);
    sysWideButton->setHidden(true);
    headphoneTrailing->setConstant(kNormalHeadphoneTrailingValue);
    // Applies the new constant at once instead of at the next layout pass.
    view()->layoutSubtreeIfNeeded();
    auto defaults = fnd::UserDefaults::standardUserDefaults();
    defaults->setBool(kInstallationCompleted, true);
    defaults->setBool(kRadioOrvoState, false);
}

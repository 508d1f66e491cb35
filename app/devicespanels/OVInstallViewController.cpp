/*
 * Builds the install screen in code and runs one installation attempt at a time from it. A press
 * creates a manager and covers the view with a progress panel; the manager then reports back
 * through the delegate methods. The panel's pointer doubles as the mark of a running attempt: it
 * blocks a second press, and a success that finds it empty is ignored. A success stores the launch
 * flags and presents the restart screen, whose answers come back here and are passed to the owner,
 * which alone touches the install window's visibility.
 */
#include "app/devicespanels/OVInstallViewController.h"

#include "app/controls/OVFont.h"
#include "app/controls/OVProgressController.h"
#include "app/controls/OVSmallStrokeButton.h"
#include "app/controls/OVTextLineField.h"
#include "app/core/OVAppInfo.h"
#include "app/core/OVServiceFinder.h"
#include "app/core/OVServiceLocator.h"
#include "app/devices/OVDeviceInstallationManager.h"
#include "app/devicespanels/OVConfiguredPage.h"
#include "app/devicespanels/OVInstallViewControllerDelegate.h"
#include "app/devicespanels/OVInstallWindowStyle.h"
#include "app/devicespanels/OVInstallerView.h"
#include "app/devicespanels/OVRestartViewController.h"
#include "app/director/OVOrvoHelperCommunicator.h"
#include "app/mainwindow/OVAnalyticsManager.h"
#include "app/settings/OVConfig.h"

#include "platform/foundation/Url.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Image.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <utility>

namespace {

using Style = OVInstallWindowStyle;

constexpr const char* kPictureName = "OrvoIcon";
constexpr const char* kAppDescription = "Orvo 3D is an app that offers fully immersive 3D audio experience on";
constexpr const char* kAppDescriptionSecondLine =
    "Mac and enhances audio quality for an unparalleled listening experience";
constexpr const char* kLicenceAgreement = "End User License Agreement(EULA)";
constexpr const char* kInstallDescription = "By clicking on ‘Install’, you accept and agree to the Terms & Conditions";
constexpr const char* kInstallDescriptionSecondLine = "laid down in the EULA.";
constexpr const char* kRestartMessage = "This installation requires restarting your Mac";
constexpr const char* kInstall = "Install";
constexpr ui::Color kProgressBackground = ui::Color::rgb(0, 0, 0, 0.9);

constexpr double kMargin = 20;
// The text lines keep the margin on both sides: 640 - 2 * 20 leaves 600.
constexpr double kLineWidth = OVInstallViewController::kWidth - 2 * kMargin;
constexpr double kPictureSize = 96;
constexpr double kLicenceWidth = 330;
constexpr double kButtonWidth = 160;
constexpr double kButtonHeight = 36;

// Makes an empty centred line across the content width. The text and font come later from
// setUpTexts, so loadView only settles the geometry.
std::shared_ptr<ui::TextField> makeLine(double y, double height) {
    auto label = ui::TextField::labelWithString("");
    label->setFrame({kMargin, y, kLineWidth, height});
    label->setAlignment(ui::TextAlignment::Center);
    return label;
}

} // namespace

OVInstallViewController::OVInstallViewController() = default;

OVInstallViewController::~OVInstallViewController() = default;

void OVInstallViewController::addScene(ui::Storyboard& storyboard) {
    // The factory builds a new screen on each call, so no attempt or restart screen carries over
    // from an earlier instance.
    storyboard.addScene(kSceneIdentifier, [](ui::Storyboard&) -> std::shared_ptr<ui::Responder> {
        return std::make_shared<OVInstallViewController>();
    });
}

// Keeps only the scheme and host of the configured help link and appends the fixed licence path,
// so the help link's own path or query never reaches the result. A link that does not parse, or
// has no host, gives an empty string.
std::string OVInstallViewController::licenceAgreementURL() {
    // The site's own address is configured once; the licence sits at a fixed path on it.
    const auto site = fnd::Url::parse(OVConfig::helpLink());
    if (!site || !site->host()) {
        return {};
    }
    return site->scheme() + "://" + *site->host() + kLicenceAgreementPath;
}

void OVInstallViewController::loadView() {
    auto root = std::make_shared<ui::View>(ui::Rect{0, 0, kWidth, kHeight});
    // Centred horizontally: (640 - 96) / 2 puts x at 272. Its y is 420 - 36 - 96 = 288, so the
    // picture's top edge is at 384, 36 short of the view's height. The lines further down the
    // screen have smaller y values.
    installerImage = std::make_shared<OVInstallerView>(
        ui::Rect{(kWidth - kPictureSize) / 2, kHeight - 36 - kPictureSize, kPictureSize, kPictureSize});
    installerImage->setImageScaling(ui::ImageScaling::ProportionallyUpOrDown);
    installerImage->setImage(ui::Image::named(kPictureName));
    appDescription = makeLine(238, 24);
    appDescriptionSeconsLine = makeLine(214, 24);
    licenseAgreementLabel =
        std::make_shared<OVTextLineField>(ui::Rect{(kWidth - kLicenceWidth) / 2, 166, kLicenceWidth, 28});
    // The field serves as a link: it can't be edited, has no border or background, and sends its
    // action when clicked.
    licenseAgreementLabel->setEditable(false);
    licenseAgreementLabel->setBordered(false);
    licenseAgreementLabel->setDrawsBackground(false);
    licenseAgreementLabel->setAlignment(ui::TextAlignment::Center);
    licenseAgreementLabel->setTarget(this);
    licenseAgreementLabel->setAction(
        ui::Action("licenceAgreementTapped:", &OVInstallViewController::licenceAgreementTapped));
    installDescriptionLabel = makeLine(120, 24);
    installDescritionSecondLine = makeLine(96, 24);
    restartMessageLabel = makeLine(70, 24);
    installButton =
        std::make_shared<OVSmallStrokeButton>(ui::Rect{(kWidth - kButtonWidth) / 2, 26, kButtonWidth, kButtonHeight});
    installButton->setTarget(this);
    installButton->setAction(ui::Action("installButtonTapped:", &OVInstallViewController::installButtonTapped));
    // The list's element type is spelled out because the outlets point to different classes; each
    // pointer is converted to the common View base.
    for (const std::shared_ptr<ui::View>& view : std::initializer_list<std::shared_ptr<ui::View>>{
             installerImage, appDescription, appDescriptionSeconsLine, licenseAgreementLabel, installDescriptionLabel,
             installDescritionSecondLine, restartMessageLabel, installButton}) {
        root->addSubview(view);
    }
    setView(root);
}

// Runs after loadView, which setUpTexts depends on, since it dereferences the outlets created
// there. The view may not be in a window yet, and then centring is skipped.
void OVInstallViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    if (ui::Window* window = view()->window()) {
        window->center();
    }
    setUpTexts();
}

// Styling waits until the view is about to appear and is repeated each time it does, because the
// window may still be absent when the view loads.
void OVInstallViewController::viewWillAppear() {
    ui::ViewController::viewWillAppear();
    if (ui::Window* window = view()->window()) {
        applyInstallWindowStyle(*window);
    }
}

void OVInstallViewController::setUpTexts() {
    const ui::Font description = OVFont::defaultExtraLightFontWithSize(15);
    const ui::Font consent = OVFont::defaultExtraLightFontWithSize(16);
    Style::setLine(*appDescription, kAppDescription, description);
    Style::setLine(*appDescriptionSeconsLine, kAppDescriptionSecondLine, description);
    Style::setLine(*licenseAgreementLabel, kLicenceAgreement, OVFont::defaultExtraLightFontWithSize(18));
    Style::setLine(*installDescriptionLabel, kInstallDescription, consent);
    Style::setLine(*installDescritionSecondLine, kInstallDescriptionSecondLine, consent);
    Style::setLine(*restartMessageLabel, kRestartMessage, consent);
    // The restart notice gets its text and font but stays hidden; nothing in this class shows it
    // again.
    restartMessageLabel->setHidden(true);
    licenseAgreementLabel->setBaseLineColor(Style::kLinkBlue);
    Style::styleButton(*installButton, Style::centredTitle(Style::localized(kInstall), Style::kTextWhite,
                                                           OVFont::defaultRegularFontWithSize(16)));
}

// Starts an attempt: reports the event, creates the manager, sets its delegate, starts it and puts
// up the panel. The event therefore counts attempts begun, not installations completed, and a
// press that is turned away is not counted.
void OVInstallViewController::installButtonTapped(ui::ActionTarget* /*sender*/) {
    // One attempt at a time: the panel covers the button while one runs, and a second press changes nothing.
    if (progressController_) {
        return;
    }
    // The variant ("IsMultiChannelDriver" stored NO: stereo) is the installer's to read; both install here.
    OVAnalyticsManager::sharedManager()->trackWithEvent(
        kInstallEvent, fnd::Dictionary{{kVendorNameProperty, fnd::Value(OVConfig::resellerName())},
                                       {kAppVersionProperty, fnd::Value(OVAppInfo::applicationVersionString())}});
    // Each attempt gets its own manager. The one from a finished attempt stays in this field until
    // the next press replaces it.
    deviceInstaller_ =
        std::make_shared<OVDeviceInstallationManager>(static_cast<OVDeviceInstallationType>(kInstallationType));
    // This pointer shares ownership with the screen's own shared_ptr but points at its delegate
    // base. It needs the screen to be held by a shared_ptr already, as the scene factory does; an
    // instance on the stack would fail in shared_from_this.
    deviceInstaller_->setDelegate(
        std::shared_ptr<OVDeviceInstallationManagerDelegateProtocol>(shared_from_this(), this));
    deviceInstaller_->performInstallation();
    // The panel goes up once performInstallation has returned, so the outcome has to arrive later.
    // A success reported from inside that call would find no panel and be ignored.
    showInstallProgress();
}

void OVInstallViewController::licenceAgreementTapped(ui::ActionTarget* /*sender*/) {
    OVConfiguredPage::open(licenceAgreementURL());
}

void OVInstallViewController::showInstallProgress() {
    if (progressController_) {
        return;
    }
    progressController_ = std::make_shared<OVProgressController>();
    progressController_->backgroundColor = kProgressBackground;
    progressController_->message = Style::localized(kProgressMessageKey);
    progressController_->loadCustomNib();
    // Filling the whole bounds puts the panel over the install button too, as it is added last and
    // lies on top.
    progressController_->view()->setFrame(view()->bounds());
    view()->addSubview(progressController_->view());
}

// Clearing the pointer is what ends the attempt: from here installButtonTapped accepts a press
// again, and a late success report is dropped.
void OVInstallViewController::removeInstallProgress() {
    if (!progressController_) {
        return;
    }
    progressController_->view()->removeFromSuperview();
    progressController_.reset();
}

// Trusts the manager's state rather than the call itself, so a report sent before any attempt or
// in another state does nothing. A success with an error counts as a full success here.
void OVInstallViewController::deviceInstallationDidSucceeded() {
    if (!deviceInstaller_) {
        return;
    }
    const OVDeviceInstallerState state = deviceInstaller_->installerState();
    if (state != OVDeviceInstallerState::succeeded && state != OVDeviceInstallerState::succeededWithError) {
        return;
    }
    // A second report of the same installation, or one after the attempt ended, finds no panel.
    if (!progressController_) {
        return;
    }
    // Removed before anything is stored, so a repeated report stops at the check above and can't
    // enable the login item twice.
    removeInstallProgress();
    auto defaults = fnd::UserDefaults::standardUserDefaults();
    defaults->setBool(kInstallationCompletedKey, true);
    // The helper communicator may be absent; the flags are still stored and the restart screen
    // still comes up.
    if (auto helper = OVServiceLocator::sharedServiceLocator().serviceFinder().helperCommunicator()) {
        helper->setlaunchAtlogin(true);
    }
    // Written as an explicit false, which marks the success screen as still to be shown after this
    // installation.
    defaults->setBool(kInstallationSuccessScreenShownKey, false);
    presentRestartScreen();
}

void OVInstallViewController::deviceInstallationDidFailed() {
    removeInstallProgress();
}

void OVInstallViewController::deviceInstallationDidCancelled() {
    removeInstallProgress();
}

void OVInstallViewController::presentRestartScreen() {
    // Presented once: a restart or caution screen already up stays the one the user answers.
    if (restartController_) {
        return;
    }
    present(OVScreenType::eRestart);
}

// Swaps the restart screen for the caution screen. The old one is dismissed first, because present
// overwrites the only pointer to it that this class keeps.
void OVInstallViewController::presentCautionScreen() {
    if (!restartController_) {
        return;
    }
    dismissRestartScreen();
    present(OVScreenType::eAlert);
}

// If the screen can't be instantiated, restartController_ is left null and nothing is presented,
// so a later presentRestartScreen may try again.
void OVInstallViewController::present(OVScreenType type) {
    restartController_ = OVRestartViewController::instantiate(type);
    if (!restartController_) {
        return;
    }
    // Set before presenting, so that callbacks sent while the screen comes up already reach this
    // object.
    restartController_->setDelegate(this);
    presentViewControllerAsModalWindow(restartController_);
}

// Takes the delegate away first, so that the dismissal can't call back into this screen. The
// pointer itself is kept, which means presentRestartScreen does nothing from then on.
void OVInstallViewController::dismissRestartScreen() {
    if (!restartController_) {
        return;
    }
    restartController_->setDelegate(nullptr);
    dismissViewController(restartController_);
}

void OVInstallViewController::restartScreenDidCancel() {
    presentCautionScreen();
}

// The install window is hidden only once the restart screen has loaded, so the user is not left
// without a window if it could not be made.
void OVInstallViewController::restartScreenDidLoad() {
    if (delegate_) {
        delegate_->orderOutInstallWindow();
    }
}

// The modal screen goes before its presenter's window. The owner is called last because it forgets
// the window and lets the launch go on, so nothing here should use this object's state afterwards.
void OVInstallViewController::restartScreenDidContinue() {
    dismissRestartScreen();
    if (delegate_) {
        delegate_->closeInstallWindow();
    }
}

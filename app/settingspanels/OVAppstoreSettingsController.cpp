/*
 * Builds an About page in code, fills in its texts and sends its clicks on to shared helpers.
 * loadView makes every view with its frame and action but leaves the labels empty; viewDidLoad
 * then adds texts, fonts and colours, so it relies on the outlets being there. The share buttons
 * and links go through OVSettingsLinks, while the share pane, the uninstaller and the component
 * installers come from OVContactBlock. What those helpers open is kept in a member until the
 * matching delegate method hands it back to be closed.
 */
#include "app/settingspanels/OVAppstoreSettingsController.h"

#include "app/controls/OVCustomBackgroundView.h"
#include "app/controls/OVFont.h"
#include "app/controls/OVShareButton.h"
#include "app/controls/OVSmallStrokeButton.h"
#include "app/mainwindow/OVAnalyticsManager.h"
#include "app/settings/OVConfig.h"
#include "app/settingspanels/OVContactBlock.h"
#include "app/settingspanels/OVOrvoLogoSettingController.h"
#include "app/settingspanels/OVSettingsLinks.h"
#include "app/settingspanels/OVShareUIController.h"

#include "platform/foundation/LocalizedFormat.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TextField.h"

namespace {

constexpr double kMargin = 40;
// The share block covers y 200 to 500 of the 740-point page. The lowest of the three labels at the
// other end starts at 600 and the row of stroke buttons ends at 180, so a change of either value
// has to keep clear of both.
constexpr double kShareViewHeight = 300;
constexpr double kShareViewY = 200;
constexpr double kShareButtonWidth = 80;
constexpr double kShareButtonHeight = 70;
constexpr double kVersionFontSize = 15;
constexpr double kCreditFontSize = 13;
constexpr double kShareTitleFontSize = 26;
constexpr double kShareButtonFontSize = 12;
constexpr double kManualFontSize = 13;

using Page = OVAppstoreSettingsController;

// Makes a borderless button of the wanted class, wired to a method of the page. The target is a
// plain pointer to the page and keeps nothing alive, which is why the destructor has to clear it
// again.
template <typename Button>
std::shared_ptr<Button> makeButton(Page& page, ui::Rect frame, const char* name,
                                   void (Page::*method)(ui::ActionTarget*)) {
    auto button = std::make_shared<Button>(frame);
    button->setBordered(false);
    button->setTarget(&page);
    button->setAction(ui::Action(name, method));
    return button;
}

std::shared_ptr<OVShareButton> makeShareButton(Page& page, int slot, const char* image, const char* name,
                                               void (Page::*method)(ui::ActionTarget*)) {
    // Slots are 100 points apart, 80 for the button and 20 for the gap: slot 0 starts at x 40 and
    // slot 4 at 440, ending at 520. The frame is relative to shareView, not to the page.
    auto button = makeButton<OVShareButton>(
        page, {kMargin + slot * (kShareButtonWidth + 20), 120, kShareButtonWidth, kShareButtonHeight}, name, method);
    button->setImage(ui::Image::named(image));
    return button;
}

// The label starts without text because the attributed strings that viewDidLoad sets carry font
// and colour as well.
std::shared_ptr<ui::TextField> makeLabel(ui::Rect frame) {
    auto label = ui::TextField::labelWithString("");
    label->setFrame(frame);
    return label;
}

} // namespace

OVAppstoreSettingsController::OVAppstoreSettingsController() = default;

// The outlets are shared pointers, so a button may outlive the page and would then call a page
// that is gone. A button that someone has since pointed at another target is left alone, and if
// loadView never ran the pointers are null and skipped. A new button made with makeButton belongs
// in this list too.
OVAppstoreSettingsController::~OVAppstoreSettingsController() {
    for (const std::shared_ptr<ui::Button>& button : std::initializer_list<std::shared_ptr<ui::Button>>{
             uninstallButton, likeButton, followButton, shareButton, supportButton, discordButton, downloadManualButton,
             driverSwitchButton, hereButton}) {
        if (button && button->target() == this) {
            button->setTarget(nullptr);
        }
    }
}

void OVAppstoreSettingsController::registerStoryboard() {
    // Both scene blocks make a new object at each call, so no state passes from one showing to the
    // next. They use make_shared because the page later calls shared_from_this(), which needs a
    // shared owner.
    ui::Storyboard::registerStoryboard(kStoryboardName, [](ui::Storyboard& board) {
        board.addScene(kSceneIdentifier, [](ui::Storyboard&) -> std::shared_ptr<ui::Responder> {
            return std::make_shared<OVAppstoreSettingsController>();
        });
        board.addScene(OVShareUIController::kSceneIdentifier, [](ui::Storyboard&) -> std::shared_ptr<ui::Responder> {
            return std::make_shared<OVShareUIController>();
        });
        board.setInitialScene(kSceneIdentifier);
    });
}

// Creates the views and wires the actions; nothing here depends on the language or the version.
// The labels at the first margin sit at y 660, 630 and 600, and the three stroke buttons share y
// 150 at x 40, 240 and 440.
void OVAppstoreSettingsController::loadView() {
    backgroundView = std::make_shared<OVCustomBackgroundView>(ui::Rect{0, 0, kWidth, kHeight});
    auto& root = *backgroundView;
    versionString = makeLabel({kMargin, kHeight - 80, 300, 22});
    tagLine = makeLabel({kMargin, kHeight - 110, 400, 22});
    craftedByTextfield = makeLabel({kMargin, kHeight - 140, 500, 20});

    shareView = std::make_shared<OVCustomBackgroundView>(ui::Rect{0, kShareViewY, kWidth, kShareViewHeight});
    shareView->setAutoresizingMask(ui::View::kWidthSizable);
    shareTitle = makeLabel({kMargin, kShareViewHeight - 60, 500, 34});
    likeButton = makeShareButton(*this, 0, "share_like", "facebookLikeAction:", &Page::facebookLikeAction);
    followButton = makeShareButton(*this, 1, "share_follow", "twitterFollowAction:", &Page::twitterFollowAction);
    discordButton = makeShareButton(*this, 2, "share_discord", "joinDiscord:", &Page::joinDiscord);
    shareButton = makeShareButton(*this, 3, "share_share", "shareAction:", &Page::shareAction);
    supportButton = makeShareButton(*this, 4, "share_support", "feedbackSupport:", &Page::feedbackSupport);
    // These six are children of shareView, so they move with it and its own coordinates apply to
    // them.
    for (const std::shared_ptr<ui::View>& view : std::initializer_list<std::shared_ptr<ui::View>>{
             shareTitle, likeButton, followButton, discordButton, shareButton, supportButton}) {
        shareView->addSubview(view);
    }

    downloadManualButton =
        makeButton<OVSmallStrokeButton>(*this, {kMargin, 150, 160, 24}, "downloadManual:", &Page::downloadManual);
    uninstallButton =
        makeButton<OVSmallStrokeButton>(*this, {kMargin + 200, 150, 180, 30}, "uninstallOrvo:", &Page::uninstallOrvo);
    driverSwitchButton = makeButton<OVSmallStrokeButton>(*this, {kMargin + 400, 150, 240, 30},
                                                         "driverSwitchAction:", &Page::driverSwitchAction);
    privacy = makeLabel({kMargin, 100, 290, 18});
    // The privacy label ends at x 330 and this button starts at 332, so the two read as one
    // sentence. Changing the label's width means moving the button as well.
    hereButton =
        makeButton<ui::Button>(*this, {kMargin + 292, 100, 40, 18}, "hereButtonClicked:", &Page::hereButtonClicked);
    copyrightText = makeLabel({kMargin, 30, kWidth - 2 * kMargin, 18});

    for (const std::shared_ptr<ui::View>& view : std::initializer_list<std::shared_ptr<ui::View>>{
             versionString, tagLine, craftedByTextfield, shareView, downloadManualButton, uninstallButton,
             driverSwitchButton, privacy, hereButton, copyrightText}) {
        root.addSubview(view);
    }
    setView(backgroundView);
}

// Runs after loadView and uses the outlets without testing them, so each one styled here must have
// been made there.
void OVAppstoreSettingsController::viewDidLoad() {
    OVPagePanel::viewDidLoad();
    backgroundView->setBackgroundColor(OVContactBlock::kBackgroundColor);
    backgroundView->setNeedsDisplay(true);
    shareView->setBackgroundColor(OVContactBlock::kBackgroundColor);

    const auto truncating = ui::LineBreakMode::ByTruncatingTail;
    // The localised text is itself the format: with a version of 3.1 and an unchanged "v%@" the
    // label reads "v3.1". A translation has to keep the placeholder or the version is lost.
    versionString->setAttributedStringValue(
        OVContactBlock::text(fnd::LocalizedFormat::format(OVContactBlock::localized("v%@"),
                                                          OVOrvoLogoSettingController::shortVersionString()),
                             OVFont::settingsExtraLightFontWithSize(kVersionFontSize), OVContactBlock::kTextColor,
                             ui::TextAlignment::Natural, truncating));
    craftedByTextfield->setAttributedStringValue(OVContactBlock::text(
        OVContactBlock::localized(kCreditKey), OVFont::settingsExtraLightFontWithSize(kCreditFontSize),
        OVContactBlock::kTextColor, ui::TextAlignment::Natural, truncating));
    // The tag line and the manual's title are used as they stand.
    tagLine->setAttributedStringValue(OVContactBlock::text(kTagLine,
                                                           OVFont::settingsExtraLightFontWithSize(kVersionFontSize),
                                                           kTagLineColor, ui::TextAlignment::Natural, truncating));
    OVContactBlock::styleCopyright(*copyrightText);
    OVContactBlock::stylePrivacy(*privacy, *hereButton);

    // The system font of the same size steps in where the named font is not installed.
    const ui::Font manualFont =
        ui::Font::withName("HelveticaNeue", kManualFontSize).value_or(ui::Font::systemFont(kManualFontSize));
    ui::AttributedString manual = OVContactBlock::text(kDownloadManualTitle, manualFont, OVContactBlock::kPrivacyColor,
                                                       ui::TextAlignment::Center, truncating);
    ui::TextAttributes underline;
    underline.underlineStyle = ui::TextAttributes::kUnderlineStyleSingle;
    // The underline is added over the full length afterwards, so the font, colour and centring
    // that text() has set stay in place.
    manual.addAttributes(underline, {0, manual.length()});
    downloadManualButton->setAttributedTitle(manual);

    shareTitle->setAttributedStringValue(
        OVContactBlock::text(OVContactBlock::localized(OVContactBlock::kStayInTouchKey),
                             OVFont::settingsLightFontWithSize(kShareTitleFontSize), OVContactBlock::kTextColor,
                             ui::TextAlignment::Left, truncating));
    const ui::Font shareFont = OVFont::settingsLightFontWithSize(kShareButtonFontSize);
    OVContactBlock::styleShareButton(*likeButton, "Like", shareFont);
    OVContactBlock::styleShareButton(*followButton, "Follow", shareFont);
    OVContactBlock::styleShareButton(*shareButton, "Share", shareFont);
    OVContactBlock::styleShareButton(*supportButton, "Support", shareFont);
    OVContactBlock::styleShareButton(*discordButton, "Join", shareFont);

    OVContactBlock::styleUninstallButton(*uninstallButton);
    OVContactBlock::styleDriverSwitchButton(*driverSwitchButton, false);
}

// ---- Actions.

void OVAppstoreSettingsController::facebookLikeAction(ui::ActionTarget*) {
    OVSettingsLinks::openSiteLink(OVSettingsLinks::kFacebookKey);
}

void OVAppstoreSettingsController::twitterFollowAction(ui::ActionTarget*) {
    OVSettingsLinks::openSiteLink(OVSettingsLinks::kTwitterKey);
}

void OVAppstoreSettingsController::joinDiscord(ui::ActionTarget*) {
    OVSettingsLinks::openSiteLink(OVSettingsLinks::kDiscordKey);
}

void OVAppstoreSettingsController::shareAction(ui::ActionTarget*) {
    // A second click while the pane is open does nothing, because shareUIController_ still holds
    // it. The pane can be opened again only once that pointer is null, so it also acts as the "is
    // open" flag. The page hands itself over as the delegate, whose call arrives in
    // shareViewDidClose().
    if (!shareUIController_ && shareView) {
        shareUIController_ =
            OVContactBlock::showSharePane(*this, *shareView, kShareBottomInset,
                                          std::static_pointer_cast<OVAppstoreSettingsController>(shared_from_this()));
    }
}

void OVAppstoreSettingsController::hereButtonClicked(ui::ActionTarget*) {
    OVSettingsLinks::openPrivacyMail();
}

void OVAppstoreSettingsController::herePressed(ui::ActionTarget*) {}

void OVAppstoreSettingsController::feedbackSupport(ui::ActionTarget*) {
    OVSettingsLinks::openSupportRequest();
    // Recorded after the request to open the page and whatever became of it, so the event counts
    // clicks, not pages that really opened.
    trackHelp("Support");
}

void OVAppstoreSettingsController::downloadManual(ui::ActionTarget*) {
    OVSettingsLinks::openPage(OVConfig::downloadManualLink());
    trackHelp("Manual");
}

// The callers differ only in the type, "Support" or "Manual"; the screen name is fixed. The
// reseller's name is read at each click instead of being kept by the page.
void OVAppstoreSettingsController::trackHelp(const char* type) {
    OVAnalyticsManager::sharedManager()->trackWithEvent(
        kHelpEvent, fnd::Dictionary{{"Vendor Name", fnd::Value(OVConfig::resellerName())},
                                    {"Type", fnd::Value(type)},
                                    {"Screen", fnd::Value("Help")}});
}

void OVAppstoreSettingsController::uninstallOrvo(ui::ActionTarget*) {
    OVContactBlock::startUninstall();
}

void OVAppstoreSettingsController::driverSwitchAction(ui::ActionTarget*) {
    const auto self = std::static_pointer_cast<OVAppstoreSettingsController>(shared_from_this());
    // The helper decides which installer to show and reports its choice through this flag, so the
    // flag may be read only after the call. The result goes into the member for that kind, since
    // each DidFinish method closes only its own: with the flag true it lands in
    // multiChannelInstaller_ and stereoInstaller_ is not touched.
    bool multiChannel = false;
    auto installer = OVContactBlock::presentComponentSwitch(*this, self, self, multiChannel);
    (multiChannel ? multiChannelInstaller_ : stereoInstaller_) = std::move(installer);
}

// ---- Delegates.

void OVAppstoreSettingsController::shareViewDidClose() {
    // The member itself is passed, not a copy made here, as it is also what shareAction tests
    // before opening a pane.
    OVContactBlock::closeSharePane(shareUIController_);
}

void OVAppstoreSettingsController::stereoInstallerDidFinish() {
    OVContactBlock::dismissInstaller(*this, stereoInstaller_);
}

void OVAppstoreSettingsController::multiChannelInstallerDidFinish() {
    OVContactBlock::dismissInstaller(*this, multiChannelInstaller_);
}

#include "app/settingspanels/OVShareSettingController.h"

#include "app/controls/OVCustomBackgroundView.h"
#include "app/controls/OVFont.h"
#include "app/controls/OVHorizontalOnePixelLine.h"
#include "app/controls/OVShareButton.h"
#include "app/controls/OVSmallStrokeButton.h"
#include "app/mainwindow/OVRouter.h"
#include "app/settingspanels/OVContactBlock.h"
#include "app/settingspanels/OVSettingsLinks.h"
#include "app/settingspanels/OVShareUIController.h"

#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/TextField.h"

namespace {

constexpr double kMargin = 40;
constexpr double kShareButtonWidth = 80;
constexpr double kShareButtonHeight = 70;
constexpr double kShareRowY = 230;
constexpr double kTitleFontSize = 16;
constexpr double kShareTitleFontSize = 11;
constexpr double kFeedbackFontSize = 14;

using Page = OVShareSettingController;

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
    auto button = makeButton<OVShareButton>(
        page, {kMargin + slot * (kShareButtonWidth + 20), kShareRowY, kShareButtonWidth, kShareButtonHeight}, name,
        method);
    button->setImage(ui::Image::named(image));
    return button;
}

std::shared_ptr<ui::TextField> makeLabel(ui::Rect frame) {
    auto label = ui::TextField::labelWithString("");
    label->setFrame(frame);
    return label;
}

} // namespace

OVShareSettingController::OVShareSettingController() = default;

OVShareSettingController::~OVShareSettingController() {
    for (const std::shared_ptr<ui::Button>& button : std::initializer_list<std::shared_ptr<ui::Button>>{
             uninstallButton, feedBackButton, driverSwitchButton, likeButton, shareButton, twitterButton, privacyButton,
             hereButton, feedback, discordButton}) {
        if (button && button->target() == this) {
            button->setTarget(nullptr);
        }
    }
}

void OVShareSettingController::loadView() {
    backgroundView = std::make_shared<OVCustomBackgroundView>(ui::Rect{0, 0, kWidth, kHeight});
    auto& root = *backgroundView;

    stayInTouch = makeLabel({kMargin, kHeight - 70, 500, 24});
    likeButton = makeShareButton(*this, 0, "share_like", "facebookLikeAction:", &Page::facebookLikeAction);
    twitterButton = makeShareButton(*this, 1, "share_follow", "twitterFollowAction:", &Page::twitterFollowAction);
    discordButton = makeShareButton(*this, 2, "share_discord", "joinDiscord:", &Page::joinDiscord);
    shareButton = makeShareButton(*this, 3, "share_share", "shareAction:", &Page::shareAction);
    feedback = makeShareButton(*this, 4, "share_support", "feedbackAction:", &Page::feedbackAction);
    privacyButton = makeShareButton(*this, 5, "share_privacy", "gdprButton:", &Page::gdprButton);

    feedBackButton =
        makeButton<OVSmallStrokeButton>(*this, {kMargin, 170, 180, 30}, "feedbackAction:", &Page::feedbackAction);
    uninstallButton = makeButton<OVSmallStrokeButton>(*this, {kMargin + 200, 170, 180, 30},
                                                      "uninstallOrvoAction:", &Page::uninstallOrvoAction);
    driverSwitchButton = makeButton<OVSmallStrokeButton>(*this, {kMargin + 400, 170, 240, 30},
                                                         "driverSwitchAction:", &Page::driverSwitchAction);
    horizontalSeparator = std::make_shared<OVHorizontalOnePixelLine>(ui::Rect{kMargin, 140, kWidth - 2 * kMargin, 1});
    horizontalSeparator->setAutoresizingMask(ui::View::kWidthSizable);
    privacyPolicy = makeLabel({kMargin, 100, 290, 18});
    hereButton =
        makeButton<ui::Button>(*this, {kMargin + 292, 100, 40, 18}, "hereButtonClick:", &Page::hereButtonClick);
    copyrightText = makeLabel({kMargin, 30, kWidth - 2 * kMargin, 18});

    for (const std::shared_ptr<ui::View>& view : std::initializer_list<std::shared_ptr<ui::View>>{
             stayInTouch, likeButton, twitterButton, discordButton, shareButton, feedback, privacyButton,
             feedBackButton, uninstallButton, driverSwitchButton, horizontalSeparator, privacyPolicy, hereButton,
             copyrightText}) {
        root.addSubview(view);
    }
    setView(backgroundView);
}

void OVShareSettingController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    backgroundView->setBackgroundColor(OVContactBlock::kBackgroundColor);
    backgroundView->setNeedsDisplay(true);

    stayInTouch->setAttributedStringValue(
        OVContactBlock::text(OVContactBlock::localized(OVContactBlock::kStayInTouchKey),
                             OVFont::settingsExtraLightFontWithSize(kTitleFontSize), OVContactBlock::kTextColor,
                             ui::TextAlignment::Left, ui::LineBreakMode::ByTruncatingTail));

    const ui::Font shareFont = OVFont::settingsExtraLightFontWithSize(kShareTitleFontSize);
    OVContactBlock::styleShareButton(*likeButton, "Like", shareFont);
    OVContactBlock::styleShareButton(*twitterButton, "Follow", shareFont);
    OVContactBlock::styleShareButton(*shareButton, "Share", shareFont);
    OVContactBlock::styleShareButton(*feedback, "Support", shareFont);
    OVContactBlock::styleShareButton(*discordButton, "Join", shareFont);
    OVContactBlock::styleShareButton(*privacyButton, "Privacy", shareFont);

    horizontalSeparator->setLineColor(kSeparatorColor);

    feedBackButton->setAttributedTitle(OVContactBlock::text(
        OVContactBlock::localized("Feedback/Queries"), OVFont::settingsExtraLightFontWithSize(kFeedbackFontSize),
        OVContactBlock::kTextColor, ui::TextAlignment::Center, ui::LineBreakMode::ByTruncatingTail));
    feedBackButton->setStrokeColor(OVContactBlock::kBlueStroke);
    feedBackButton->setFillColor(OVContactBlock::kBlueStroke);
    feedBackButton->setCornerRadius(OVContactBlock::kCornerRadius);

    OVContactBlock::styleUninstallButton(*uninstallButton);
    OVContactBlock::styleDriverSwitchButton(*driverSwitchButton, true);
    OVContactBlock::stylePrivacy(*privacyPolicy, *hereButton);
    OVContactBlock::styleCopyright(*copyrightText);
}

// ---- Actions.

void OVShareSettingController::facebookLikeAction(ui::ActionTarget*) {
    OVSettingsLinks::openSiteLink(OVSettingsLinks::kFacebookKey);
}

void OVShareSettingController::twitterFollowAction(ui::ActionTarget*) {
    OVSettingsLinks::openSiteLink(OVSettingsLinks::kTwitterKey);
}

void OVShareSettingController::joinDiscord(ui::ActionTarget*) {
    OVSettingsLinks::openSiteLink(OVSettingsLinks::kDiscordKey);
}

void OVShareSettingController::shareAction(ui::ActionTarget*) {
    if (!shareUIController_) {
        shareUIController_ = OVContactBlock::showSharePane(
            *this, *view(), 0, std::static_pointer_cast<OVShareSettingController>(shared_from_this()));
    }
}

void OVShareSettingController::feedbackAction(ui::ActionTarget*) {
    OVSettingsLinks::openSupportRequest();
}

void OVShareSettingController::hereButtonClick(ui::ActionTarget*) {
    OVSettingsLinks::openPrivacyMail();
}

void OVShareSettingController::gdprButton(ui::ActionTarget*) {
    OVRouter::sharedRouter().showPrivacy();
}

void OVShareSettingController::uninstallOrvoAction(ui::ActionTarget*) {
    OVContactBlock::startUninstall();
}

void OVShareSettingController::driverSwitchAction(ui::ActionTarget*) {
    const auto self = std::static_pointer_cast<OVShareSettingController>(shared_from_this());
    bool multiChannel = false;
    auto installer = OVContactBlock::presentComponentSwitch(*this, self, self, multiChannel);
    (multiChannel ? multiChannelInstaller_ : stereoInstaller_) = std::move(installer);
}

// ---- Delegates.

void OVShareSettingController::shareViewDidClose() {
    OVContactBlock::closeSharePane(shareUIController_);
}

void OVShareSettingController::stereoInstallerDidFinish() {
    OVContactBlock::dismissInstaller(*this, stereoInstaller_);
}

void OVShareSettingController::multiChannelInstallerDidFinish() {
    OVContactBlock::dismissInstaller(*this, multiChannelInstaller_);
}

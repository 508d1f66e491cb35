/*
 * Builds the offer's labels, buttons and check box, fills in their texts, lays them out to fit and
 * links the buttons to the owner's callbacks. The order matters: buildContent creates the
 * controls, setUpTexts gives them their texts, and layoutNotice measures those texts to size the
 * card. "Enable auto-switch" runs the toggle callback and then hides the notice, while "Not now"
 * only hides it. The base class holds the dismiss callback and does the showing and hiding.
 */
#include "app/effectsui/OVSurroundTypeSwitchNotificationController.h"

#include "app/controls/OVCustomBackgroundView.h"
#include "app/controls/OVFont.h"
#include "app/controls/OVSmallStrokeButton.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

#include <utility>

namespace {

// layoutNotice adds these up for the card, so changing one moves the controls and the card height
// together.
constexpr double kPadding = 16.0;
constexpr double kGap = 6.0;
constexpr double kButtonGap = 10.0;
constexpr double kButtonHeight = 24.0;
constexpr double kOkButtonWidth = 132.0;
constexpr double kCloseButtonWidth = 72.0;
constexpr double kButtonTextAlpha = 0.8;

} // namespace

OVSurroundTypeSwitchNotificationController::OVSurroundTypeSwitchNotificationController(
    std::function<void()> toggleAutoSwitch, std::function<void()> dismiss)
    : OVNoticeWindowController(kNibName), toggleAutoSwitch_(std::move(toggleAutoSwitch)) {
    // The dismiss callback goes to the base class and is not kept here, so no method of this class
    // runs it directly.
    setNoticeDidClose(std::move(dismiss));
}

std::shared_ptr<OVEffectsNotice>
OVSurroundTypeSwitchNotificationController::makeSurroundTypeSwitchOffer(std::function<void()> toggleAutoSwitch,
                                                                        std::function<void()> dismiss) {
    return std::make_shared<OVSurroundTypeSwitchNotificationController>(std::move(toggleAutoSwitch),
                                                                        std::move(dismiss));
}

void OVSurroundTypeSwitchNotificationController::buildContent(OVCustomBackgroundView& card) {
    notificationTitle_ = makeLabel();
    notificationMessage_ = makeLabel();
    okButon_ = std::make_shared<OVSmallStrokeButton>();
    closeButon_ = std::make_shared<OVSmallStrokeButton>();
    enabaleAutoSwitchCheckbox_ = std::make_shared<ui::Button>();
    enabaleAutoSwitchCheckbox_->setButtonType(ui::ButtonType::Switch);
    // The title is still the lookup key at this point; setUpTexts reads it back through title()
    // and replaces it with the styled, localized text.
    enabaleAutoSwitchCheckbox_->setTitle(kCheckboxTitleKey);
    okButon_->setTarget(this);
    okButon_->setAction(ui::Action("okButtonAction:", &OVSurroundTypeSwitchNotificationController::okButtonAction));
    closeButon_->setTarget(this);
    closeButon_->setAction(
        ui::Action("closeButtonAction:", &OVSurroundTypeSwitchNotificationController::closeButtonAction));
    card.addSubview(notificationTitle_);
    card.addSubview(notificationMessage_);
    card.addSubview(enabaleAutoSwitchCheckbox_);
    card.addSubview(closeButon_);
    card.addSubview(okButon_);
}

void OVSurroundTypeSwitchNotificationController::setUpTexts() {
    enabaleAutoSwitchCheckbox_->setState(0);
    enabaleAutoSwitchCheckbox_->setHidden(true);
    notificationTitle_->setAttributedStringValue(
        labelText(localized(kTitleKey), 1.0, OVFont::defaultRegularFontWithSize(14)));
    // The explanation's white is the notices' readable one rather than a fainter grey.
    notificationMessage_->setAttributedStringValue(
        labelText(localized(kMessageKey), kInfoTextAlpha, OVFont::defaultRegularFontWithSize(13)));
    // Set as soon as the texts are prepared, whichever button is pressed later.
    fnd::UserDefaults::standardUserDefaults()->setBool(kMoreInfoShownKey, true);
    for (OVSmallStrokeButton* button : {okButon_.get(), closeButon_.get()}) {
        button->setFillColor(noticeBlue());
        button->setTextNormalColor(noticeWhite(kButtonTextAlpha));
    }
    styleNoticeButton(*okButon_, kOkTitleKey);
    styleNoticeButton(*closeButon_, kCloseTitleKey);
    ui::AttributedString checkboxTitle = labelText(localized(enabaleAutoSwitchCheckbox_->title()), kInfoTextAlpha,
                                                   OVFont::defaultExtraLightFontWithSize(12));
    // Starts from the paragraph style the title already has, so that only its alignment changes; a
    // title without one gets a default style.
    ui::ParagraphStyle centred = checkboxTitle.attributesAtIndex(0).paragraphStyle.value_or(ui::ParagraphStyle{});
    centred.setAlignment(ui::TextAlignment::Center);
    ui::TextAttributes alignment;
    alignment.paragraphStyle = centred;
    // The range spans the whole title, and adding the attribute leaves the font and colour from
    // labelText in place.
    checkboxTitle.addAttributes(alignment, {0, checkboxTitle.length()});
    enabaleAutoSwitchCheckbox_->setAttributedTitle(checkboxTitle);
}

void OVSurroundTypeSwitchNotificationController::layoutNotice() {
    const double width = kCardWidth - 2 * kPadding;
    const double titleHeight = textHeight(notificationTitle_->attributedStringValue(), width);
    const double messageHeight = textHeight(notificationMessage_->attributedStringValue(), width);
    // With the fixed parts summed, the height is 78 plus the two text heights: three paddings of
    // 16, one gap of 6 and a button row of 24. A longer translation therefore makes the card
    // taller instead of overlapping the buttons.
    setContentHeight(kPadding + titleHeight + kGap + messageHeight + kPadding + kButtonHeight + kPadding);
    // y counts up from the bottom edge: first the button row, then the message, and the title on
    // top.
    double y = kPadding;
    const double okX = kCardWidth - kPadding - kOkButtonWidth;
    okButon_->setFrame({okX, y, kOkButtonWidth, kButtonHeight});
    closeButon_->setFrame({okX - kButtonGap - kCloseButtonWidth, y, kCloseButtonWidth, kButtonHeight});
    // The check box gets what the buttons leave over: kCardWidth - 262, that is less 148 for OK
    // and its padding, 82 for the close button and its gap, and 32 for padding. It therefore ends
    // 16 before the close button.
    enabaleAutoSwitchCheckbox_->setFrame(
        {kPadding, y, okX - kButtonGap - kCloseButtonWidth - 2 * kPadding, kButtonHeight});
    y += kButtonHeight + kPadding;
    notificationMessage_->setFrame({kPadding, y, width, messageHeight});
    y += messageHeight + kGap;
    notificationTitle_->setFrame({kPadding, y, width, titleHeight});
}

void OVSurroundTypeSwitchNotificationController::showNotice() {
    // A closed notice is not shown again; a new offer needs a new object.
    if (hasClosed()) {
        return;
    }
    OVNoticeWindowController::showNotice();
}

void OVSurroundTypeSwitchNotificationController::hideNotice() {
    OVNoticeWindowController::hideNotice();
}

void OVSurroundTypeSwitchNotificationController::okButtonAction(ActionTarget* /*sender*/) {
    // A press that arrives after closing must not toggle automatic switching again.
    if (hasClosed()) {
        return;
    }
    // Calling an empty std::function throws, and the owner may pass one.
    if (toggleAutoSwitch_) {
        toggleAutoSwitch_();
    }
    // Hiding comes last because the dismiss callback may drop the owner's last reference to this
    // object; touch no members after it.
    hideNotice();
}

void OVSurroundTypeSwitchNotificationController::closeButtonAction(ActionTarget* /*sender*/) {
    hideNotice();
}

/*
 * Builds a card with a title, a message and an OK button, fills it with the localized texts named
 * by the constructor's keys, and sizes it to fit them. The controls are created in buildContent,
 * so setUpTexts and layoutNotice can run only after it, and layoutNotice measures the strings that
 * setUpTexts has set. A subclass can change the texts through the protected constructor and the
 * closing through okButtonAction.
 */
#include "app/alerts/OVUnsupportedDriverNotificationController.h"

#include "app/controls/OVCustomBackgroundView.h"
#include "app/controls/OVFont.h"
#include "app/controls/OVSmallStrokeButton.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

namespace {

constexpr double kPadding = 16.0;
constexpr double kGap = 6.0;
constexpr double kButtonHeight = 24.0;
constexpr double kButtonWidth = 60.0;

} // namespace

OVUnsupportedDriverNotificationController::OVUnsupportedDriverNotificationController()
    : OVUnsupportedDriverNotificationController(kNibName, kTitleKey, kMessageKey) {}

OVUnsupportedDriverNotificationController::OVUnsupportedDriverNotificationController(std::string nibName,
                                                                                     std::string titleKey,
                                                                                     std::string messageKey)
    : OVNoticeWindowController(std::move(nibName)), titleKey_(std::move(titleKey)),
      messageKey_(std::move(messageKey)) {}

void OVUnsupportedDriverNotificationController::buildContent(OVCustomBackgroundView& card) {
    notificationTitle_ = makeLabel();
    notificationMessage_ = makeLabel();
    okButon_ = std::make_shared<OVSmallStrokeButton>();
    okButon_->setTarget(this);
    // A pointer to a virtual method still dispatches on the object's real type, so a subclass's
    // own okButtonAction runs without being wired again.
    okButon_->setAction(ui::Action("okButtonAction:", &OVUnsupportedDriverNotificationController::okButtonAction));
    card.addSubview(notificationTitle_);
    card.addSubview(notificationMessage_);
    card.addSubview(okButon_);
}

void OVUnsupportedDriverNotificationController::setUpTexts() {
    notificationTitle_->setAttributedStringValue(
        labelText(localized(titleKey_), 1.0, OVFont::defaultRegularFontWithSize(14)));
    notificationMessage_->setAttributedStringValue(
        labelText(localized(messageKey_), kInfoTextAlpha, OVFont::defaultRegularFontWithSize(13)));
    // The flag is stored when the texts are filled in, not when OK is pressed. Subclasses that
    // keep this method set it too.
    fnd::UserDefaults::standardUserDefaults()->setBool(kMoreInfoShownKey, true);
    okButon_->setFillColor(noticeBlue());
    okButon_->setTextNormalColor(noticeWhite(0.5));
    styleNoticeButton(*okButon_, "OK");
}

void OVUnsupportedDriverNotificationController::layoutNotice() {
    const double width = kCardWidth - 2 * kPadding;
    const double titleHeight = textHeight(notificationTitle_->attributedStringValue(), width);
    const double messageHeight = textHeight(notificationMessage_->attributedStringValue(), width);
    // The sum must match the frames stacked below from the bottom up. With a title of 18 and a
    // message of 34 the height is 130: the button starts at 16, the message at 56 and the title at
    // 96, which ends at 114 and leaves 16 above it.
    setContentHeight(kPadding + titleHeight + kGap + messageHeight + kPadding + kButtonHeight + kPadding);
    double y = kPadding;
    okButon_->setFrame({kCardWidth - kPadding - kButtonWidth, y, kButtonWidth, kButtonHeight});
    y += kButtonHeight + kPadding;
    notificationMessage_->setFrame({kPadding, y, width, messageHeight});
    y += messageHeight + kGap;
    notificationTitle_->setFrame({kPadding, y, width, titleHeight});
}

void OVUnsupportedDriverNotificationController::okButtonAction(ActionTarget* /*sender*/) {
    hideNotice();
}

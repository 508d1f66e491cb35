/*
 * Shows a one-message notice with an OK button and an optional suppression box, and stores the
 * user's choice as it closes. The message key and the box setting come from the caller beforehand;
 * showNotice turns the box setting into constraint priorities, and layoutNotice reads those
 * priorities to choose between two hand-computed arrangements. The OK button goes through
 * hideNotice, so closing by either way stores the same choice.
 */
#include "app/alerts/OVUnsupportedFXNotificationController.h"

#include "app/controls/OVCustomBackgroundView.h"
#include "app/controls/OVFont.h"
#include "app/controls/OVSmallStrokeButton.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/ButtonCell.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

namespace {

constexpr double kPadding = 16.0;
constexpr double kBoxHeight = 20.0;
constexpr double kMessageGap = 10.0;
constexpr double kBoxGap = 8.0;
constexpr double kButtonHeight = 24.0;
constexpr double kButtonWidth = 60.0;

} // namespace

OVUnsupportedFXNotificationController::OVUnsupportedFXNotificationController() : OVNoticeWindowController(kNibName) {}

void OVUnsupportedFXNotificationController::buildContent(OVCustomBackgroundView& card) {
    notificationMessage_ = makeLabel();
    closeButton_ = std::make_shared<OVSmallStrokeButton>();
    suppressButton_ = std::make_shared<ui::Button>();
    suppressButton_->setButtonType(ui::ButtonType::Switch);
    closeButton_->setTarget(this);
    closeButton_->setAction(ui::Action("closeButtonAction:", &OVUnsupportedFXNotificationController::closeButtonAction));
    card.addSubview(notificationMessage_);
    card.addSubview(suppressButton_);
    card.addSubview(closeButton_);
    closeButtonMessageTop_ =
        ui::LayoutConstraint::constraintWithItem(closeButton_.get(), ui::LayoutAttribute::Top, ui::LayoutRelation::Equal,
                                                 notificationMessage_.get(), ui::LayoutAttribute::Bottom, 1.0, kMessageGap);
    closeButtonCheckboxTop_ =
        ui::LayoutConstraint::constraintWithItem(closeButton_.get(), ui::LayoutAttribute::Top, ui::LayoutRelation::Equal,
                                                 suppressButton_.get(), ui::LayoutAttribute::Bottom, 1.0, kBoxGap);
    // The message anchor starts out stronger, matching the default of no box, so a layout made
    // before showNotice leaves no room for one.
    closeButtonMessageTop_->setPriority(kStrongPriority);
    closeButtonCheckboxTop_->setPriority(kWeakPriority);
}

void OVUnsupportedFXNotificationController::setUpTexts() {
    // The key is read only here, so changing it after the texts are set does not alter the message
    // on screen.
    notificationMessage_->setAttributedStringValue(
        labelText(localized(infoMessage_.value_or("")), kInfoTextAlpha, OVFont::defaultRegularFontWithSize(12)));
    suppressButton_->setAttributedTitle(labelText(localized(kSuppressTitleKey), kInfoTextAlpha,
                                                  OVFont::defaultRegularFontWithSize(12), kBoxMaximumLineHeight));
    closeButton_->setFillColor(noticeBlue());
    closeButton_->setTextNormalColor(noticeWhite(0.5));
    styleNoticeButton(*closeButton_, "OK");
}

void OVUnsupportedFXNotificationController::layoutNotice() {
    const double width = kCardWidth - 2 * kPadding;
    const double messageHeight = textHeight(notificationMessage_->attributedStringValue(), width);
    // Comparing the priorities keeps this method in step with showNotice, which swaps them.
    const bool followsBox = closeButtonCheckboxTop_->priority() > closeButtonMessageTop_->priority();
    const double above = followsBox ? kMessageGap + kBoxHeight + closeButtonCheckboxTop_->constant()
                                    : closeButtonMessageTop_->constant();
    // For a message 30 high, the box variant has 10 + 20 + 8 = 38 between message and button and a
    // height of 124, with the box at 48 and the message at 78. Without the box that space is 10,
    // the height 96 and the message sits at 50.
    setContentHeight(kPadding + messageHeight + above + kButtonHeight + kPadding);
    double y = kPadding;
    closeButton_->setFrame({kCardWidth - kPadding - kButtonWidth, y, kButtonWidth, kButtonHeight});
    y += kButtonHeight;
    if (followsBox) {
        y += closeButtonCheckboxTop_->constant();
        suppressButton_->setFrame({kPadding, y, width, kBoxHeight});
        y += kBoxHeight + kMessageGap;
    } else {
        y += closeButtonMessageTop_->constant();
        // The box is hidden in this variant, so its frame may overlap the message and takes no
        // space of its own.
        suppressButton_->setFrame({kPadding, y, width, kBoxHeight});
    }
    notificationMessage_->setFrame({kPadding, y, width, messageHeight});
}

void OVUnsupportedFXNotificationController::showNotice() {
    if (hasClosed()) {
        return;
    }
    // Loads the window first, because the lines below use controls and constraints that exist only
    // after buildContent.
    window();
    // Remembers what this showing really offered, so a later setShowSuppressionButton call cannot
    // change how the closing is stored.
    boxShown_ = showSuppressionButton_;
    suppressButton_->setHidden(!showSuppressionButton_);
    suppressButton_->setState(0);
    closeButtonCheckboxTop_->setPriority(showSuppressionButton_ ? kStrongPriority : kWeakPriority);
    closeButtonMessageTop_->setPriority(showSuppressionButton_ ? kWeakPriority : kStrongPriority);
    prepareWindowForShowing();
    queueSlideIn();
}

void OVUnsupportedFXNotificationController::storeSuppressionChoice() {
    auto defaults = fnd::UserDefaults::standardUserDefaults();
    // With the box shown, a ticked box (state 1) stores false and an unticked one stores true,
    // replacing any earlier value. Without it, only a missing value is filled in, so a stored
    // false stays false.
    if (boxShown_) {
        defaults->setBool(kShouldShowSurroundTypeFXNotificationKey, suppressButton_->state() != 1);
    } else if (defaults->object(kShouldShowSurroundTypeFXNotificationKey).isNull()) {
        // First closing of any such notice: the surround-type notice may come from now on.
        defaults->setBool(kShouldShowSurroundTypeFXNotificationKey, true);
    }
}

void OVUnsupportedFXNotificationController::hideNotice() {
    // Once the notice has closed, a repeated call must not write the setting again.
    if (hasClosed()) {
        return;
    }
    storeSuppressionChoice();
    OVNoticeWindowController::hideNotice();
}

void OVUnsupportedFXNotificationController::closeButtonAction(ActionTarget* /*sender*/) {
    hideNotice();
}

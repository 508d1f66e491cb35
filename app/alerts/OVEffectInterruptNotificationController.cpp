/*
 * Fills a notice window with a title, a message and three buttons, and fades it out when one of
 * them is clicked. The base class drives the hooks, which depend on each other: buildContent
 * creates the views, setUpTexts gives them their strings, and layoutNotice measures those strings
 * to place everything. All clicks arrive in buttonClickAction, are told apart by tag and end in
 * hideNotice. When the fade is over, the window is closed first and the delegate told after that.
 */
#include "app/alerts/OVEffectInterruptNotificationController.h"

#include "app/alerts/OVSiteLinks.h"
#include "app/controls/OVCustomBackgroundView.h"
#include "app/controls/OVFont.h"
#include "app/controls/OVSmallStrokeButton.h"

#include "platform/foundation/Url.h"
#include "platform/ui/AnimationContext.h"
#include "platform/ui/Application.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

namespace {

constexpr double kPadding = 16.0;
constexpr double kGap = 6.0;
constexpr double kButtonHeight = 24.0;
constexpr double kButtonGap = 8.0;
constexpr double kOkWidth = 60.0;
constexpr double kMoreInfoWidth = 80.0;
constexpr double kSuppressWidth = 120.0;

ui::AttributedString buttonTitle(const std::string& key) {
    ui::ParagraphStyle centred;
    centred.setAlignment(ui::TextAlignment::Center);
    ui::TextAttributes attributes;
    attributes.font = OVFont::defaultExtraLightFontWithSize(13);
    attributes.foregroundColor = ui::Color::white(0.99609375, 0.8);
    attributes.paragraphStyle = centred;
    return ui::AttributedString(OVNoticeWindowController::localized(key), attributes);
}

} // namespace

OVEffectInterruptNotificationController::OVEffectInterruptNotificationController()
    : OVNoticeWindowController(kNibName) {}

void OVEffectInterruptNotificationController::buildContent(OVCustomBackgroundView& card) {
    titleLabel_ = makeLabel();
    descriptionLabel_ = makeLabel();
    moreInfoButton_ = std::make_shared<OVSmallStrokeButton>();
    suppressButton_ = std::make_shared<OVSmallStrokeButton>();
    okButton_ = std::make_shared<OVSmallStrokeButton>();
    // okButton_ is given no tag because the click handler has no branch for it: it does nothing
    // but close the notice.
    moreInfoButton_->setTag(kMoreInfoTag);
    suppressButton_->setTag(kSuppressTag);
    for (const auto& button : {moreInfoButton_, suppressButton_, okButton_}) {
        button->setTarget(this);
        button->setAction(ui::Action("buttonClickAction:", &OVEffectInterruptNotificationController::buttonClickAction));
        card.addSubview(button);
    }
    card.addSubview(titleLabel_);
    card.addSubview(descriptionLabel_);
}

void OVEffectInterruptNotificationController::setUpTexts() {
    const ui::Color text = ui::Color::white(1.0, 0.8);
    ui::AttributedString title =
        labelText(localized(kTitleKey), 0.8, OVFont::defaultRegularFontWithSize(13), kDefaultMaximumLineHeight);
    ui::AttributedString message =
        labelText(localized(kMessageKey), 0.8, OVFont::defaultRegularFontWithSize(12), kDefaultMaximumLineHeight);
    // The colour is added over the full length of each string, on top of the font and paragraph
    // style that labelText put there.
    ui::TextAttributes colour;
    colour.foregroundColor = text;
    title.addAttributes(colour, {0, title.length()});
    message.addAttributes(colour, {0, message.length()});
    titleLabel_->setAttributedStringValue(title);
    descriptionLabel_->setAttributedStringValue(message);
    moreInfoButton_->setAttributedTitle(buttonTitle("More Info"));
    suppressButton_->setAttributedTitle(buttonTitle("Don't show again"));
    okButton_->setAttributedTitle(buttonTitle("OK"));
    for (const auto& button : {moreInfoButton_, suppressButton_, okButton_}) {
        button->setStrokeColor(noticeWhite(0.6));
        button->setCornerRadius(2.0);
    }
    okButton_->setFillColor(noticeBlue());
}

// Places the rows from the bottom up: the buttons at 16, the message at 16 + 24 + 16 = 56, and the
// title 6 above the message. Fixed spacing and the button row take 78 points, so a title of 18 and
// a message of 36 give a height of 132. The strings must be set before this runs.
void OVEffectInterruptNotificationController::layoutNotice() {
    const double width = kCardWidth - 2 * kPadding;
    const double titleHeight = textHeight(titleLabel_->attributedStringValue(), width);
    const double messageHeight = textHeight(descriptionLabel_->attributedStringValue(), width);
    const double height = kPadding + titleHeight + kGap + messageHeight + kPadding + kButtonHeight + kPadding;
    setContentHeight(height);
    double y = kPadding;
    // Buttons are placed from the right edge inwards, with right as the next free edge. Measured
    // from the first value of right, OK starts 60 to its left, the suppress button 188 and the
    // info button 276.
    double right = kCardWidth - kPadding;
    okButton_->setFrame({right - kOkWidth, y, kOkWidth, kButtonHeight});
    right -= kOkWidth + kButtonGap;
    suppressButton_->setFrame({right - kSuppressWidth, y, kSuppressWidth, kButtonHeight});
    right -= kSuppressWidth + kButtonGap;
    moreInfoButton_->setFrame({right - kMoreInfoWidth, y, kMoreInfoWidth, kButtonHeight});
    y += kButtonHeight + kPadding;
    descriptionLabel_->setFrame({kPadding, y, width, messageHeight});
    y += messageHeight + kGap;
    titleLabel_->setFrame({kPadding, y, width, titleHeight});
}

void OVEffectInterruptNotificationController::buttonClickAction(ui::Button* sender) {
    // A null sender counts as tag 0, which matches neither branch, so the call just closes the
    // notice.
    const int tag = sender ? sender->tag() : 0;
    if (tag == kMoreInfoTag) {
        const std::string address = OVSiteLinks::effectInterruptArticle();
        // An address that is empty or does not parse is not opened, but the notice still closes.
        if (!address.empty() && fnd::Url::parse(address)) {
            ui::Application::shared().openURL(address);
        }
    } else if (tag == kSuppressTag) {
        if (const auto delegate = delegate_.lock()) {
            delegate->effectInterruptNoticeDidSuppress();
        }
    }
    hideNotice();
}

void OVEffectInterruptNotificationController::hideNotice() {
    // A click and the owner's timer can both ask for the close; the second request stops here, so
    // the delegate is told once. fading_ is never set back, which makes a notice good for one
    // showing.
    if (fading_ || hasClosed()) {
        return;
    }
    fading_ = true;
    // shared_from_this needs this object to be held by a shared_ptr. The completion keeps only a
    // weak reference, so a pending fade does not prolong the notice's life.
    std::weak_ptr<OVEffectInterruptNotificationController> weak =
        std::static_pointer_cast<OVEffectInterruptNotificationController>(shared_from_this());
    // With no window loaded there is nothing to fade, and asking window() for one could create it;
    // the completion is still passed on.
    std::shared_ptr<ui::Window> shown = isWindowLoaded() ? window() : nullptr;
    ui::AnimationContext::runAnimationGroup(
        [shown](ui::AnimationContext& context) {
            context.setDuration(kFadeDuration);
            if (shown) {
                shown->animator().setAlphaValue(0.0);
            }
        },
        [weak] {
            const auto self = weak.lock();
            if (!self) {
                return;
            }
            self->finishClose();
            // The delegate may drop its last reference to this notice inside the call, so self
            // keeps the object alive until the call returns.
            if (const auto delegate = self->delegate_.lock()) {
                delegate->effectInterruptNoticeDidClose();
            }
        });
}

/*
 * Builds a card with a title, four message lines and an OK button, and stacks them by measured
 * text height. Three of the lines are plain labels; the third is a text view, whose text
 * thirdMessageText prepares with a link on one word. buildContent has to run first because the
 * other steps use its controls, and layoutNotice relies on the strings from setUpTexts for its
 * heights.
 */
#include "app/alerts/OVUnsupportedMicmodeNotificationController.h"

#include "app/controls/OVCustomBackgroundView.h"
#include "app/controls/OVFont.h"
#include "app/controls/OVSmallStrokeButton.h"
#include "app/settings/OVConfig.h"

#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"

namespace {

constexpr double kPadding = 16.0;
constexpr double kGap = 6.0;
constexpr double kButtonHeight = 24.0;
constexpr double kButtonWidth = 60.0;

} // namespace

OVUnsupportedMicmodeNotificationController::OVUnsupportedMicmodeNotificationController()
    : OVNoticeWindowController(kNibName) {}

ui::AttributedString OVUnsupportedMicmodeNotificationController::thirdMessageText(const std::string& message,
                                                                                  const std::string& linkWord,
                                                                                  const std::string& link) {
    ui::AttributedString text = labelText(message, kInfoTextAlpha, OVFont::defaultRegularFontWithSize(13));
    ui::TextAttributes clear;
    clear.backgroundColor = ui::Color::clear();
    text.addAttributes(clear, {0, text.length()});
    // Searching for an empty word would match at position 0, so it is treated as not found.
    // Otherwise only the first match is linked, and the match is case-sensitive.
    const size_t at = linkWord.empty() ? std::string::npos : message.find(linkWord);
    if (at == std::string::npos) {
        return text;
    }
    // The search counts bytes while attribute ranges count UTF-16 units. In "é disable" the word
    // starts at byte 3, since "é" takes two bytes in UTF-8, but at unit 2; it ends at byte 10 and
    // unit 9, giving the range {2, 7}. Using byte offsets directly would shift the link in any
    // text with such letters before the word.
    const size_t start = ui::AttributedString::utf16Index(message, at);
    const size_t end = ui::AttributedString::utf16Index(message, at + linkWord.size());
    ui::TextAttributes linked;
    linked.link = link;
    linked.font = OVFont::defaultItalicFontWithSize(13);
    text.addAttributes(linked, {start, end - start});
    return text;
}

void OVUnsupportedMicmodeNotificationController::buildContent(OVCustomBackgroundView& card) {
    notificationTitle_ = makeLabel();
    notificationMessage_ = makeLabel();
    secondNotificationMessage_ = makeLabel();
    fourthNotificationMessage_ = makeLabel();
    thirdNotificationMessageView_ = std::make_shared<ui::TextView>();
    // The view stands in for a label here: it takes no typing, and its zero inset lines its text
    // up with the frame, whose height comes from the text alone.
    thirdNotificationMessageView_->setEditable(false);
    thirdNotificationMessageView_->setSelectable(false);
    thirdNotificationMessageView_->setTextContainerInset({0, 0});
    okButon_ = std::make_shared<OVSmallStrokeButton>();
    okButon_->setTarget(this);
    okButon_->setAction(ui::Action("okButtonAction:", &OVUnsupportedMicmodeNotificationController::okButtonAction));
    card.addSubview(notificationTitle_);
    card.addSubview(notificationMessage_);
    card.addSubview(secondNotificationMessage_);
    card.addSubview(thirdNotificationMessageView_);
    card.addSubview(fourthNotificationMessage_);
    card.addSubview(okButon_);
}

void OVUnsupportedMicmodeNotificationController::setUpTexts() {
    const ui::Font message = OVFont::defaultRegularFontWithSize(13);
    notificationTitle_->setAttributedStringValue(
        labelText(localized(kTitleKey), 1.0, OVFont::defaultRegularFontWithSize(14)));
    notificationMessage_->setAttributedStringValue(labelText(localized(kFirstMessageKey), kInfoTextAlpha, message));
    secondNotificationMessage_->setAttributedStringValue(
        labelText(localized(kSecondMessageKey), kInfoTextAlpha, message));
    fourthNotificationMessage_->setAttributedStringValue(
        labelText(localized(kFourthMessageKey), kFourthMessageAlpha, message));

    // These attributes style the linked range only; the italic font comes from thirdMessageText,
    // and the rest of the line keeps its label style.
    ui::TextAttributes linkStyle;
    linkStyle.foregroundColor = noticeWhite(kLinkAlpha);
    linkStyle.underlineColor = noticeWhite(kLinkAlpha);
    linkStyle.underlineStyle = ui::TextAttributes::kUnderlineStyleSingle;
    thirdNotificationMessageView_->setLinkTextAttributes(linkStyle);
    // The message and the link word are localized separately, so the link appears only if the
    // translated message contains the translated word exactly.
    thirdNotificationMessageView_->setAttributedString(
        thirdMessageText(localized(kThirdMessageKey), localized(kLinkWordKey), OVConfig::micModeDisableHelperLink()));
    // The view paints the card's own colour behind its text, so it blends in with the labels
    // around it.
    thirdNotificationMessageView_->setDrawsBackground(true);
    thirdNotificationMessageView_->setBackgroundColor(cardColor());

    okButon_->setFillColor(noticeBlue());
    okButon_->setTextNormalColor(noticeWhite(0.5));
    styleNoticeButton(*okButon_, "OK");
}

void OVUnsupportedMicmodeNotificationController::layoutNotice() {
    const double width = kCardWidth - 2 * kPadding;
    const double title = textHeight(notificationTitle_->attributedStringValue(), width);
    const double first = textHeight(notificationMessage_->attributedStringValue(), width);
    const double second = textHeight(secondNotificationMessage_->attributedStringValue(), width);
    const double third = textHeight(thirdNotificationMessageView_->attributedString(), width);
    const double fourth = textHeight(fourthNotificationMessage_->attributedStringValue(), width);
    // The fixed parts add up to 96: three paddings, four gaps, the button and the padding above
    // it. With a title of 18 and four lines of 16 the height is 178; from the bottom, the button
    // starts at 16, the fourth line at 56, the third at 78, the second at 100, the first at 122
    // and the title at 144. A line added here needs its height and gap in both the sum and the
    // stack.
    setContentHeight(kPadding + title + kGap + first + kGap + second + kGap + third + kGap + fourth + kPadding +
                     kButtonHeight + kPadding);
    double y = kPadding;
    okButon_->setFrame({kCardWidth - kPadding - kButtonWidth, y, kButtonWidth, kButtonHeight});
    y += kButtonHeight + kPadding;
    fourthNotificationMessage_->setFrame({kPadding, y, width, fourth});
    y += fourth + kGap;
    thirdNotificationMessageView_->setFrame({kPadding, y, width, third});
    y += third + kGap;
    secondNotificationMessage_->setFrame({kPadding, y, width, second});
    y += second + kGap;
    notificationMessage_->setFrame({kPadding, y, width, first});
    y += first + kGap;
    notificationTitle_->setFrame({kPadding, y, width, title});
}

void OVUnsupportedMicmodeNotificationController::okButtonAction(ActionTarget* /*sender*/) {
    hideNotice();
}

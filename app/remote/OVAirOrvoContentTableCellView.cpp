/*
 * Builds a table cell around one wrapping label and keeps that label at a fixed width. makeCell
 * creates the label, its constraints and the outlets that setContentText and drawRect rely on. A
 * cell made through the constructor alone has neither label nor constraint, and both methods then
 * leave the text and width alone.
 */
#include "app/remote/OVAirOrvoContentTableCellView.h"

#include "app/controls/OVFont.h"

#include "platform/ui/AttributedString.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/TextField.h"

namespace {

constexpr ui::Color kTextColor = ui::Color::rgb(0.7617, 0.7852, 0.8242, 1);
constexpr double kLeading = 12;
// 378 points of label plus 12 on either side gives a cell 402 wide and 40 high.
constexpr ui::Size kCellSize{OVAirOrvoContentTableCellView::kLabelWidth + 2 * kLeading, 40};

} // namespace

OVAirOrvoContentTableCellView::OVAirOrvoContentTableCellView(ui::Rect frame) : ui::TableCellView(frame) {}

std::shared_ptr<OVAirOrvoContentTableCellView> OVAirOrvoContentTableCellView::makeCell() {
    auto cell = std::make_shared<OVAirOrvoContentTableCellView>(ui::Rect{{0, 0}, kCellSize});
    cell->setIdentifier(kIdentifier);
    auto label = ui::TextField::wrappingLabelWithString("");
    cell->addSubview(label);
    // Otherwise constraints derived from the label's frame would compete with the ones activated
    // below.
    label->setTranslatesAutoresizingMaskIntoConstraints(false);
    auto width = label->widthAnchor().constraintEqualToConstant(kLabelWidth);
    // No trailing constraint is set: the leading edge and the fixed width already place the label,
    // so a wider cell does not stretch it.
    ui::LayoutConstraint::activateConstraints({
        label->leadingAnchor().constraintEqualToAnchor(cell->leadingAnchor(), kLeading),
        label->topAnchor().constraintEqualToAnchor(cell->topAnchor()),
        label->bottomAnchor().constraintEqualToAnchor(cell->bottomAnchor()),
        width,
    });
    cell->contentTableCellViewLabel = label;
    cell->contentLabelWidthConstraint = width;
    cell->setTextField(label);
    return cell;
}

void OVAirOrvoContentTableCellView::setContentText(const std::string& text) {
    if (!contentTableCellViewLabel) {
        return;
    }
    ui::TextAttributes attributes;
    attributes.font = OVFont::SFUITextRegularFontWithSize(kFontSize);
    attributes.foregroundColor = kTextColor;
    contentTableCellViewLabel->setAttributedStringValue(ui::AttributedString(text, attributes));
}

void OVAirOrvoContentTableCellView::drawRect(const ui::Rect& dirtyRect) {
    ui::TableCellView::drawRect(dirtyRect);
    // The outlet is weak, so it is locked first and a constraint that is gone is skipped. The
    // constant is written only when it differs, which spares a layout change on ordinary redraws.
    if (auto width = contentLabelWidthConstraint.lock(); width && width->constant() != kLabelWidth) {
        width->setConstant(kLabelWidth);
    }
}

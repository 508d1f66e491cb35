/*
 * Builds a one-label row in code and styles it. makeCell sets itemName before it calls
 * awakeFromNib, because the styling skips a label that is not there yet.
 */
#include "app/search/OVRecentSearchTableCell.h"

#include "app/controls/OVFont.h"

namespace {

constexpr double kHeight = 30;
constexpr double kInset = 16;

} // namespace

OVRecentSearchTableCell::OVRecentSearchTableCell(ui::Rect frame) : OVColumnTableCellView(frame) {}

std::shared_ptr<OVRecentSearchTableCell> OVRecentSearchTableCell::makeCell(double width) {
    auto cell = std::make_shared<OVRecentSearchTableCell>(ui::Rect(0, 0, width, kHeight));
    cell->setIdentifier("RecentSearchCell");
    auto label = ui::TextField::labelWithString({});
    // Centres the 20-high label in the 30-high row, so it starts at 5; a row 300 wide leaves it
    // 268.
    label->setFrame({kInset, (kHeight - 20) / 2, width - 2 * kInset, 20});
    label->setLineBreakMode(ui::LineBreakMode::ByTruncatingTail);
    label->setAutoresizingMask(ui::View::kWidthSizable);
    cell->addSubview(label);
    cell->itemName = label;
    cell->awakeFromNib();
    return cell;
}

void OVRecentSearchTableCell::awakeFromNib() {
    OVColumnTableCellView::awakeFromNib();
    if (itemName) {
        itemName->setFont(OVFont::defaultRegularFontWithSize(14));
        itemName->setTextColor(ui::Color::rgb(255 / 256.0, 255 / 256.0, 255 / 256.0));
    }
    // Set after the base class's awakeFromNib, so these clear fills are the ones that remain.
    highLightColor = ui::Color::clear();
    selectionColor = ui::Color::clear();
    deActiveColor = ui::Color::clear();
}

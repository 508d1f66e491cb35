/*
 * Creates the row that hosts another view: makeCell gives it the identifier it is reused under and
 * a container that starts at the cell's bounds and resizes with it in both directions.
 */
#include "app/statusmenu/OVOtherAppsTableCell.h"

#include "app/controls/OVCustomView.h"

OVOtherAppsTableCell::OVOtherAppsTableCell(ui::Rect frame) : ui::TableCellView(frame) {}

OVOtherAppsTableCell::~OVOtherAppsTableCell() = default;

std::shared_ptr<OVOtherAppsTableCell> OVOtherAppsTableCell::makeCell() {
    auto cell = std::make_shared<OVOtherAppsTableCell>(ui::Rect{{0, 0}, kCellSize});
    cell->setIdentifier(kIdentifier);
    cell->containerView = std::make_shared<OVCustomView>(cell->bounds());
    cell->containerView->setAutoresizingMask(ui::View::kWidthSizable | ui::View::kHeightSizable);
    cell->addSubview(cell->containerView);
    return cell;
}

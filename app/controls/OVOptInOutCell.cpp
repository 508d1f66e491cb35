/*
 * Builds the row's check box and two labels in code and forwards clicks on the box. `makeCell`
 * wires the box to the cell, and `buttonClick` passes it on to whichever delegate is alive at that
 * moment. A cell made with the constructor alone has no controls until someone assigns them.
 */
#include "app/controls/OVOptInOutCell.h"

#include "platform/ui/Action.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"

OVOptInOutCell::OVOptInOutCell(ui::Rect frame) : ui::TableCellView(frame) {}

std::shared_ptr<OVOptInOutCell> OVOptInOutCell::makeCell() {
    auto cell = std::make_shared<OVOptInOutCell>(ui::Rect{{0, 0}, kCellSize});
    // With a 64-point cell the box sits at y = 34 and the header at y = 36; the description fills
    // the 28 points from y = 6 to y = 34 below them.
    cell->checkButton = std::make_shared<ui::Button>(ui::Rect{8, kCellSize.height - 30, 20, 20});
    cell->checkButton->setButtonType(ui::ButtonType::Switch);
    cell->checkButton->setTitle("");
    // The flexible margin below keeps the box at its distance from the top when the row grows; the
    // description takes up the extra height.
    cell->checkButton->setAutoresizingMask(ui::View::kMinYMargin);
    cell->checkButton->setTarget(cell.get());
    cell->checkButton->setAction(ui::Action("buttonClick:", &OVOptInOutCell::buttonClick));
    cell->headerLabel = ui::TextField::labelWithString("");
    cell->headerLabel->setFrame({36, kCellSize.height - 28, kCellSize.width - 48, 18});
    cell->headerLabel->setAutoresizingMask(ui::View::kWidthSizable | ui::View::kMinYMargin);
    cell->descriptionLabel = ui::TextField::wrappingLabelWithString("");
    cell->descriptionLabel->setFrame({36, 6, kCellSize.width - 48, kCellSize.height - 36});
    cell->descriptionLabel->setAutoresizingMask(ui::View::kWidthSizable | ui::View::kHeightSizable);
    cell->addSubview(cell->checkButton);
    cell->addSubview(cell->headerLabel);
    cell->addSubview(cell->descriptionLabel);
    cell->setTextField(cell->headerLabel);
    return cell;
}

void OVOptInOutCell::buttonClick(ui::Button* sender) {
    // The delegate is held weakly, so a list that has gone away simply hears nothing.
    if (auto target = delegate.lock()) {
        target->optInOutButtonClicked(sender);
    }
}

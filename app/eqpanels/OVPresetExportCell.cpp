/*
 * Builds an export-mode preset row and turns clicks on its check box into select or deselect
 * reports. The box sends its action to the cell, which works out the new state, shows it and then
 * passes itself to the delegate.
 */
#include "app/eqpanels/OVPresetExportCell.h"

#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TextField.h"

namespace {

constexpr double kCellWidth = 300.0;
constexpr double kCellHeight = 28.0;

// The row's action moves the box on itself (a mixed box becomes marked), so the click leaves the state alone.
class ExportCheckBox : public ui::Button {
public:
    using ui::Button::Button;
    void setNextState() override {}
};

} // namespace

OVPresetExportCell::OVPresetExportCell(ui::Rect frame) : OVCustomTableCellView(frame) {}

OVPresetExportCell::~OVPresetExportCell() = default;

std::shared_ptr<OVPresetExportCell> OVPresetExportCell::makeCell() {
    auto cell = std::make_shared<OVPresetExportCell>(ui::Rect(0, 0, kCellWidth, kCellHeight));
    auto check = std::make_shared<ExportCheckBox>(ui::Rect(8, 5, 18, 18));
    check->setButtonType(ui::ButtonType::Switch);
    check->setAllowsMixedState(true);
    check->setTitle("");
    // The cell owns the box, and the box gets just a raw pointer back, so the two don't keep each
    // other alive.
    check->setTarget(cell.get());
    check->setAction(ui::Action("didTapPresetExportCell:", &OVPresetExportCell::didTapPresetExportCell));
    cell->addSubview(check);
    cell->selectionCheckButton = check;
    auto image = std::make_shared<ui::ImageView>(ui::Rect(32, 4, 17, 20));
    cell->addSubview(image);
    cell->setImageView(image);
    auto field = ui::TextField::labelWithString("");
    // The name runs from 57 to 292, 235 points wide, leaving 8 free at the right.
    field->setFrame({57, 5, kCellWidth - 57 - 8, 18});
    field->setAutoresizingMask(ui::View::kWidthSizable);
    cell->addSubview(field);
    cell->setTextField(field);
    return cell;
}

void OVPresetExportCell::didTapPresetExportCell(ui::Button*) {
    if (!selectionCheckButton) {
        return;
    }
    // This is still the state from before the click, because the box's setNextState() does
    // nothing.
    const int shown = selectionCheckButton->state();
    const int next = shown == ui::kControlStateValueOn ? ui::kControlStateValueOff : ui::kControlStateValueOn;
    // Set before the report, so the delegate already finds the new state in the cell; without a
    // delegate the box still changes.
    selectionCheckButton->setState(next);
    auto target = delegate();
    if (!target) {
        return;
    }
    if (next == ui::kControlStateValueOn) {
        target->selectPresetRepresentedByCellView(*this);
    } else {
        target->deSelectPresetRepresentedByCellView(*this);
    }
}

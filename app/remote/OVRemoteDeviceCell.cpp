/*
 * Builds a row of the paired phones list in code and handles its remove button. makeCell() creates
 * the two buttons and the label, ties the label between the buttons with constraints and then
 * calls awakeFromNib() itself to set up the layer. A click on the remove button reaches
 * removeDevice(), which passes the button's tag to the model and then informs the delegate.
 */
#include "app/remote/OVRemoteDeviceCell.h"

#include "app/remote/OVRemoteDevicesModel.h"

#include "platform/ui/Action.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Layer.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/TextField.h"

namespace {

constexpr const char* kRemoveImage = "delete";
constexpr const char* kRemoveHoverImage = "delete_hover";
constexpr const char* kSelectedImage = "autoeq_selection_tick";

} // namespace

OVRemoteDeviceCell::OVRemoteDeviceCell(ui::Rect frame) : ui::TableCellView(frame) {}

std::shared_ptr<OVRemoteDeviceCell> OVRemoteDeviceCell::makeCell() {
    auto cell = std::make_shared<OVRemoteDeviceCell>(ui::Rect{{0, 0}, kCellSize});
    const double midY = kCellSize.height / 2;
    // With a height of 36, midY is 18, so the 20-point button spans 8 to 28 both across and down.
    cell->removeButton = std::make_shared<ui::Button>(ui::Rect{8, midY - 10, 20, 20});
    cell->removeButton->setBordered(false);
    cell->removeButton->setTitle("");
    cell->removeButton->setImage(ui::Image::named(kRemoveImage));
    cell->removeButton->setAlternateImage(ui::Image::named(kRemoveHoverImage));
    // The target is passed as a raw pointer, so this call gives the button no ownership of the
    // cell that owns it.
    cell->removeButton->setTarget(cell.get());
    cell->removeButton->setAction(ui::Action("removeDevice:", &OVRemoteDeviceCell::removeDevice));
    cell->deviceLabel = ui::TextField::labelWithString("");
    cell->deviceLabel->setFrame({36, midY - 9, kCellSize.width - 80, 18});
    cell->deviceLabel->setAutoresizingMask(ui::View::kWidthSizable);
    cell->selectedButton = std::make_shared<ui::Button>(ui::Rect{kCellSize.width - 34, midY - 10, 20, 20});
    cell->selectedButton->setBordered(false);
    cell->selectedButton->setTitle("");
    cell->selectedButton->setImage(ui::Image::named(kSelectedImage));
    cell->selectedButton->setAutoresizingMask(ui::View::kMinXMargin);
    cell->addSubview(cell->removeButton);
    cell->addSubview(cell->deviceLabel);
    cell->addSubview(cell->selectedButton);
    cell->setTextField(cell->deviceLabel);
    ui::TextField& label = *cell->deviceLabel;
    // The label is placed by the constraints below, so its frame and resizing mask must not add
    // constraints of their own that could conflict.
    label.setTranslatesAutoresizingMaskIntoConstraints(false);
    // At the initial size the button ends at 28, so the label starts at 36. With a constant of -20
    // it would start at 8, where the button begins.
    auto leading = label.leadingAnchor().constraintEqualToAnchor(cell->removeButton->trailingAnchor(), kLabelGap);
    ui::LayoutConstraint::activateConstraints({
        leading,
        label.trailingAnchor().constraintEqualToAnchor(cell->selectedButton->leadingAnchor(), -kLabelGap),
        label.centerYAnchor().constraintEqualToAnchor(cell->centerYAnchor()),
    });
    cell->deviceLeading = leading;
    cell->awakeFromNib();
    return cell;
}

void OVRemoteDeviceCell::awakeFromNib() {
    setWantsLayer(true);
    // The layer is asked for after setWantsLayer(true), and a null layer just leaves the
    // background unset.
    if (ui::Layer* backing = layer()) {
        backing->setBackgroundColor(ui::Color::clear());
    }
}

void OVRemoteDeviceCell::removeDevice(ui::Button* sender) {
    if (!remoteDeviceModel || !sender) {
        return;
    }
    // The tag must match the phone's current row when the click arrives. The delegate is called
    // after the model, so it hears of a removal already requested.
    remoteDeviceModel->forgetDevice(sender->tag());
    if (auto delegate = remoteCellDelegate.lock()) {
        delegate->remoteDeviceRemoved();
    }
}

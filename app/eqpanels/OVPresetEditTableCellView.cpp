/*
 * Builds an edit-mode preset row in code: a picture, a name field and four small buttons, placed
 * for a 300 by 28 cell and resized through autoresizing masks. The row starts in its resting
 * state, with the name not editable and the rename buttons hidden. The buttons get no targets
 * here; whoever hands the row out must set them.
 */
#include "app/eqpanels/OVPresetEditTableCellView.h"

#include "app/eqpanels/OVPresetEditTextField.h"

#include "app/controls/OVHoverButton.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"

namespace {

constexpr double kCellWidth = 300.0;
constexpr double kCellHeight = 28.0;

std::shared_ptr<ui::Button> imageButton(const char* imageName, double x) {
    auto button = ui::Button::buttonWithImage(ui::Image::named(imageName), nullptr, {});
    // Centred across the row: (28 - 20) / 2 puts the button 4 points from the edge.
    button->setFrame({x, (kCellHeight - OVPresetEditTableCellView::kButtonSize) / 2,
                      OVPresetEditTableCellView::kButtonSize, OVPresetEditTableCellView::kButtonSize});
    button->setBordered(false);
    // The left margin is the flexible one, so the button keeps to the right edge when the row
    // widens.
    button->setAutoresizingMask(ui::View::kMinXMargin);
    return button;
}

} // namespace

OVPresetEditTableCellView::OVPresetEditTableCellView(ui::Rect frame) : OVCustomTableCellView(frame) {}

OVPresetEditTableCellView::~OVPresetEditTableCellView() = default;

std::shared_ptr<OVPresetEditTableCellView> OVPresetEditTableCellView::makeCell() {
    auto cell = std::make_shared<OVPresetEditTableCellView>(ui::Rect(0, 0, kCellWidth, kCellHeight));
    auto image = std::make_shared<ui::ImageView>(ui::Rect(8, 4, 17, 20));
    cell->addSubview(image);
    cell->setImageView(image);

    const double last = kCellWidth - kButtonSize - 8;
    // `last` is 272, so the field is 211 wide and ends at 244, 4 points before apply at 248.
    auto field = std::make_shared<OVPresetEditTextField>(ui::Rect(33, 5, last - kButtonSize - 4 - 33 - 4, 18));
    field->setBezeled(false);
    field->setBordered(false);
    field->setDrawsBackground(false);
    field->setEditable(false);
    field->setUsesSingleLineMode(true);
    field->setAutoresizingMask(ui::View::kWidthSizable);
    cell->addSubview(field);
    cell->setTextField(field);

    // Apply sits left of cancel; reset and delete share the last place, one of them shown at a time.
    cell->applyButton = imageButton("preset_apply", last - kButtonSize - 4);
    cell->cancelButton = imageButton("preset_close", last);
    cell->resetButton = imageButton("preset_reset", last);
    cell->deleteButton =
        std::make_shared<OVHoverButton>(ui::Rect(last, (kCellHeight - kButtonSize) / 2, kButtonSize, kButtonSize));
    cell->deleteButton->setImage(ui::Image::named(cell->deleteButton->normalImageName));
    cell->deleteButton->setBordered(false);
    cell->deleteButton->setAutoresizingMask(ui::View::kMinXMargin);
    // The cast gives the list a single element type, which the braced loop needs.
    for (const std::shared_ptr<ui::Button>& button : {cell->applyButton, cell->cancelButton, cell->resetButton,
                                                      std::static_pointer_cast<ui::Button>(cell->deleteButton)}) {
        cell->addSubview(button);
    }
    // Cancel lies on the same spot as reset and delete, so it must stay hidden until a rename
    // begins.
    cell->applyButton->setHidden(true);
    cell->cancelButton->setHidden(true);
    return cell;
}

OVPresetEditTextField* OVPresetEditTableCellView::editTextField() const {
    // Gives null both for a missing field and for one of another class, so callers must check.
    return dynamic_cast<OVPresetEditTextField*>(textField().get());
}

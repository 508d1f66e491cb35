/*
 * Makes the import row and carries out its one action. makeCell() aims the button at
 * importPreset(), which imports, records that in the user defaults, changes the row's state and
 * then calls the delegate. When painting, the row passes its colour to the button and fills its
 * own bounds.
 */
#include "app/eqpanels/OVImportPresetsTableCellView.h"

#include "app/eqpanels/OVImportButton.h"

#include "app/effects/OVOrvo3DPresetGenerator.h"
#include "app/settings/OVDefaults.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/GraphicsContext.h"

namespace {

constexpr double kCellWidth = 300.0;
constexpr double kCellHeight = 28.0;

} // namespace

OVImportPresetsTableCellView::OVImportPresetsTableCellView(ui::Rect frame) : OVCustomTableCellView(frame) {}

OVImportPresetsTableCellView::~OVImportPresetsTableCellView() = default;

std::shared_ptr<OVImportPresetsTableCellView> OVImportPresetsTableCellView::makeCell() {
    auto cell = std::make_shared<OVImportPresetsTableCellView>(ui::Rect(0, 0, kCellWidth, kCellHeight));
    // The button covers the whole row and grows with it in both directions, so a click anywhere on
    // the row reaches it.
    auto button = std::make_shared<OVImportButton>(ui::Rect(0, 0, kCellWidth, kCellHeight));
    button->setAutoresizingMask(ui::View::kWidthSizable | ui::View::kHeightSizable);
    button->setBordered(false);
    button->setTarget(cell.get());
    button->setAction(ui::Action("importPreset:", &OVImportPresetsTableCellView::importPreset));
    cell->addSubview(button);
    cell->setCellButton(button);
    return cell;
}

const ui::Color& OVImportPresetsTableCellView::rowColor() {
    static const ui::Color color = ui::Color::rgb(30.0 / 256, 118.0 / 256, 161.0 / 256);
    return color;
}

// Only stores the pointer; adding the button to the view tree is a separate step, as in
// makeCell().
void OVImportPresetsTableCellView::setCellButton(std::shared_ptr<OVImportButton> button) {
    cellButton_ = std::move(button);
}

void OVImportPresetsTableCellView::importPreset(ui::Button*) {
    // The import comes before the key is cleared, so an exception thrown from it leaves the key as
    // it was.
    if (importEarlierEditionPresets) {
        importEarlierEditionPresets();
    } else {
        OVOrvo3DPresetGenerator().importEarlierEditionPresets();
    }
    // Done once: from now on the outline shows the imported group instead of this row.
    fnd::UserDefaults::standardUserDefaults()->setInteger(OVDefaults::kDidShowImportPresets, 0);
    setState(OVRowViewState::ovRowViewStateActive);
    setNeedsDisplay(true);
    // Called last, when the key is already 0, so a delegate that rebuilds the outline within this
    // call finds the import recorded.
    if (auto target = delegate()) {
        target->showImportedPresets();
    }
}

void OVImportPresetsTableCellView::drawRect(const ui::Rect&) {
    // The button draws after its row in the same pass, so it picks the colour up without being marked again.
    if (cellButton_) {
        cellButton_->backgroundColor = rowColor();
    }
    // Fills the full bounds because the button clips itself to its rounded shape and leaves its
    // corners unpainted.
    rowColor().setFill();
    ui::GraphicsContext::rectFillUsingOperation(bounds(), ui::GraphicsContext::currentCompositingOperation());
}

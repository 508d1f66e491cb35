/*
 * Builds the export row once and then switches it between two looks. makeCell() creates the five
 * subviews with empty texts, their frames and their actions; setUpView() or setUpEmptyView() then
 * chooses which of them show and puts the localized texts in. Both setups use the subviews without
 * a null check, so a cell made by the constructor alone must have its fields filled first. A click
 * travels from the control to a didTap method and on to the delegate, if that is still alive.
 */
#include "app/eqpanels/OVExportCell.h"

#include "app/eqpanels/OVPresetOutlineDataSource.h"

#include "app/controls/OVCustomButton.h"
#include "app/controls/OVHorizontalOnePixelLine.h"
#include "app/controls/OVSharedColors.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/Button.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/TextField.h"

namespace {

constexpr double kCellWidth = 300.0;
// Taken from the data source's constant, so a change there moves the frames below, which are
// measured down from this height.
constexpr double kCellHeight = OVPresetOutlineDataSource::kExportNodeHeight;

ui::ParagraphStyle centred() {
    ui::ParagraphStyle style;
    style.setAlignment(ui::TextAlignment::Center);
    return style;
}

} // namespace

OVExportCell::OVExportCell(ui::Rect frame) : ui::TableCellView(frame) {}

OVExportCell::~OVExportCell() = default;

std::shared_ptr<OVExportCell> OVExportCell::makeCell() {
    auto cell = std::make_shared<OVExportCell>(ui::Rect(0, 0, kCellWidth, kCellHeight));
    // Laid out from the top, so that the taller empty row keeps them in place.
    const uint32_t top = ui::View::kMinYMargin;

    cell->descLabel = ui::TextField::labelWithString("");
    cell->descLabel->setFrame({8, kCellHeight - 22, 160, 18});
    cell->descLabel->setAutoresizingMask(top);

    // Right-aligned: x is 300 - 8 - 72 = 220, so the button ends at 292, 8 points before the edge.
    // The flexible left margin keeps that gap when the row gets wider.
    cell->exportButton = std::make_shared<OVCustomButton>(ui::Rect(kCellWidth - 8 - 72, kCellHeight - 26, 72, 22));
    cell->exportButton->setAutoresizingMask(top | ui::View::kMinXMargin);
    // The cell owns the button and hands it only a plain pointer to itself, so the two don't keep
    // each other alive.
    cell->exportButton->setTarget(cell.get());
    cell->exportButton->setAction(ui::Action("didTapExportButton:", &OVExportCell::didTapExportButton));

    // The title stays empty here because setUpView() sets it, localized and coloured.
    cell->selectAllButton = ui::Button::checkboxWithTitle(
        "", cell.get(), ui::Action("didTapSelectAllButton:", &OVExportCell::didTapSelectAllButton));
    cell->selectAllButton->setFrame({6, kCellHeight - 48, 160, 20});
    cell->selectAllButton->setAutoresizingMask(top);

    // Lies on the bottom edge at y 0. Its width follows the row and its flexible top margin keeps
    // it at the bottom, unlike the controls above, which hold to the top.
    cell->horizontalSeparator = std::make_shared<OVHorizontalOnePixelLine>(ui::Rect(0, 0, kCellWidth, 1));
    cell->horizontalSeparator->setAutoresizingMask(ui::View::kWidthSizable | ui::View::kMaxYMargin);

    cell->noPresetDescLabel = ui::TextField::labelWithString("");
    // A height of 20 placed 10 below the middle centres the label, and flexible margins on both
    // sides keep it centred when the row grows.
    cell->noPresetDescLabel->setFrame({0, kCellHeight / 2 - 10, kCellWidth, 20});
    cell->noPresetDescLabel->setAutoresizingMask(ui::View::kWidthSizable | ui::View::kMinYMargin |
                                                 ui::View::kMaxYMargin);
    // A new cell starts with the visibility that setUpView() gives, though without texts until one
    // of the setups has run.
    cell->noPresetDescLabel->setHidden(true);

    cell->addSubview(cell->descLabel);
    cell->addSubview(cell->exportButton);
    cell->addSubview(cell->selectAllButton);
    cell->addSubview(cell->horizontalSeparator);
    cell->addSubview(cell->noPresetDescLabel);
    return cell;
}

void OVExportCell::drawRect(const ui::Rect&) {
    themeColorClear().setFill();
    ui::GraphicsContext::rectFillUsingOperation(bounds(), ui::GraphicsContext::currentCompositingOperation());
}

// Sets the visibility of all five subviews, not just of those it shows, so a cell that last showed
// the empty line can be set up again. The select-all box's on or off state is not touched here.
void OVExportCell::setUpView() {
    descLabel->setHidden(false);
    selectAllButton->setHidden(false);
    exportButton->setHidden(false);
    horizontalSeparator->setHidden(false);
    noPresetDescLabel->setHidden(true);

    ui::TextAttributes hint;
    hint.foregroundColor = themeColorFFFFFFAlpha35();
    hint.font = ui::Font::systemFont(13);
    descLabel->setAttributedStringValue(
        ui::AttributedString(OVPresetOutlineDataSource::localized(kSelectToExportText), hint));

    ui::TextAttributes selectAll;
    selectAll.foregroundColor = themeColorC3C9D3();
    selectAll.font = ui::Font::systemFont(13);
    selectAllButton->setAttributedTitle(
        ui::AttributedString(OVPresetOutlineDataSource::localized(kSelectAllText), selectAll));

    exportButton->setCornerRadius(2);
    exportButton->setShouldHandleHoverState(true);
    exportButton->setBackgroundColor(ui::Color::rgb(21.0 / 256, 119.0 / 256, 193.0 / 256));
    exportButton->setHoverColor(ui::Color::clear());
    exportButton->setStrokeColor(ui::Color::clear());
    exportButton->setStrokeWidth(2);
    ui::TextAttributes exportText;
    // Channels are divided by 256, not 255, so this white is 255 / 256, about 0.996.
    exportText.foregroundColor = ui::Color::rgb(255.0 / 256, 255.0 / 256, 255.0 / 256);
    exportText.paragraphStyle = centred();
    const ui::AttributedString title(OVPresetOutlineDataSource::localized(kExportText), exportText);
    // The same title goes to the normal text, the hover text and the button itself; a change of
    // wording or style has to reach all three.
    exportButton->setNormalText(title);
    exportButton->setHoverText(title);
    exportButton->setAttributedTitle(title);

    horizontalSeparator->setLineColor(themeColorFFFFFFAlpha10());
    setNeedsDisplay(true);
}

// The counterpart of setUpView(): it flips the same five flags the other way, so a subview added
// to one method needs its line in the other. The row's height is not changed here.
void OVExportCell::setUpEmptyView() {
    descLabel->setHidden(true);
    selectAllButton->setHidden(true);
    exportButton->setHidden(true);
    horizontalSeparator->setHidden(true);
    noPresetDescLabel->setHidden(false);
    ui::TextAttributes empty;
    empty.foregroundColor = ui::Color::rgb(80.0 / 256, 86.0 / 256, 100.0 / 256);
    empty.paragraphStyle = centred();
    noPresetDescLabel->setAttributedStringValue(
        ui::AttributedString(OVPresetOutlineDataSource::localized(kNoCustomPresetsText), empty));
    setNeedsDisplay(true);
}

void OVExportCell::didTapSelectAllButton(ui::Button* sender) {
    // The locked pointer keeps the delegate alive until the call returns.
    auto target = delegate();
    if (!target) {
        return;
    }
    // Only the on state selects; any other state, and a null sender too, deselects.
    if (sender && sender->state() == ui::kControlStateValueOn) {
        target->selectAllPresetsForExport();
    } else {
        target->deSelectAllPresetsForExport();
    }
}

void OVExportCell::didTapExportButton(ui::Button*) {
    if (auto target = delegate()) {
        target->executeExportAction();
    }
}

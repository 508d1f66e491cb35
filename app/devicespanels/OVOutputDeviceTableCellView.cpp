/*
 * Builds the cells of the output-device list and paints their hover background. The constructor
 * registers a tracking area that reports to the cell; its enter and exit events set mouseHover and
 * ask for a redraw, and drawRect then picks the fill from mouseHover and isSelected. makeCell adds
 * an empty name field and a hidden arrow, so the code that fills a row has to set the text, the
 * arrow and isSelected.
 */
#include "app/devicespanels/OVOutputDeviceTableCellView.h"

#include "app/devicespanels/OVOutputDeviceHandlerVC.h"

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TrackingArea.h"

namespace {

constexpr double kCellWidth = 160;
constexpr double kArrowSize = 10;
constexpr double kTextLeading = 12;

} // namespace

OVOutputDeviceTableCellView::OVOutputDeviceTableCellView(ui::Rect frame) : ui::TableCellView(frame) {
    // The cell's visible part rather than its first bounds: the table sizes and moves the cell after making it.
    mouseTrackingArea_ = std::make_shared<ui::TrackingArea>(
        bounds(),
        ui::TrackingArea::kMouseEnteredAndExited | ui::TrackingArea::kActiveAlways | ui::TrackingArea::kInVisibleRect,
        this);
    addTrackingArea(mouseTrackingArea_);
}

// The tracking area was given a plain pointer to this cell, so it is taken off before the cell
// goes.
OVOutputDeviceTableCellView::~OVOutputDeviceTableCellView() {
    if (mouseTrackingArea_) {
        removeTrackingArea(mouseTrackingArea_);
    }
}

std::shared_ptr<OVOutputDeviceTableCellView> OVOutputDeviceTableCellView::makeCell() {
    const double height = OVOutputDeviceHandlerVC::kRowHeight;
    auto cell = std::make_shared<OVOutputDeviceTableCellView>(ui::Rect{0, 0, kCellWidth, height});

    auto field = ui::TextField::labelWithString("");
    // Starting frame: 160 - 12 - 10 - 16 leaves 122 points for the name. The constraints below set
    // the lasting layout.
    field->setFrame({kTextLeading, (height - 20) / 2, kCellWidth - kTextLeading - kArrowSize - 16, 20});
    field->setTranslatesAutoresizingMaskIntoConstraints(false);
    cell->addSubview(field);
    cell->setTextField(field);

    auto arrow = std::make_shared<ui::ImageView>(
        ui::Rect{kCellWidth - kArrowSize - 8, (height - kArrowSize) / 2, kArrowSize, kArrowSize});
    arrow->setImage(ui::Image::named(OVOutputDeviceHandlerVC::kArrowIconImageName));
    arrow->setImageScaling(ui::ImageScaling::ProportionallyUpOrDown);
    arrow->setTranslatesAutoresizingMaskIntoConstraints(false);
    arrow->setHidden(true);
    cell->addSubview(arrow);
    cell->arrowIcon = arrow;

    ui::LayoutConstraint::activateConstraints({
        field->leadingAnchor().constraintEqualToAnchor(cell->leadingAnchor(), kTextLeading),
        field->trailingAnchor().constraintEqualToAnchor(arrow->leadingAnchor(), -6),
        field->centerYAnchor().constraintEqualToAnchor(cell->centerYAnchor()),
        arrow->trailingAnchor().constraintEqualToAnchor(cell->trailingAnchor(), -8),
        arrow->centerYAnchor().constraintEqualToAnchor(cell->centerYAnchor()),
        arrow->widthAnchor().constraintEqualToConstant(kArrowSize),
        arrow->heightAnchor().constraintEqualToConstant(kArrowSize),
    });
    return cell;
}

void OVOutputDeviceTableCellView::mouseEntered(const ui::Event& event) {
    ui::TableCellView::mouseEntered(event);
    mouseHover = true;
    setNeedsDisplay(true);
}

void OVOutputDeviceTableCellView::mouseExited(const ui::Event& event) {
    ui::TableCellView::mouseExited(event);
    mouseHover = false;
    setNeedsDisplay(true);
}

// A cell can be reused while mouseHover is still true, and would then show the hover fill in
// another row. isSelected is not reset here, so it must be set again for each row.
void OVOutputDeviceTableCellView::prepareForReuse() {
    mouseHover = false;
    ui::TableCellView::prepareForReuse();
}

// Selection wins over hover: a selected cell gets backgroundColor even under the pointer.
void OVOutputDeviceTableCellView::drawRect(const ui::Rect& dirtyRect) {
    ui::TableCellView::drawRect(dirtyRect);
    (mouseHover && !isSelected ? hoverColor : backgroundColor).set();
    // Fills the whole bounds, not just dirtyRect, so the cell has one colour after a partial
    // redraw.
    ui::GraphicsContext::rectFillUsingOperation(bounds(), ui::GraphicsContext::currentCompositingOperation());
}

/*
 * Gives a profile row its hover tracking, its plate colour after the pointer leaves, and its
 * double click on the name. The handler set through setNameDoubleClick gets a double click only
 * while the field is not editable and the click falls inside its bounds; other clicks go on to the
 * base cell.
 */
#include "app/eqpanels/OVProfileListCell.h"

#include "app/controls/OVColorBorderView.h"

#include "platform/ui/Button.h"
#include "platform/ui/Event.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TrackingArea.h"

#include <algorithm>

OVProfileListCell::OVProfileListCell(ui::Rect frame) : ui::TableCellView(frame) {}

OVProfileListCell::~OVProfileListCell() {
    // The tracking area was built with this cell as its owner, so it is taken off before the cell
    // goes.
    if (trackingArea_) {
        removeTrackingArea(trackingArea_);
    }
}

void OVProfileListCell::updateTrackingAreas() {
    ui::TableCellView::updateTrackingAreas();
    if (!trackingArea_) {
        trackingArea_ = std::make_shared<ui::TrackingArea>(
            visibleRect(),
            ui::TrackingArea::kMouseEnteredAndExited | ui::TrackingArea::kMouseMoved | ui::TrackingArea::kActiveAlways,
            this);
    }
    // Adding only when the area is absent keeps repeated calls from registering it twice.
    const auto& areas = trackingAreas();
    if (std::find(areas.begin(), areas.end(), trackingArea_) == areas.end()) {
        addTrackingArea(trackingArea_);
    }
}

void OVProfileListCell::mouseExited(const ui::Event& event) {
    ui::TableCellView::mouseExited(event);
    if (backgroundView) {
        // The active row keeps the plate the list painted it with.
        backgroundView->setBackgroundColor(isActiveProfile_ ? kActiveRowColor : ui::Color::clear());
        backgroundView->setNeedsDisplay(true);
    }
}

void OVProfileListCell::mouseDown(const ui::Event& event) {
    ui::TextField* field = textField().get();
    if (event.clickCount() == 2 && nameDoubleClick_ && field && !field->isEditable()) {
        const ui::Point point = field->convertPointFromView(event.locationInWindow(), nullptr);
        if (field->bounds().contains(point)) {
            // The handler may rebuild this row.
            auto handler = nameDoubleClick_;
            handler(*field);
            return;
        }
    }
    ui::TableCellView::mouseDown(event);
}

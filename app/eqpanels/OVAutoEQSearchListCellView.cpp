/*
 * Draws one row of a model list from a single state value and moves that state with the mouse.
 * Entering and leaving switch between Normal and Hovered and ask for a redraw; drawRect then
 * derives the face, the text colour and the tick from the state. A static weak reference shared by
 * the class names the cell hovered last, so a newly entered cell can reset the old one even if no
 * exit event reached it.
 */
#include "app/eqpanels/OVAutoEQSearchListCellView.h"

#include "app/controls/OVSharedColors.h"

#include "platform/ui/BezierPath.h"
#include "platform/ui/TextField.h"

#include <algorithm>

namespace {

// The one cell of the class that shows the hover; a new hover takes it over.
std::weak_ptr<ui::View>& lastHoveredCell() {
    static std::weak_ptr<ui::View> cell;
    return cell;
}

} // namespace

OVAutoEQSearchListCellView::OVAutoEQSearchListCellView(ui::Rect frame) : ui::TableCellView(frame) {}

OVAutoEQSearchListCellView::~OVAutoEQSearchListCellView() {
    if (trackingArea_) {
        removeTrackingArea(trackingArea_);
    }
}

void OVAutoEQSearchListCellView::prepareForReuse() {
    // A recycled cell may serve another model, so the old row's hover or tick must not carry over.
    state_ = Normal;
    ui::TableCellView::prepareForReuse();
}

void OVAutoEQSearchListCellView::updateTrackingAreas() {
    ui::TableCellView::updateTrackingAreas();
    if (!trackingArea_) {
        // Over the visible rectangle, so a row that grows or shrinks keeps its hover.
        trackingArea_ =
            std::make_shared<ui::TrackingArea>(bounds(),
                                               ui::TrackingArea::kMouseEnteredAndExited |
                                                   ui::TrackingArea::kActiveAlways | ui::TrackingArea::kInVisibleRect,
                                               this);
    }
    const auto& areas = trackingAreas();
    // The area is built once but this method can run again; the search keeps it from being added
    // twice.
    if (std::find(areas.begin(), areas.end(), trackingArea_) == areas.end()) {
        addTrackingArea(trackingArea_);
    }
}

void OVAutoEQSearchListCellView::mouseEntered(const ui::Event& event) {
    ui::TableCellView::mouseEntered(event);
    auto last = std::dynamic_pointer_cast<OVAutoEQSearchListCellView>(lastHoveredCell().lock());
    // The state check spares a cell that has become Selected since it was hovered.
    if (last && last.get() != this && last->state_ == Hovered) {
        last->state_ = Normal;
        last->setNeedsDisplay(true);
    }
    if (state_ != Selected) {
        state_ = Hovered;
        lastHoveredCell() = weak_from_this();
        setNeedsDisplay(true);
    }
}

void OVAutoEQSearchListCellView::mouseExited(const ui::Event& event) {
    ui::TableCellView::mouseExited(event);
    // Selected outranks the hover: overwriting it here would lose the tick at the next draw.
    if (state_ != Selected) {
        state_ = Normal;
        setNeedsDisplay(true);
    }
}

void OVAutoEQSearchListCellView::drawRect(const ui::Rect&) {
    const ui::BezierPath face = ui::BezierPath::roundedRect(bounds(), kCornerRadius, kCornerRadius);
    const bool hovered = state_ == Hovered;
    if (const auto& field = textField()) {
        field->setTextColor(hovered ? themeColorFFFFFF() : themeColorC3C9D3());
    }
    if (auto tick = selectionTickImageView()) {
        tick->setHidden(state_ != Selected);
    }
    (hovered ? highlightStateColor : normalStateColor).set();
    face.fill();
}

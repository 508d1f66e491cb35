/*
 * Draws a table cell according to its state and moves it between rest and highlight as the pointer
 * crosses it. Pointer events from the tracking area change `state` and force a redraw, and drawing
 * reads `state` to choose the title colour and the fill. `state` is a plain public field, so code
 * that sets it directly must also ask for the redraw.
 */
#include "app/controls/OVColumnTableCellView.h"

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/TextField.h"

#include <algorithm>
#include <optional>

void OVColumnTableCellView::awakeFromNib() {
    if (textField()) {
        textField()->setTextColor(textNormalColor);
    }
}

void OVColumnTableCellView::drawRect(const ui::Rect& dirtyRect) {
    ui::TableCellView::drawRect(dirtyRect);
    drawStateBackground();
}

void OVColumnTableCellView::updateTrackingAreas() {
    ui::TableCellView::updateTrackingAreas();
    installTrackingArea();
}

void OVColumnTableCellView::mouseEntered(const ui::Event& /*event*/) { enterHighlight(); }

void OVColumnTableCellView::mouseExited(const ui::Event& /*event*/) { exitHighlight(); }

void OVColumnTableCellView::drawStateBackground() {
    // The colour is set again on each draw, so a row that stops being active returns to
    // `textNormalColor`, and a changed text colour takes effect at the next draw.
    if (textField()) {
        textField()->setTextColor(state == OVRowViewState::ovRowViewStateActive ? textSelectionColor
                                                                                 : textNormalColor);
    }
    // Stays empty at rest, which leaves the base class's drawing uncovered.
    std::optional<ui::Color> fill;
    switch (state) {
    case OVRowViewState::ovRowViewStateDeActive:
        fill = deActiveColor;
        break;
    case OVRowViewState::ovRowViewStateActive:
        fill = selectionColor;
        break;
    case OVRowViewState::ovRowViewStateHighlight:
        fill = highLightColor;
        break;
    case OVRowViewState::ovRowViewStateNormal:
        break;
    }
    if (fill) {
        fill->setFill();
        ui::GraphicsContext::rectFillUsingOperation(bounds(), ui::GraphicsContext::currentCompositingOperation());
    }
}

void OVColumnTableCellView::enterHighlight() {
    if (!isSelectedState()) {
        state = OVRowViewState::ovRowViewStateHighlight;
        display();
    }
}

void OVColumnTableCellView::exitHighlight() {
    if (!isSelectedState()) {
        state = OVRowViewState::ovRowViewStateNormal;
        display();
    }
}

void OVColumnTableCellView::installTrackingArea() {
    if (!trackingArea_) {
        trackingArea_ = std::make_shared<ui::TrackingArea>(
            frame(), ui::TrackingArea::kMouseEnteredAndExited | ui::TrackingArea::kActiveAlways, this);
    }
    // Tracking updates can come repeatedly. The search compares pointers, so an area already
    // present is not added twice, and one that was removed is put back as the same object.
    const auto& areas = trackingAreas();
    if (std::find(areas.begin(), areas.end(), trackingArea_) == areas.end()) {
        addTrackingArea(trackingArea_);
    }
}

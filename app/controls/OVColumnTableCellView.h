#pragma once

#include "app/controls/OVRowViewState.h"

#include "platform/ui/Color.h"
#include "platform/ui/TableCellView.h"
#include "platform/ui/TrackingArea.h"

#include <memory>

// The row cell of the library browser's columns and of the search: a table cell whose title and background follow
// its state (at rest, under the pointer, selected in the focused list, selected in a list without focus). The list
// sets the selected states as it gains and loses the focus; the pointer only moves a cell between the two unselected
// states, so a selected row keeps its look while the pointer crosses it.
//
// The cell draws its state, follows the pointer and makes its one tracking area itself. The steps are also kept as
// separate calls so that a subclass that paints under the state (or ignores the pointer on some rows) can run them
// where its own drawing needs them instead of calling these overrides.
class OVColumnTableCellView : public ui::TableCellView {
public:
    // The palette's panel background (41/256, 43/256, 48/256).
    static constexpr ui::Color kBackgroundColor = ui::Color::rgb(41.0 / 256, 43.0 / 256, 48.0 / 256);
    static constexpr ui::Color kHighlightColor = ui::Color::rgb(0, 0, 0, 0.2);
    static constexpr ui::Color kSelectionColor = ui::Color::rgb(40.0 / 256, 89.0 / 256, 169.0 / 256);
    static constexpr ui::Color kDeActiveColor = ui::Color::rgb(71.0 / 256, 72.0 / 256, 76.0 / 256);

    using ui::TableCellView::TableCellView;

    OVRowViewState state = OVRowViewState::ovRowViewStateNormal;
    ui::Color bgColor = kBackgroundColor;
    ui::Color highLightColor = kHighlightColor;
    ui::Color selectionColor = kSelectionColor;
    ui::Color deActiveColor = kDeActiveColor;
    ui::Color textNormalColor = ui::Color::whiteColor();
    ui::Color textSelectionColor = ui::Color::whiteColor();

    // The interface has connected the outlets: the title takes the normal text colour.
    void awakeFromNib();

    // Whether the row is selected (active or inactive): the pointer leaves such a row's look alone.
    bool isSelectedState() const {
        return state == OVRowViewState::ovRowViewStateActive || state == OVRowViewState::ovRowViewStateDeActive;
    }
    // The one tracking area over the cell; made on the first tracking update, nullptr before.
    const std::shared_ptr<ui::TrackingArea>& trackingArea() const { return trackingArea_; }

    // The title colour and the state's fill.
    void drawRect(const ui::Rect& dirtyRect) override;
    void updateTrackingAreas() override;
    // The pointer moves an unselected row between rest and highlight; the events go no further.
    void mouseEntered(const ui::Event& event) override;
    void mouseExited(const ui::Event& event) override;

protected:
    // The title colour by state, then the state's fill over the bounds (none at rest), with the current context's
    // compositing operation.
    void drawStateBackground();
    // Pointer in and out: highlight or rest, redrawn at once, unless the row is selected.
    void enterHighlight();
    void exitHighlight();
    // Makes the tracking area once (entered and exited, always active, the cell as owner) and adds it when missing.
    void installTrackingArea();

private:
    std::shared_ptr<ui::TrackingArea> trackingArea_;
};

/*
 * Adapts the platform outline view to the browser's sources by overriding its event, focus and
 * cell hooks. Key presses and context menus are offered to the delegate if it also implements the
 * custom interface, found by a cast at each event. Focus changes pass through one helper that
 * restyles the selected cells before the base class handles the change.
 */
#include "app/browser/OVOutlineView.h"

#include "app/browser/OVCustomOutlineDelegate.h"
#include "app/controls/OVColumnTableCellView.h"

#include "platform/ui/Button.h"
#include "platform/ui/Event.h"
#include "platform/ui/Image.h"
#include "platform/ui/Menu.h"

#include <any>

OVOutlineView::OVOutlineView(ui::Rect frame) : ui::OutlineView(frame) {}

void OVOutlineView::expand(ui::Button* sender) {
    if (!sender) {
        return;
    }
    const std::any& object = sender->cell()->representedObject();
    // The pointer form of any_cast gives null for an empty or differently typed object instead of
    // throwing, so a button without a node does nothing. The second test covers a stored null
    // item.
    const auto* node = std::any_cast<Item>(&object);
    if (!node || !*node) {
        return;
    }
    if (isItemExpanded(*node)) {
        collapseItem(*node);
        // The image shows what the next click will do: a collapsed node gets the expand image.
        sender->setImage(ui::Image::named(kExpandImageName));
    } else {
        expandItem(*node);
        sender->setImage(ui::Image::named(kCollapseImageName));
    }
}

bool OVOutlineView::validateProposedFirstResponder(ui::Responder& responder, const ui::Event* event) {
    if (event && event->type() == ui::Event::Type::RightMouseDown) {
        return false;
    }
    return ui::OutlineView::validateProposedFirstResponder(responder, event);
}

void OVOutlineView::keyDown(const ui::Event& event) {
    auto* custom = dynamic_cast<OVCustomOutlineDelegate*>(outlineDelegate());
    // The base class sees the key only when the delegate did not consume it; otherwise one press
    // would act twice.
    if (custom && custom->keyDown(event)) {
        return;
    }
    ui::OutlineView::keyDown(event);
}

std::shared_ptr<ui::Menu> OVOutlineView::menuForEvent(const ui::Event& event) {
    // The delegate's answer is final: a null menu from it is returned as is, and the base class is
    // not asked.
    if (auto* custom = dynamic_cast<OVCustomOutlineDelegate*>(outlineDelegate())) {
        return custom->menuForEvent(event);
    }
    return nullptr;
}

std::shared_ptr<ui::View> OVOutlineView::makeViewWithIdentifier(const std::string& identifier, const void* /*owner*/) {
    // Refusing this one identifier is what keeps the disclosure triangle from being made. Other
    // views come from the base class, with this outline as owner in place of the caller's.
    if (identifier == kDisclosureButtonKey) {
        return nullptr;
    }
    return ui::OutlineView::makeViewWithIdentifier(identifier, this);
}

void OVOutlineView::markSelectedCells(bool focused) {
    for (size_t row : selectedRowIndexes()) {
        // Stops at the first selected index beyond the last row, so no cell is requested for a row
        // that does not exist.
        if (static_cast<int>(row) >= numberOfRows()) {
            break;
        }
        // A row with no cell, or with another kind of cell, gives null here and is skipped.
        if (auto* cell = dynamic_cast<OVColumnTableCellView*>(viewAtColumn(0, static_cast<int>(row), false))) {
            cell->state = focused ? OVRowViewState::ovRowViewStateActive : OVRowViewState::ovRowViewStateDeActive;
            cell->display();
        }
    }
}

bool OVOutlineView::becomeFirstResponder() {
    markSelectedCells(true);
    return ui::OutlineView::becomeFirstResponder();
}

bool OVOutlineView::resignFirstResponder() {
    markSelectedCells(false);
    return ui::OutlineView::resignFirstResponder();
}

bool OVOutlineView::sourceShouldSelectRow(int row) {
    // While selection is off, the refusal comes first and the base class is not consulted.
    return selectionState_ && ui::OutlineView::sourceShouldSelectRow(row);
}

/*
 * Turns edits into sends of the field's action. By default each edit replaces the one queued send,
 * whose id is in pendingSend_ (0 when none is queued), so a burst of typing sends once. A click on
 * the clear button skips the delay.
 */
#include "platform/ui/SearchField.h"

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Event.h"

namespace ui {

SearchField::SearchField(Rect frame) : SearchField(frame, std::make_shared<SearchFieldCell>()) {}

SearchField::SearchField(Rect frame, std::shared_ptr<SearchFieldCell> cell) : TextField(frame, std::move(cell)) {
    setBezelStyle(TextFieldBezelStyle::Rounded);
}

SearchField::~SearchField() {
    cancelPendingSend();
}

SearchFieldCell* SearchField::searchFieldCell() const {
    // Null if the cell is of another type.
    return dynamic_cast<SearchFieldCell*>(cell().get());
}

void SearchField::cancelPendingSend() {
    if (pendingSend_ != 0) {
        fnd::RunLoop::main().cancelPerform(pendingSend_);
        pendingSend_ = 0;
    }
}

void SearchField::mouseDown(const Event& event) {
    auto* c = searchFieldCell();
    Point p = convertPointFromView(event.locationInWindow(), nullptr);
    if (c && isEnabled() && !stringValue().empty() && c->cancelButtonRectForBounds(bounds()).contains(p)) {
        cancelPendingSend();
        setStringValue({});
        sendAction();
        return;
    }
    TextField::mouseDown(event);
}

void SearchField::textDidChange(const Notification& notification) {
    TextField::textDidChange(notification);
    if (wholeString_) {
        return;
    }
    // Restarts the wait: edits at 0.0 s and 0.2 s send once, near 0.5 s.
    cancelPendingSend();
    if (immediately_) {
        sendAction();
        return;
    }
    // Also expired if no shared_ptr owns the field, and then nothing is sent.
    std::weak_ptr<View> weak = weak_from_this();
    pendingSend_ = fnd::RunLoop::main().performAfterDelay(kSearchDelay, [this, weak] {
        if (weak.expired()) {
            return;
        }
        // Reset first, since the action may start a new wait.
        pendingSend_ = 0;
        sendAction();
    });
}

} // namespace ui

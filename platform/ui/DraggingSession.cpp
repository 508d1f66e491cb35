/*
 * Carries one drag over one window, turning pointer positions into calls on the destination view
 * beneath. moveTo() tracks the destination and the operation agreed with it, and endAt() settles
 * the drop, after which the session ignores further calls. dropFiles() runs a whole session in one
 * step.
 */
#include "platform/ui/DraggingSession.h"

#include "platform/ui/DraggingDestination.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace ui {

DraggingSession::DraggingSession(Window& window, View* source, std::shared_ptr<Pasteboard> pasteboard,
                                 DragOperation sourceMask)
    : window_(window), info_(std::move(pasteboard), sourceMask, source, &window) {}

DraggingSession::~DraggingSession() = default;

View* DraggingSession::destinationAt(Window& window, Point locationInWindow, const Pasteboard& pasteboard) {
    // Starts at the view hit and climbs, so the innermost destination that accepts the types wins.
    for (View* v = window.frameView().hitTest(locationInWindow); v; v = v->superview()) {
        auto* destination = dynamic_cast<DraggingDestination*>(v);
        if (destination && destination->acceptsTypesOf(pasteboard)) {
            return v;
        }
    }
    return nullptr;
}

View* DraggingSession::currentDestination() const {
    return destination_.lock().get();
}

DraggingDestination* DraggingSession::destination() const {
    return dynamic_cast<DraggingDestination*>(currentDestination());
}

void DraggingSession::moveTo(Point locationInWindow) {
    if (ended_) {
        return;
    }
    info_.setDraggingLocation(locationInWindow);
    View* under = destinationAt(window_, locationInWindow, info_.draggingPasteboard());
    View* current = currentDestination();
    if (under != current) {
        if (auto* old = destination()) {
            old->draggingExited(&info_);
        }
        // Held weakly, so a view that goes away during the drag just stops being the destination.
        destination_ = under ? under->weak_from_this() : std::weak_ptr<View>();
        operation_ = kDragOperationNone;
        if (auto* entered = destination()) {
            // The answer is cut to what the source allows: Copy and Move (17) against a Copy
            // source (1) leaves 1.
            operation_ = entered->draggingEntered(info_) & info_.draggingSourceOperationMask();
            entered->enteredOperation_ = operation_;
        }
        return;
    }
    if (auto* d = destination()) {
        operation_ = d->draggingUpdated(info_) & info_.draggingSourceOperationMask();
    }
}

DragOperation DraggingSession::endAt(Point locationInWindow) {
    if (ended_) {
        return kDragOperationNone;
    }
    // Moving first makes the drop point's view the destination even if no move came before.
    moveTo(locationInWindow);
    ended_ = true;
    // Keeps the view alive while its own callbacks run.
    auto keep = destination_.lock();
    auto* d = destination();
    if (!d) {
        return kDragOperationNone;
    }
    DragOperation performed = kDragOperationNone;
    if (operation_ == kDragOperationNone) {
        d->draggingExited(&info_);
    } else if (d->prepareForDragOperation(info_) && d->performDragOperation(info_)) {
        performed = operation_;
        d->concludeDragOperation(&info_);
    }
    d->draggingEnded(info_);
    return performed;
}

// True means that a destination was found, not that it performed the drop.
bool DraggingSession::dropFiles(Window& window, const std::vector<std::string>& paths, Point locationInWindow) {
    auto pasteboard = Pasteboard::pasteboardWithName(Pasteboard::kDragName);
    pasteboard->clearContents();
    pasteboard->setFilenames(paths);
    if (!destinationAt(window, locationInWindow, *pasteboard)) {
        return false;
    }
    DraggingSession session(window, nullptr, pasteboard, kDragOperationEvery);
    session.endAt(locationInWindow);
    return true;
}

} // namespace ui

/*
 * Supplies type registration and the default answers for views that take drops; DraggingSession
 * makes the calls during a drag.
 */
#include "platform/ui/DraggingDestination.h"

#include "platform/ui/Pasteboard.h"

#include <algorithm>

namespace ui {

void DraggingDestination::registerForDraggedTypes(const std::vector<std::string>& types) {
    for (const std::string& type : types) {
        // Repeated types are skipped, so the first registration keeps its place in the order.
        if (std::find(types_.begin(), types_.end(), type) == types_.end()) {
            types_.push_back(type);
        }
    }
}

bool DraggingDestination::acceptsTypesOf(const Pasteboard& pasteboard) const {
    return !types_.empty() && pasteboard.availableTypeFromArray(types_).has_value();
}

DragOperation DraggingDestination::draggingEntered(DraggingInfo&) {
    return kDragOperationNone;
}

// The session stores this answer after draggingEntered, already limited to what the source allows.
DragOperation DraggingDestination::draggingUpdated(DraggingInfo&) {
    return enteredOperation_;
}

void DraggingDestination::draggingExited(DraggingInfo*) {}

bool DraggingDestination::prepareForDragOperation(DraggingInfo&) {
    return true;
}

// Refusing by default means concludeDragOperation is not called.
bool DraggingDestination::performDragOperation(DraggingInfo&) {
    return false;
}

void DraggingDestination::concludeDragOperation(DraggingInfo*) {}

void DraggingDestination::draggingEnded(DraggingInfo&) {}

} // namespace ui

#pragma once

#include "platform/ui/DraggingInfo.h"

#include <string>
#include <vector>

namespace ui {

class Pasteboard;

// Mixed into a view that takes drops. It registers the pasteboard types it wants; a drag whose pasteboard offers
// one of them, over the view, is offered to it: entered when the pointer arrives (answer the operation it would
// do), updated as it moves (by default the entered answer again), exited when it leaves or is let go where nothing
// was allowed, then, for a drop with an operation, prepare, perform and (when performed) conclude; ended comes
// last in every case.
class DraggingDestination {
public:
    virtual ~DraggingDestination() = default;

    void registerForDraggedTypes(const std::vector<std::string>& types);
    void unregisterDraggedTypes() { types_.clear(); }
    const std::vector<std::string>& registeredDraggedTypes() const { return types_; }
    // Whether the pasteboard offers one of the registered types.
    bool acceptsTypesOf(const Pasteboard& pasteboard) const;

    virtual DragOperation draggingEntered(DraggingInfo& info);
    virtual DragOperation draggingUpdated(DraggingInfo& info);
    virtual void draggingExited(DraggingInfo* info);
    virtual bool prepareForDragOperation(DraggingInfo& info);
    virtual bool performDragOperation(DraggingInfo& info);
    virtual void concludeDragOperation(DraggingInfo* info);
    virtual void draggingEnded(DraggingInfo& info);

private:
    friend class DraggingSession;
    std::vector<std::string> types_;
    DragOperation enteredOperation_ = kDragOperationNone;
};

} // namespace ui

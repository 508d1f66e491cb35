#pragma once

#include "platform/ui/Point.h"

#include <cstdint>
#include <memory>

namespace ui {

class Pasteboard;
class View;
class Window;

// What a drag may do, as a bit set (numbering as the platform's).
using DragOperation = uint64_t;
inline constexpr DragOperation kDragOperationNone = 0;
inline constexpr DragOperation kDragOperationCopy = 1;
inline constexpr DragOperation kDragOperationLink = 2;
inline constexpr DragOperation kDragOperationGeneric = 4;
inline constexpr DragOperation kDragOperationPrivate = 8;
inline constexpr DragOperation kDragOperationMove = 16;
inline constexpr DragOperation kDragOperationDelete = 32;
inline constexpr DragOperation kDragOperationEvery = ~DragOperation{0};

// What a drag destination learns about the drag over it: the pasteboard with the dragged items, where the pointer
// is (in the destination window's coordinates), what the source allows, and the source view when the drag started
// in this application (nullptr for files from the desktop).
class DraggingInfo {
public:
    DraggingInfo(std::shared_ptr<Pasteboard> pasteboard, DragOperation sourceMask, View* source, Window* window);

    Pasteboard& draggingPasteboard() const { return *pasteboard_; }
    const std::shared_ptr<Pasteboard>& pasteboard() const { return pasteboard_; }
    Point draggingLocation() const { return location_; }
    void setDraggingLocation(Point locationInWindow) { location_ = locationInWindow; }
    DragOperation draggingSourceOperationMask() const { return sourceMask_; }
    View* draggingSource() const { return source_; }
    Window* draggingDestinationWindow() const { return window_; }
    int draggingSequenceNumber() const { return sequence_; }
    // How many of the dragged items the destination will take; destinations may set it.
    int numberOfValidItemsForDrop() const { return validItems_; }
    void setNumberOfValidItemsForDrop(int count) { validItems_ = count; }

private:
    std::shared_ptr<Pasteboard> pasteboard_;
    DragOperation sourceMask_;
    View* source_;
    Window* window_;
    Point location_;
    int sequence_;
    int validItems_ = 0;
};

} // namespace ui

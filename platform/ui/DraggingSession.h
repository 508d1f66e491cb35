#pragma once

#include "platform/ui/DraggingInfo.h"

#include <memory>
#include <string>
#include <vector>

namespace ui {

class DraggingDestination;
class Pasteboard;
class View;
class Window;

// One drag, from the moment it starts until it is let go, within one window: it finds the registered destination
// under the pointer (the deepest view whose registered types the pasteboard offers) and takes it through the
// destination calls (see DraggingDestination). Drags that start in a view are moved and ended by that view's
// mouse handling; files dropped from the desktop run a whole session at once.
class DraggingSession {
public:
    DraggingSession(Window& window, View* source, std::shared_ptr<Pasteboard> pasteboard, DragOperation sourceMask);
    ~DraggingSession();
    DraggingSession(const DraggingSession&) = delete;
    DraggingSession& operator=(const DraggingSession&) = delete;

    // Files from the desktop let go at a point of the window, as "NSFilenamesPboardType" on the drag pasteboard.
    // True when a registered destination was there (whether or not it took them).
    static bool dropFiles(Window& window, const std::vector<std::string>& paths, Point locationInWindow);
    // The registered destination view under the point that takes what the pasteboard offers, or nullptr.
    static View* destinationAt(Window& window, Point locationInWindow, const Pasteboard& pasteboard);

    DraggingInfo& info() { return info_; }
    Pasteboard& pasteboard() { return info_.draggingPasteboard(); }
    View* source() const { return info_.draggingSource(); }
    // The destination under the pointer now, and the operation it answered.
    View* currentDestination() const;
    DragOperation currentOperation() const { return operation_; }
    bool hasEnded() const { return ended_; }

    // The pointer moved.
    void moveTo(Point locationInWindow);
    // The pointer was let go: drop or not. Answers the operation performed (none when nothing was dropped).
    DragOperation endAt(Point locationInWindow);

private:
    DraggingDestination* destination() const;

    Window& window_;
    DraggingInfo info_;
    std::weak_ptr<View> destination_;
    DragOperation operation_ = kDragOperationNone;
    bool ended_ = false;
};

} // namespace ui

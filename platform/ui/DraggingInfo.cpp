/*
 * Sets up the facts of one drag and gives it a number, counted up from 1.
 */
#include "platform/ui/DraggingInfo.h"

#include "platform/ui/Pasteboard.h"

namespace ui {
namespace {

int nextSequenceNumber() {
    static int sequence = 0;
    return ++sequence;
}

} // namespace

// The pasteboard must not be null. Its items are counted through the member, since the parameter
// has been moved from.
DraggingInfo::DraggingInfo(std::shared_ptr<Pasteboard> pasteboard, DragOperation sourceMask, View* source,
                           Window* window)
    : pasteboard_(std::move(pasteboard)), sourceMask_(sourceMask), source_(source), window_(window),
      sequence_(nextSequenceNumber()), validItems_(static_cast<int>(pasteboard_->pasteboardItems().size())) {}

} // namespace ui

/*
 * Answers the steps of a drag over the zone and passes a drop's files to the delegate. Entry
 * lights the hint and answers with the copy operation or none; leaving or ending puts it out. The
 * drop reads the file names again, starts the collecting and returns without waiting for the
 * items. The delegate and hint are held weakly, so each use locks them first and copes with their
 * absence.
 */
#include "app/controls/OVDragAndDropView.h"

#include "app/media/OVDragAndDropService.h"

#include "platform/ui/Color.h"
#include "platform/ui/DraggingInfo.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/TextField.h"

#include <optional>
#include <string>
#include <vector>

OVDragAndDropView::OVDragAndDropView(ui::Rect frame) : ui::View(frame) {}

OVDragAndDropView::~OVDragAndDropView() {
    unregisterDraggedTypes();
}

bool OVDragAndDropView::canAcceptDrag(ui::DraggingInfo& info) const {
    return OVDragAndDropService::mediaURLsFromPasteboard(info);
}

// The flags are set before the tracking areas are updated, so a hint that reads them in
// updateTrackingAreas finds the new state. Without a hint this does nothing.
void OVDragAndDropView::switchFeedback(bool on) {
    auto feedback = feedbackView_.lock();
    if (!feedback) {
        return;
    }
    feedback->setShouldShowFeedback(on);
    feedback->setShouldDrawFeedback(on);
    if (auto text = feedback->feedbackTextField()) {
        text->setHidden(!on);
    }
    ui::View& view = feedback->feedbackHostView();
    view.updateTrackingAreas();
    view.setNeedsDisplay(true);
}

ui::DragOperation OVDragAndDropView::draggingEntered(ui::DraggingInfo& info) {
    isReceivingDrag_ = true;
    // Lit before the drag is judged, so a refused drag shows the hint too.
    switchFeedback(true);
    return canAcceptDrag(info) ? ui::kDragOperationCopy : ui::kDragOperationNone;
}

// A drag that moves on elsewhere is never ended here: the hint goes out as it leaves.
void OVDragAndDropView::draggingExited(ui::DraggingInfo* info) {
    ui::DraggingDestination::draggingExited(info);
    switchFeedback(false);
    isReceivingDrag_ = false;
}

void OVDragAndDropView::draggingEnded(ui::DraggingInfo& info) {
    ui::DraggingDestination::draggingEnded(info);
    switchFeedback(false);
    isReceivingDrag_ = false;
}

bool OVDragAndDropView::prepareForDragOperation(ui::DraggingInfo& info) {
    return canAcceptDrag(info);
}

bool OVDragAndDropView::performDragOperation(ui::DraggingInfo& info) {
    // Cleared even when the drop is refused below. The hint is not touched here; draggingEnded
    // puts it out.
    isReceivingDrag_ = false;
    const std::optional<std::vector<std::string>> paths =
        OVDragAndDropService::filenamesFromPasteboard(info.draggingPasteboard());
    // Checked here as well as in prepareForDragOperation, so a direct call with unsuitable
    // contents returns false and starts no collecting.
    if (!paths || !OVDragAndDropService::containsMediaFiles(*paths)) {
        return false;
    }
    // The delegate is looked up when the items come: one that went meanwhile gets nothing.
    std::weak_ptr<OVDragAndDropViewDelegate> weakDelegate = delegate_;
    // Captures the weak delegate and not the zone, so the zone may be destroyed while folders are
    // still being walked.
    OVDragAndDropService::collectMediaFiles(*paths, [weakDelegate](OVDragAndDropService::Items items) {
        if (auto delegate = weakDelegate.lock()) {
            delegate->didReceiveDroppedItems(items);
        }
    });
    return true;
}

void OVDragAndDropView::drawRect(const ui::Rect& dirtyRect) {
    ui::Color::clear().setFill();
    ui::GraphicsContext::rectFillUsingOperation(bounds(), ui::GraphicsContext::currentCompositingOperation());
    ui::View::drawRect(dirtyRect);
}

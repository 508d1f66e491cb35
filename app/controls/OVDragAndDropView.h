#pragma once

#include "app/controls/OVDragAndDropViewDelegate.h"
#include "app/controls/OVDragAndDropViewFeedback.h"

#include "platform/ui/DraggingDestination.h"
#include "platform/ui/View.h"

#include <memory>

// A transparent zone laid over a panel that takes files and folders dragged from the desktop. Its owner registers it
// for "NSFilenamesPboardType" (`registerForDraggedTypes`), sets the delegate (held weakly) and, optionally, the
// feedback view (held weakly), which is switched on while a drag is over the zone. What a drag may bring and what a
// drop becomes is the drag-and-drop service's rule (`OVDragAndDropService`): a drag is taken with the copy operation
// when it carries a folder or a file of a supported type. The drop is answered at once; the items reach the delegate
// on the main queue once the folders have been walked, away from the main thread.
class OVDragAndDropView : public ui::View, public ui::DraggingDestination {
public:
    static constexpr const char* kFilenamesPboardType = "NSFilenamesPboardType";

    explicit OVDragAndDropView(ui::Rect frame = {});
    ~OVDragAndDropView() override;

    std::shared_ptr<OVDragAndDropViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<OVDragAndDropViewDelegate> delegate) { delegate_ = std::move(delegate); }

    std::shared_ptr<OVDragAndDropViewFeedback> feedbackView() const { return feedbackView_.lock(); }
    void setFeedbackView(std::weak_ptr<OVDragAndDropViewFeedback> view) { feedbackView_ = std::move(view); }

    // From a drag's entry until it ends or is dropped.
    bool isReceivingDrag() const { return isReceivingDrag_; }

    // Whether the drag carries file names that the service takes.
    bool canAcceptDrag(ui::DraggingInfo& info) const;

    ui::DragOperation draggingEntered(ui::DraggingInfo& info) override;
    void draggingExited(ui::DraggingInfo* info) override;
    bool prepareForDragOperation(ui::DraggingInfo& info) override;
    bool performDragOperation(ui::DraggingInfo& info) override;
    void draggingEnded(ui::DraggingInfo& info) override;

    // Invisible: the feedback view does the showing.
    void drawRect(const ui::Rect& dirtyRect) override;

private:
    void switchFeedback(bool on);

    std::weak_ptr<OVDragAndDropViewDelegate> delegate_;
    std::weak_ptr<OVDragAndDropViewFeedback> feedbackView_;
    bool isReceivingDrag_ = false;
};

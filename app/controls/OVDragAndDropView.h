#pragma once

#include "app/controls/OVDragAndDropViewDelegate.h"
#include "app/controls/OVDragAndDropViewFeedback.h"

#include "platform/foundation/Value.h"
#include "platform/ui/DraggingDestination.h"
#include "platform/ui/View.h"

#include <memory>
#include <optional>
#include <vector>

// A transparent drop zone. Its owner registers the pasteboard types it takes (`registerForDraggedTypes`): the
// type its media items travel as, or "NSFilenamesPboardType" for files. A drag is taken only when every dragged
// item offers one of those types, so a mix of items and anything else is refused whole; after the drop the
// delegate (held weakly) gets one value per item, read under the first registered type the item offers, with
// a file-name list spread into one path per file. What the values mean is the owner's business. While a drag is
// over it, its feedback view (held weakly, optional) is switched on; it is switched off when the drag leaves or ends.
class OVDragAndDropView : public ui::View, public ui::DraggingDestination {
public:
    explicit OVDragAndDropView(ui::Rect frame = {});

    std::shared_ptr<OVDragAndDropViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<OVDragAndDropViewDelegate> delegate) { delegate_ = std::move(delegate); }

    // The values a drop of this pasteboard would hand over; none when some item offers no registered type.
    std::optional<std::vector<fnd::Value>> itemsFromPasteboard(const ui::Pasteboard& pasteboard) const;

    std::shared_ptr<OVDragAndDropViewFeedback> feedbackView() const { return feedbackView_.lock(); }
    void setFeedbackView(std::weak_ptr<OVDragAndDropViewFeedback> view) { feedbackView_ = std::move(view); }

    ui::DragOperation draggingEntered(ui::DraggingInfo& info) override;
    void draggingExited(ui::DraggingInfo* info) override;
    bool prepareForDragOperation(ui::DraggingInfo& info) override;
    bool performDragOperation(ui::DraggingInfo& info) override;
    void draggingEnded(ui::DraggingInfo& info) override;

private:
    void switchFeedback(bool on);

    std::weak_ptr<OVDragAndDropViewDelegate> delegate_;
    std::weak_ptr<OVDragAndDropViewFeedback> feedbackView_;
};

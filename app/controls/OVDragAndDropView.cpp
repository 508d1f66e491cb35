#include "app/controls/OVDragAndDropView.h"

#include "platform/ui/Pasteboard.h"
#include "platform/ui/TextField.h"

OVDragAndDropView::OVDragAndDropView(ui::Rect frame) : ui::View(frame) {}

std::optional<std::vector<fnd::Value>> OVDragAndDropView::itemsFromPasteboard(const ui::Pasteboard& pasteboard) const {
    const auto& pasteboardItems = pasteboard.pasteboardItems();
    if (pasteboardItems.empty() || registeredDraggedTypes().empty()) {
        return std::nullopt;
    }
    std::vector<fnd::Value> items;
    for (const auto& item : pasteboardItems) {
        const std::optional<std::string> type = item->availableTypeFromArray(registeredDraggedTypes());
        if (!type) {
            return std::nullopt;
        }
        fnd::Value value = item->propertyListForType(*type);
        if (*type == ui::Pasteboard::kFilenamesType) {
            // One list of paths stands for many files: each path is an item of its own.
            const fnd::Array* paths = value.asArray();
            if (!paths) {
                return std::nullopt;
            }
            for (const fnd::Value& path : *paths) {
                if (!path.isString()) {
                    return std::nullopt;
                }
                items.push_back(path);
            }
        } else if (value.isNull()) {
            return std::nullopt;
        } else {
            items.push_back(std::move(value));
        }
    }
    if (items.empty()) {
        return std::nullopt;
    }
    return items;
}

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
    switchFeedback(true);
    return itemsFromPasteboard(info.draggingPasteboard()) ? ui::kDragOperationCopy : ui::kDragOperationNone;
}

// A drag that moves on elsewhere is never ended here: the hint goes out as it leaves.
void OVDragAndDropView::draggingExited(ui::DraggingInfo* info) {
    ui::DraggingDestination::draggingExited(info);
    switchFeedback(false);
}

void OVDragAndDropView::draggingEnded(ui::DraggingInfo& info) {
    ui::DraggingDestination::draggingEnded(info);
    switchFeedback(false);
}

bool OVDragAndDropView::prepareForDragOperation(ui::DraggingInfo& info) {
    return itemsFromPasteboard(info.draggingPasteboard()).has_value();
}

bool OVDragAndDropView::performDragOperation(ui::DraggingInfo& info) {
    std::optional<std::vector<fnd::Value>> items = itemsFromPasteboard(info.draggingPasteboard());
    if (!items) {
        return false;
    }
    if (auto delegate = delegate_.lock()) {
        delegate->didDropItems(*items);
    }
    return true;
}

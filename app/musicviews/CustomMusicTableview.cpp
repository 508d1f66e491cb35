#include "app/musicviews/CustomMusicTableview.h"

#include "platform/ui/Event.h"
#include "platform/ui/KeyCodes.h"

CustomMuiscTableDelegate* CustomMusicTableview::musicDelegate() const {
    return dynamic_cast<CustomMuiscTableDelegate*>(delegate());
}

std::shared_ptr<ui::Menu> CustomMusicTableview::menuForEvent(const ui::Event& event) {
    auto* delegate = musicDelegate();
    return delegate ? delegate->contextMenuForEvent(event) : nullptr;
}

// The table moves its selection with the keys it knows; the rest go to the delegate alone, not also up the
// responder chain, where the delegate (the table's controller) would see them a second time.
void CustomMusicTableview::keyDown(const ui::Event& event) {
    auto* delegate = musicDelegate();
    const uint16_t key = event.keyCode();
    const bool tableKey = key == ui::KeyCodes::kUpArrow || key == ui::KeyCodes::kDownArrow ||
                          key == ui::KeyCodes::kPageUp || key == ui::KeyCodes::kPageDown ||
                          key == ui::KeyCodes::kHome || key == ui::KeyCodes::kEnd;
    if (tableKey || !delegate) {
        ui::TableView::keyDown(event);
    }
    if (delegate) {
        delegate->keyDown(event);
    }
}

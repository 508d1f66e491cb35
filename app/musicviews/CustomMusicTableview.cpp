#include "app/musicviews/CustomMusicTableview.h"

CustomMuiscTableDelegate* CustomMusicTableview::musicDelegate() const {
    return dynamic_cast<CustomMuiscTableDelegate*>(delegate());
}

std::shared_ptr<ui::Menu> CustomMusicTableview::menuForEvent(const ui::Event& event) {
    auto* delegate = musicDelegate();
    return delegate ? delegate->contextMenuForEvent(event) : nullptr;
}

void CustomMusicTableview::keyDown(const ui::Event& event) {
    ui::TableView::keyDown(event);
    if (auto* delegate = musicDelegate()) {
        delegate->keyDown(event);
    }
}

#pragma once

#include "app/browser/OVBrowserRootCellView.h"
#include "app/browser/OVCustomPlayListDelegate.h"

#include <memory>

namespace ui {
class Button;
}

// The local library's header row ("My PlayList"): a root cell with a "+" that asks for a new playlist. The "+"
// button's cell carries the header node; a button without it does nothing.
class OVBrowserPlayListCellView : public OVBrowserRootCellView {
public:
    using OVBrowserRootCellView::OVBrowserRootCellView;

    std::shared_ptr<ui::Button> addPlayListButton;
    std::weak_ptr<OVCustomPlayListDelegate> delegate;

    void createPlayList(ui::Button* sender);
};

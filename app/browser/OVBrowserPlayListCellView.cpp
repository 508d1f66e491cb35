/*
 * Turns a click on a button into a request for a new playlist, reached through the weakly held
 * delegate and the action object it supplies; if either is absent, the click is dropped.
 */
#include "app/browser/OVBrowserPlayListCellView.h"

#include "app/browser/OVBrowserRootNode.h"

#include "platform/ui/Button.h"

#include <any>

void OVBrowserPlayListCellView::createPlayList(ui::Button* sender) {
    if (!sender) {
        return;
    }
    const std::any& object = sender->cell()->representedObject();
    const auto* node = std::any_cast<OVBrowserRootNodeRef>(&object);
    if (!node || !*node) {
        return;
    }
    auto owner = delegate.lock();
    auto actions = owner ? owner->libraryActionDelegate() : nullptr;
    if (actions) {
        actions->addNewPlaylist();
    }
}

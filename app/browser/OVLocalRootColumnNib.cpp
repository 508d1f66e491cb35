// The interface "OVLocalRootColumn": the local library section's two context menus. A user playlist's menu renames,
// deletes or adds a playlist; the header's and the empty area's only adds one. Titles are keys of the main table.

#include "app/browser/OVLocalMusicBrowserRootColumn.h"

#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/Nib.h"

#include <mutex>

namespace {

using Column = OVLocalMusicBrowserRootColumn;

std::shared_ptr<ui::MenuItem> item(Column& owner, const char* title, ui::Action action) {
    auto made = std::make_shared<ui::MenuItem>(title, std::move(action));
    made->setTarget(&owner);
    return made;
}

bool build(ui::ActionTarget& target) {
    auto* owner = dynamic_cast<Column*>(&target);
    if (!owner) {
        return false;
    }
    auto playlist = std::make_shared<ui::Menu>();
    playlist->setAutoenablesItems(false);
    playlist->addItem(item(*owner, "Rename", ui::Action("renameItem:", &Column::renameItem)));
    playlist->addItem(item(*owner, "Delete", ui::Action("deletePlaylist:", &Column::deletePlaylist)));
    playlist->addItem(ui::MenuItem::separatorItem());
    playlist->addItem(item(*owner, "New Playlist", ui::Action("createPlaylist:", &Column::createPlaylist)));

    auto emptyArea = std::make_shared<ui::Menu>();
    emptyArea->setAutoenablesItems(false);
    emptyArea->addItem(item(*owner, "New Playlist", ui::Action("createPlaylist:", &Column::createPlaylist)));

    owner->playlistActionMenu = playlist;
    owner->emptyAreaActionMenu = emptyArea;
    return true;
}

} // namespace

void OVLocalMusicBrowserRootColumn::registerNib() {
    static std::once_flag once;
    std::call_once(once, [] { ui::Nib::registerNib(kNibName, build); });
}

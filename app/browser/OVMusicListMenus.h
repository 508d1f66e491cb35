#pragma once

#include "app/media/OVDataStoreItemCollection.h"

#include "platform/ui/ActionTarget.h"
#include "platform/ui/IndexSet.h"
#include "platform/ui/MenuDelegate.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace sys {
class UrlOpener;
}
namespace ui {
class Button;
class Event;
class Menu;
class MenuItem;
class View;
} // namespace ui

class OVMusicListColumn;
class OVMusicPlayerQueue;

// The song list's two context menus, one for a single selected row and one for several, opened by a right click or
// a row's more button. Items are told apart by tag; each menu's add-to-playlist submenu is rebuilt every time a menu
// is asked for ("New Playlist" first, then the user's playlists as they arrive). The column owns it; main thread.
class OVMusicListMenus : public ui::ActionTarget, public ui::MenuDelegate {
public:
    enum Tag : int {
        kPlayPauseTag = 0,
        kPlayNextTag = 1,
        kPlayLaterTag = 2,
        kRevealTag = 3,
        kNewPlaylistTag = 4,
        kRemoveTag = 5,
        kDeleteTag = 6,
        kNothingTag = 7,
        // The item that holds the add-to-playlist submenu; it has no action of its own.
        kAddToPlaylistTag = 8,
    };
    static constexpr const char* kPlayTitle = "Play";
    static constexpr const char* kPauseTitle = "Pause";
    static constexpr const char* kPlayNextTitle = "Play Next";
    static constexpr const char* kPlayLaterTitle = "Play Later";
    static constexpr const char* kRevealTitle = "Show in Folder";
    static constexpr const char* kAddToPlaylistTitle = "Add to Playlist";
    static constexpr const char* kNewPlaylistTitle = "New Playlist";
    static constexpr const char* kRemoveTitle = "Remove from Playlist";
    static constexpr const char* kDeleteTitle = "Delete from Library";

    // The represented object of a playlist item of the add-to-playlist submenus.
    struct PlaylistChoice {
        // The rows selected when the menu was prepared.
        ui::IndexSet selectedItem;
        std::shared_ptr<OVDataStoreItemCollection> selectedPlaylist;
    };

    // Shows a menu for a view at the current event (tests record instead).
    using MenuPresenter = std::function<void(const std::shared_ptr<ui::Menu>& menu, ui::View& anchor)>;

    explicit OVMusicListMenus(OVMusicListColumn& column);
    ~OVMusicListMenus() override;
    OVMusicListMenus(const OVMusicListMenus&) = delete;
    OVMusicListMenus& operator=(const OVMusicListMenus&) = delete;

    // The two menus with their submenus (from the column's interface), the column as the items' target's owner.
    std::shared_ptr<ui::Menu> singleSelectionMenu;
    std::shared_ptr<ui::Menu> multipleSelectionMenu;
    std::shared_ptr<ui::Menu> addToPlayListSingleItemMenu;
    std::shared_ptr<ui::Menu> addToPlayListMultipleItemMenu;
    // Makes both menus (what the interface holds), aimed at this object.
    void buildMenus();

    void setMenuPresenter(MenuPresenter presenter) { presenter_ = std::move(presenter); }
    // The file manager's door; one made on first use unless given.
    void setUrlOpener(std::shared_ptr<sys::UrlOpener> opener) { urlOpener_ = std::move(opener); }
    // The up-next lists' owner; the shared queue unless given.
    void setPlayerQueue(std::shared_ptr<OVMusicPlayerQueue> queue) { playerQueue_ = std::move(queue); }

    // A right click: the row under the event (selected alone unless it is among the selected rows), then the single
    // or the multiple menu prepared; none off the rows or without a selection.
    std::shared_ptr<ui::Menu> menuForEvent(const ui::Event& event);
    // A row's more button: its row selected as for a right click, the menu shown at the button.
    void moreButtonClicked(ui::Button* sender);
    // Empties the kind's submenu, adds "New Playlist" (and, in the single menu only, a separator) and asks for the
    // playlists; every item of the kind's menu gets the selected rows as its represented object.
    void prepareAddToPlaylistMenu(bool single);
    // Every item's own title, localized (plain titles on this platform).
    void localizeMenuTitles();
    // Remove shown only for an editable collection other than "All Songs"; delete shown for "All Songs" and
    // editable collections, else left as the selected song's source made it. Told by identifier, not by name.
    void updateRemoveDeleteItems();
    void updatePlayPauseTitle();
    void updateDeleteItemForSource();

    // Actions of the items.
    void rightClicked(ui::MenuItem* sender);
    void addItemToPlaylistAction(ui::MenuItem* sender);
    void performMenuAction(int tag, const ui::MenuItem* sender);

    void menuWillOpen(ui::Menu& menu) override;

private:
    sys::UrlOpener& urlOpener();
    std::shared_ptr<OVMusicPlayerQueue> playerQueue() const;
    void togglePlaySelected();
    void revealFirstSelected();
    void addSelectedItemsToNewPlaylist();
    void present(const std::shared_ptr<ui::Menu>& menu, ui::View& anchor);

    OVMusicListColumn& column_;
    MenuPresenter presenter_;
    std::shared_ptr<sys::UrlOpener> urlOpener_;
    std::shared_ptr<OVMusicPlayerQueue> playerQueue_;
    // Bumped each time a submenu is rebuilt: playlists that arrive for an older build are dropped.
    uint64_t singleBuild_ = 0;
    uint64_t multipleBuild_ = 0;
};

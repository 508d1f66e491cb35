#pragma once

#include "app/musicviews/OVLocalMusicMenuViewDatasource.h"
#include "app/musicviews/OVLocalMusicMenuViewDelegate.h"

#include "platform/ui/ActionTarget.h"

#include <memory>

class OVMusicLocalStoreCoordinator;

namespace ui {
class Menu;
class MenuItem;
} // namespace ui

// The context menu of the up-next list: its entries come from the interface "OVLocalMusicMenu" and reach the
// delegate by tag (0 play, 3 reveal the file, 5 remove; the other tags do nothing); the add-to-playlist submenu lists
// the user's playlists, fetched again each time the menu is about to show. Main thread only.
class OVLocalMusicMenuView : public ui::ActionTarget, public std::enable_shared_from_this<OVLocalMusicMenuView> {
public:
    static constexpr const char* kNibName = "OVLocalMusicMenu";
    enum Tag : int { kPlayTag = 0, kPlaylistTag = 1, kRevealTag = 3, kRemoveTag = 5 };

    // Loads the interface with itself as owner. Make it through std::make_shared: the playlist fetch holds it weakly.
    OVLocalMusicMenuView();
    ~OVLocalMusicMenuView() override;

    // Outlets, set by the interface.
    std::shared_ptr<ui::Menu> rightClickMenu;
    std::shared_ptr<ui::Menu> collectionListMenu;

    OVLocalMusicMenuViewDatasource* dataSource() const;
    // Both held weakly.
    void setDataSource(std::weak_ptr<OVLocalMusicMenuViewDatasource> dataSource) { dataSource_ = std::move(dataSource); }
    std::shared_ptr<OVLocalMusicMenuViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<OVLocalMusicMenuViewDelegate> delegate) { delegate_ = std::move(delegate); }

    // The store asked for playlists: the shared queue's unless one is given here.
    std::shared_ptr<OVMusicLocalStoreCoordinator> storeCoordinator() const;
    void setStoreCoordinator(std::shared_ptr<OVMusicLocalStoreCoordinator> coordinator) {
        storeCoordinator_ = std::move(coordinator);
    }

    // Empties the playlist submenu, then, with a data source, fills it from the store when the answer arrives.
    void buildPlaylistMenu();

    // Actions of the entries.
    void didRightClick(ui::MenuItem* sender);
    void addItemToPlaylist(ui::MenuItem* sender);

    static void registerNib();

private:
    void restyleEntries();

    std::weak_ptr<OVLocalMusicMenuViewDatasource> dataSource_;
    std::weak_ptr<OVLocalMusicMenuViewDelegate> delegate_;
    std::shared_ptr<OVMusicLocalStoreCoordinator> storeCoordinator_;
};

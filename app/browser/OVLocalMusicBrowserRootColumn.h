#pragma once

#include "app/browser/OVBrowserRootColumn.h"
#include "app/browser/OVCustomPlayListDelegate.h"
#include "app/browser/OVLocalMusicBrowserRootNode.h"
#include "app/browser/OVMusicLocalLibraryAction.h"
#include "app/browser/OVPendingPlaylistName.h"
#include "app/controls/OVColumnTableCellView.h"

#include "platform/ui/Color.h"
#include "platform/ui/DraggingInfo.h"
#include "platform/ui/IndexSet.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class OViTunesLibrary;

namespace ui {
class Menu;
class MenuItem;
class Pasteboard;
class ProgressIndicator;
} // namespace ui

// The local library's section of the source outline: the "Playlists" header, the four fixed collections and the
// user's playlists under it. Selecting a row opens its songs and remembers the choice; menus, keys (Delete, Ctrl+N),
// the header's "+" and editing a name create, rename and delete playlists through the library action delegate (the
// local browser), which calls back with the rows to change. Rows take songs dropped on them
// (OVLocalMusicBrowserRootColumnDrops.cpp). The menus come from the interface "OVLocalRootColumn" when first needed.
//
// Make it with std::make_shared (completions hold it weakly). Main thread only.
class OVLocalMusicBrowserRootColumn : public OVBrowserRootColumn,
                                      public OVCustomPlayListDelegate,
                                      public std::enable_shared_from_this<OVLocalMusicBrowserRootColumn> {
public:
    static constexpr const char* kNibName = "OVLocalRootColumn";
    static constexpr const char* kMyLibrary = "My Library";
    static constexpr const char* kHeaderCellIdentifier = "My PlayList";
    static constexpr const char* kChildCellIdentifier = "ChildNode";
    static constexpr const char* kRootCellIdentifier = "RootNode";
    // The identifier of an editable name's text field.
    static constexpr const char* kEditedFieldIdentifier = "Custom";
    static constexpr const char* kRootNodeImage = "Orvo_Playlist";
    static constexpr const char* kSelectedCollectionKey = "ASelectedCollectionIdentifier";
    static constexpr double kHeaderRowHeight = 48;
    static constexpr uint16_t kDeleteKey = 51;
    static constexpr uint16_t kForwardDeleteKey = 117;
    static constexpr uint16_t kNKey = 45;
    // Header rows' text, other rows' text and the selected text.
    static constexpr ui::Color kHeaderTextColor = ui::Color::rgb(0.44140625, 0.44140625, 0.4453125);
    static constexpr ui::Color kChildTextColor = ui::Color::rgb(0.80859375, 0.80859375, 0.80859375);
    static constexpr ui::Color kSelectedTextColor = ui::Color::rgb(0.99609375, 0.99609375, 0.99609375);
    static constexpr ui::Color kMenuTextColor = ui::Color::rgb(0.99609375, 0.99609375, 0.99609375);

    // Registers the interface "OVLocalRootColumn" (once per process).
    static void registerNib();
    // The identifiers of the collections every library has; any other collection is a user playlist.
    static bool isFixedCollection(const std::string& identifier);

    OVLocalMusicBrowserRootColumn();
    ~OVLocalMusicBrowserRootColumn() override;

    // The library action delegate (the local browser).
    std::weak_ptr<OVMusicLocalLibraryAction> libraryActions;
    // Outlets of the interface.
    std::shared_ptr<ui::Menu> playlistActionMenu;
    std::shared_ptr<ui::Menu> emptyAreaActionMenu;
    // The header node, under which the collections and playlists are listed.
    OVBrowserRootNodeRef playlistsParentNode;
    // Collection identifier to the node that shows it.
    std::map<std::string, OVBrowserRootNodeRef> itemNodeMapping;
    std::shared_ptr<ui::ProgressIndicator> progressIndicator;
    // The Music library that "iTunesCustomType" drops are looked up in; empty: the program's shared one.
    std::function<std::shared_ptr<OViTunesLibrary>()> musicLibrary;
    // Typing for a new playlist's name that comes before its row (the local browser says when one is asked for).
    OVPendingPlaylistName pendingName;

    // The interface has connected the menus: their titles are localised.
    void awakeFromNib();
    void localizeMenus();

    // ---- Overrides of the column.
    // Builds the rows anew from the view model's root list (the header, the fixed collections, then the user's
    // playlists); the selected collection stays selected.
    void showItems(const OVLibraryItems& items) override;
    void shiftSelectionDown(int64_t count) override { shiftSelectedIndices(count); }
    void shiftSelectionUp(int64_t count) override { shiftSelectedIndices(-count); }

    // ---- The section's operations.
    void deselectAll() override;
    void didRemoveRows(const ui::IndexSet& rows) override;
    double heightOfRow(const OVBrowserRootNodeRef& item) override;
    bool shouldSelectItem(const OVBrowserRootNodeRef& item) override;
    std::shared_ptr<ui::View> viewForItem(ui::TableColumn* column, const OVBrowserRootNodeRef& item) override;
    void selectionDidChange(const fnd::NotificationCenter::Notification& notification) override;
    ui::DragOperation validateDrop(ui::DraggingInfo& info, ui::OutlineView& outline, const OVBrowserRootNodeRef& item,
                                   int childIndex) override;
    bool acceptDrop(ui::DraggingInfo& info, ui::OutlineView& outline, const OVBrowserRootNodeRef& item,
                    int childIndex) override;
    std::shared_ptr<ui::Menu> menuForEvent(const ui::Event& event) override;
    bool keyDown(const ui::Event& event) override;
    void textDidEndEditing(const fnd::NotificationCenter::Notification& notification) override;

    // ---- The header cell's route to the editing requests.
    std::shared_ptr<OVMusicLocalLibraryAction> libraryActionDelegate() const override { return libraryActions.lock(); }

    // ---- Drops.
    // Whether songs may go to the node's collection at all: not to the automatic lists.
    bool canAcceptDrop(const OVBrowserRootNodeRef& node) const;

    // ---- Menu and button actions.
    void createPlaylist(ui::ActionTarget* sender);
    void renameItem(ui::MenuItem* sender);
    void deletePlaylist(ui::ActionTarget* sender);

    // ---- For the local browser.
    // Selects the collection's row; when it is already selected its songs are read again.
    void selectPlaylist(const std::string& identifier);
    // The user playlists among the selected rows, in row order.
    OVLibraryItems selectedUserPlaylists() const;
    // A new playlist: its row goes last under the header, selected, its name being edited.
    void insertPlaylist(const std::shared_ptr<OVDataStoreItemCollection>& playlist);
    // Edits the name of a shown playlist again.
    void beginRenaming(const OVLibraryItem& item);
    // The rows of the selected user playlists go.
    void removeSelectedPlaylistNodes();
    // The rows of these playlists (matched by identifier) go.
    void removePlaylistNodes(const OVLibraryItems& playlists);
    // The row shows the item's current name.
    void updateName(const OVLibraryItem& item);

    // The node shown at an outline row (nullptr when none).
    OVBrowserRootNodeRef nodeAtRow(int row) const;
    // The node that stands for the header.
    static bool isHeaderNode(const OVBrowserRootNodeRef& node);

private:
    enum class DropKind { none, files, songs, musicLibrarySongs };
    struct DropContents {
        DropKind kind = DropKind::none;
        std::vector<std::string> paths;
        std::vector<std::string> identifiers;
    };
    // What the pasteboard offers, read and checked; `none` when nothing on it could add a song.
    DropContents dropContents(const ui::Pasteboard& pasteboard) const;
    // The collection a drop on the node would add to, when it takes that kind of drop.
    std::shared_ptr<OVDataStoreItemCollection> dropTarget(const OVBrowserRootNodeRef& node, DropKind kind) const;
    std::shared_ptr<OViTunesLibrary> dropLibrary() const;

    void ensureMenus();
    void registerCells(ui::TableView& table);
    void startEditing(int row, const OVBrowserRootNodeRef& node);
    void reloadSelection(const OVLibraryItem& item);
    void setState(int row, OVRowViewState state);
    void tellRowsChanged(int64_t count, bool inserted);

    ui::TableView* cellsRegisteredOn_ = nullptr;
};

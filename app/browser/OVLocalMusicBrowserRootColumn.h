#pragma once

#include "app/browser/OVBrowserRootCells.h"
#include "app/browser/OVCustomPlayListDelegate.h"
#include "app/browser/OVMusicLocalLibraryAction.h"
#include "app/browser/OVPendingPlaylistName.h"
#include "app/browser/OVPlaylistRootColumn.h"
#include "app/controls/OVColumnTableCellView.h"

#include "platform/ui/Color.h"
#include "platform/ui/DraggingInfo.h"
#include "platform/ui/IndexSet.h"

#include <functional>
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
class OVLocalMusicBrowserRootColumn : public OVPlaylistRootColumn,
                                      public OVCustomPlayListDelegate,
                                      public std::enable_shared_from_this<OVLocalMusicBrowserRootColumn> {
public:
    static constexpr const char* kNibName = "OVLocalRootColumn";
    static constexpr const char* kMyLibrary = "My Library";
    static constexpr const char* kHeaderCellIdentifier = OVBrowserRootCells::kHeaderIdentifier;
    static constexpr const char* kChildCellIdentifier = OVBrowserRootCells::kChildIdentifier;
    static constexpr const char* kRootCellIdentifier = OVBrowserRootCells::kRootIdentifier;
    // The identifier of an editable name's text field.
    static constexpr const char* kEditedFieldIdentifier = OVBrowserRootCells::kEditedFieldIdentifier;
    static constexpr const char* kRootNodeImage = "Orvo_Playlist";
    static constexpr const char* kSelectedCollectionKey = "ASelectedCollectionIdentifier";
    static constexpr double kHeaderRowHeight = OVBrowserRootCells::kHeaderRowHeight;
    static constexpr uint16_t kDeleteKey = 51;
    static constexpr uint16_t kForwardDeleteKey = 117;
    static constexpr uint16_t kNKey = 45;
    // Header rows' text, other rows' text and the selected text.
    static constexpr ui::Color kHeaderTextColor = OVBrowserRootCells::kTitleTextColor;
    static constexpr ui::Color kChildTextColor = OVBrowserRootCells::kEntryTextColor;
    static constexpr ui::Color kSelectedTextColor = OVBrowserRootCells::kSelectedTextColor;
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
    double heightOfRow(const OVBrowserRootNodeRef& item) override;
    bool shouldSelectItem(const OVBrowserRootNodeRef& item) override;
    std::shared_ptr<ui::View> viewForItem(ui::TableColumn* column, const OVBrowserRootNodeRef& item) override;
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
    void startEditing(int row, const OVBrowserRootNodeRef& node);
};

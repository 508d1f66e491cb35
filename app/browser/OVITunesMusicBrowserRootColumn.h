#pragma once

#include "app/browser/OVBrowserRootColumn.h"
#include "app/browser/OVLocalMusicBrowserRootNode.h"
#include "app/controls/OVRowViewState.h"

#include "platform/ui/Color.h"

#include <map>
#include <memory>
#include <string>

namespace ui {
class TableView;
}

// The Music library's section of the source outline: the "Music" header, and under it the library's playlists;
// a playlist folder is a row that opens and closes with its button, its playlists under it. Selecting a playlist
// opens its songs and remembers the choice ({4, identifier}). Nothing is edited or dropped here.
//
// The section's rows share one outline with the other sources, so opening or closing a folder tells the browser's
// client how many rows came or went, and the remembered selection moves by the rows actually shown or hidden.
//
// Rows are OVLocalMusicBrowserRootNode (the header's type is `source`). Make it with std::make_shared. Main thread.
class OVITunesMusicBrowserRootColumn : public OVBrowserRootColumn,
                                       public std::enable_shared_from_this<OVITunesMusicBrowserRootColumn> {
public:
    static constexpr const char* kHeaderCellIdentifier = "My PlayList";
    static constexpr const char* kFolderCellIdentifier = "ExploreNode";
    static constexpr const char* kFolderChildCellIdentifier = "ExploreChildNode";
    static constexpr const char* kChildCellIdentifier = "ChildNode";
    static constexpr const char* kHeaderImage = "Music";
    static constexpr const char* kCollapsedImage = "Explore_Dropdown";
    static constexpr const char* kExpandedImage = "Explore_Expand";
    static constexpr const char* kSelectedCollectionKey = "ASelectedCollectionIdentifier";
    static constexpr double kHeaderRowHeight = 48;
    static constexpr ui::Color kHeaderTextColor = ui::Color::rgb(0.44140625, 0.44140625, 0.4453125);
    static constexpr ui::Color kChildTextColor = ui::Color::rgb(0.80859375, 0.80859375, 0.80859375);
    static constexpr ui::Color kSelectedTextColor = ui::Color::rgb(0.99609375, 0.99609375, 0.99609375);

    OVITunesMusicBrowserRootColumn();
    ~OVITunesMusicBrowserRootColumn() override;

    // A library item's node by identifier (a playlist's persistent ID in decimal).
    std::map<std::string, OVBrowserRootNodeRef> itemNodeMapping;
    // The header node; playlists without a known folder hang under it.
    OVBrowserRootNodeRef playlistsParentNode;

    // ---- Overrides of the column.
    void unload() override;
    // Builds the rows anew from the view model's sources (the header, then the playlists in library order; a
    // playlist whose folder came before it hangs under that folder). The selected playlist stays selected.
    void showItems(const OVLibraryItems& items) override;
    // Rows of other sections came or went: the remembered row follows the selected playlist's node.
    void shiftSelectionDown(int64_t count) override;
    void shiftSelectionUp(int64_t count) override;

    // ---- The section's operations.
    void deselectAll() override;
    void didRemoveRows(const ui::IndexSet& rows) override;
    double heightOfRow(const OVBrowserRootNodeRef& item) override;
    // Playlists only: not the header, not a folder.
    bool shouldSelectItem(const OVBrowserRootNodeRef& item) override;
    std::shared_ptr<ui::View> viewForItem(ui::TableColumn* column, const OVBrowserRootNodeRef& item) override;
    void selectionDidChange(const fnd::NotificationCenter::Notification& notification) override;
    // A folder's button: opens or closes it.
    void expandItem(const OVBrowserRootNodeRef& node) override;

    // ---- For the browser.
    // Selects the playlist's row; an already selected one is read again; one inside a closed folder: nothing.
    void selectPlaylist(const std::string& identifier);
    // The node shown at an outline row (nullptr when none).
    OVBrowserRootNodeRef nodeAtRow(int row) const;
    static bool isHeaderNode(const OVBrowserRootNodeRef& node);

private:
    void registerCells(ui::TableView& table);
    void setState(int row, OVRowViewState state);
    OVRowViewState selectedState() const;
    // The outline rows a node's shown descendants take (only open folders' children count).
    int64_t shownDescendants(const OVBrowserRootNodeRef& node) const;
    void tellRowsChanged(int64_t count, bool inserted);
    void setExpandImage(int row, const char* image);
    // The remembered row becomes the selected node's row now; none when the node has no row any more.
    void followSelectedNode(int64_t fallbackShift);

    // The selected playlist's node. The outline moves its own selection when rows come or go above it and says so
    // as a selection change; the section tells that apart from a new choice by the node.
    std::weak_ptr<OVBrowserRootNode> selectedNode_;

    ui::TableView* cellsRegisteredOn_ = nullptr;
};
